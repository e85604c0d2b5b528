// The About box: community id row, picture by language, version, caller's HTML, transparent labels.

#include "forms/info_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "forms/file_version.h"
#include "forms/html_label.h"
#include "forms/plain_label.h"
#include "forms_test_support.h"

namespace kalvex {
namespace {

// Every picture these tests add is one colour, so the pixel at (10, 10) tells which file was
// chosen.
QColor PictureColor(const TfrmInfo& form) {
  return form.img_InfoBack->pixmap().toImage().pixelColor(10, 10);
}

TEST(ShowInfo, CommunityIdRowShowsOnlyWithAnId) {
  ScopedProgramFolder folder;
  auto without = CreateInfo("", "", "EN");
  // With an empty id, both the id field and its label stay hidden.
  EXPECT_TRUE(without->Edit1->isHidden());
  EXPECT_TRUE(without->Label4->isHidden());
  auto with = CreateInfo("KX-4711", "", "EN");
  EXPECT_FALSE(with->Edit1->isHidden());
  EXPECT_FALSE(with->Label4->isHidden());
  EXPECT_EQ(with->Edit1->text(), "KX-4711");
  EXPECT_TRUE(with->Edit1->isReadOnly());
}

TEST(ShowInfo, PictureOfTheLanguageFolderWinsOverTheSharedOne) {
  ScopedProgramFolder folder;
  // With no picture in Data/, the picture is simply empty.
  EXPECT_TRUE(CreateInfo("", "", "DE")->img_InfoBack->pixmap().isNull());
  folder.AddPicture("info.png", {464, 308}, Qt::blue);
  EXPECT_EQ(PictureColor(*CreateInfo("", "", "DE")), QColor(Qt::blue));
  folder.AddPicture("DE/info.png", {464, 308}, Qt::red);
  EXPECT_EQ(PictureColor(*CreateInfo("", "", "DE")), QColor(Qt::red));
  // EN has no picture of its own here, so it falls back to the shared blue one.
  EXPECT_EQ(PictureColor(*CreateInfo("", "", "EN")), QColor(Qt::blue));
}

// The box keeps its size; a smaller picture sits at its top left corner.
TEST(ShowInfo, PictureSitsAtTheTopLeft) {
  ScopedProgramFolder folder;
  // A 200x100 picture in a 464x308 box: (2,2) and (197,97) lie inside the picture, while (100,150)
  // lies below it.
  folder.AddPicture("info.png", {200, 100}, Qt::red);
  auto form = CreateInfo("", "", "EN");
  const QImage shown = form->grab().toImage();
  EXPECT_EQ(form->size(), QSize(464, 308));
  for (QPoint at : {QPoint(2, 2), QPoint(197, 97)}) {
    EXPECT_EQ(shown.pixelColor(at), QColor(Qt::red)) << at.x() << "," << at.y();
  }
  EXPECT_NE(shown.pixelColor(100, 150), QColor(Qt::red));
}

TEST(ShowInfo, LabelsAreTransparentAndCarryVersionAndHtml) {
  ScopedProgramFolder folder;
  auto form = CreateInfo("", "<a href=\"https://example.org/\">News</a>", "EN");
  for (TLabel* label : {form->Label2, form->lbl_Version, form->Label4}) {
    EXPECT_TRUE(label->Transparent()) << label->objectName().toStdString();
  }
  EXPECT_EQ(form->lbl_Version->text().toStdString(), FileVersionText(BuiltFileVersion()));
  EXPECT_FALSE(form->lbl_Version->text().isEmpty());
  EXPECT_EQ(form->lbl_HTML_ADD->HTML(), "<a href=\"https://example.org/\">News</a>");
  EXPECT_EQ(form->windowTitle(), "Information");
  EXPECT_EQ(form->size(), QSize(464, 308));
}

TEST(FileVersion, FourNumbersOrNothing) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // A two-part "1.2" is padded to four numbers. Five parts, a letter, a part of 70000 or a
  // trailing dot all give empty text.
  for (const Case& c : {Case{"1.0.0.0", "1.0.0.0"}, Case{"2.15.3.1207", "2.15.3.1207"},
                        Case{"1.2", "1.2.0.0"}, Case{"", ""}, Case{"1.2.3.4.5", ""},
                        Case{"1.x", ""}, Case{"70000.1", ""}, Case{"1.", ""}}) {
    EXPECT_EQ(FileVersionText(ParseFileVersion(c.text)), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace kalvex
