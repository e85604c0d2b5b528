// Making a form's labels transparent through their published "Transparent" property.

#include "forms/transparent_label_fixer.h"

#include <gtest/gtest.h>

#include <QTabWidget>
#include <memory>

#include "forms/form.h"
#include "forms/plain_label.h"
#include "forms/qt_published_object.h"
#include "settings/rtti_list.h"
#include "settings/rtti_prop.h"

namespace kalvex {

// Q_OBJECT gives each of these label classes its own meta-object. The exclusion test depends on
// that, because exclusion matches exact classes only.
class TCaptionLabel : public TLabel {
  Q_OBJECT
 public:
  using TLabel::TLabel;
};

class TNoteLabel : public TCaptionLabel {
  Q_OBJECT
 public:
  using TCaptionLabel::TCaptionLabel;
};

namespace {

// A form with a label on it, and a tab sheet holding a panel with a label on it.
struct NestedForm {
  TForm form;
  TLabel* direct = new TLabel("direct", &form);
  QTabWidget* tabs = new QTabWidget(&form);
  // The sheet starts without a parent. addTab reparents it under the tab widget, which puts the
  // nested label deeper in the form's tree.
  QWidget* sheet = new QWidget();
  QWidget* panel = new QWidget(sheet);
  TLabel* nested = new TLabel("nested", panel);
  NestedForm() { tabs->addTab(sheet, "sheet"); }
};

TEST(QtPublishedObject, QtPropertiesReadAndWriteAsTextByName) {
  TLabel label("caption");
  TQtPublishedObject object(&label);
  TdvRTTIList list(&object);
  // Properties are looked up by name and read and written as text, with booleans shown as "False"
  // and "True".
  TdvRTTIProp* transparent = list.PropByName("transparent");
  ASSERT_NE(transparent, nullptr);
  EXPECT_EQ(transparent->GetTypeName(), "Boolean");
  EXPECT_EQ(transparent->GetValue(), "False");
  transparent->SetValue("True");
  EXPECT_TRUE(label.Transparent());
  TdvRTTIProp* text = list.PropByName("text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetValue(), "caption");
  // A non-ASCII value must survive the text round trip unchanged.
  text->SetValue("Größe");
  EXPECT_EQ(label.text(), QString::fromUtf8("Größe"));
  EXPECT_TRUE(object.InheritsFrom(TQtPublishedObject::ClassOf(&QLabel::staticMetaObject)));
  // The class name is the Qt meta-object name, including the namespace.
  EXPECT_EQ(object.ClassName(), "kalvex::TLabel");
}

TEST(FixTransparentLabels, RecursionReachesLabelsOnPanelsOnTabSheets) {
  struct Case {
    bool recurse;
    bool nestedTransparent;
  };
  // Without recursion, only the label that is a direct child of the form changes.
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    NestedForm f;
    FixTransparentLabels(&f.form, c.recurse);
    EXPECT_TRUE(f.direct->Transparent()) << c.recurse;
    EXPECT_EQ(f.nested->Transparent(), c.nestedTransparent) << c.recurse;
  }
}

TEST(FixTransparentLabels, ExactExcludedClassesStayWhileTheirDescendantsChange) {
  TForm form;
  auto* plain = new TLabel(&form);
  auto* caption = new TCaptionLabel(&form);
  auto* note = new TNoteLabel(&form);
  // Only the exact class TCaptionLabel is excluded. TNoteLabel, which derives from it, is still
  // made transparent.
  FixTransparentLabels(&form, true, {&TCaptionLabel::staticMetaObject});
  EXPECT_TRUE(plain->Transparent());
  EXPECT_FALSE(caption->Transparent());
  EXPECT_TRUE(note->Transparent());

  TForm both;
  auto* plain2 = new TLabel(&both);
  auto* caption2 = new TCaptionLabel(&both);
  // Listing TLabel as well keeps plain labels from changing too.
  FixTransparentLabels(&both, true, {&TLabel::staticMetaObject, &TCaptionLabel::staticMetaObject});
  EXPECT_FALSE(plain2->Transparent());
  EXPECT_FALSE(caption2->Transparent());
}

TEST(FixTransparentLabels, LabelsWithoutTheBooleanPropertyAndOtherWidgetsStayUntouched) {
  TForm form;
  // A plain QLabel has no boolean Transparent property, so it is left alone, like any other
  // widget. Its autoFillBackground setting survives.
  auto* qtLabel = new QLabel("plain Qt label", &form);
  qtLabel->setAutoFillBackground(true);
  auto* container = new QWidget(&form);
  container->setAutoFillBackground(true);
  FixTransparentLabels(&form, true);
  EXPECT_TRUE(qtLabel->autoFillBackground());
  EXPECT_TRUE(container->autoFillBackground());
}

TEST(TZtFixTransparentLabels, RunsOnEveryShowAfterTheFormsOwnShowHandler) {
  TForm form;
  TLabel* created = nullptr;
  int shows = 0;
  form.OnShow = [&](QObject* sender) {
    EXPECT_EQ(sender, &form);
    ++shows;
    created = new TLabel("made in OnShow", &form);
  };
  auto* panel = new QWidget(&form);
  // The fixer is attached to a panel, not to the form, and still acts on the form the panel sits
  // in.
  new TZtFixTransparentLabels(panel);
  form.show();
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->Transparent());
  form.hide();
  // After the label's transparency is reset, the second show must set it again, which proves the
  // fixer runs on every show and after OnShow.
  created->SetTransparent(false);
  form.show();
  EXPECT_EQ(shows, 2);
  EXPECT_TRUE(created->Transparent());
}

// The window here is a plain QWidget rather than a TForm, so the fixer hooks into nothing and the
// label stays opaque.
TEST(TZtFixTransparentLabels, WithoutAFormInstallsNothing) {
  QWidget plainWindow;
  auto* label = new TLabel(&plainWindow);
  auto fixer = std::make_unique<TZtFixTransparentLabels>(&plainWindow);
  plainWindow.show();
  EXPECT_FALSE(label->Transparent());
}

}  // namespace
}  // namespace kalvex

#include "transparent_label_fixer_test.moc"
