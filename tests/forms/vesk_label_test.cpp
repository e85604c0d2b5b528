// The smoothed label: measuring, auto width, right alignment, end ellipsis and its fonts.

#include "forms/vesk_label.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kalvex {
namespace {

// Sizing by pixels rather than points keeps each measured width independent of the screen's
// resolution, so the expectations can be computed with QFontMetricsF on the same font.
QFont PixelFont(int pixels, bool bold = false) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// A label on a parent, with a known font, auto width on.
struct LabelFixture {
  // The parent is declared before the label pointer, so it exists when the label is made and, as a
  // Qt parent, deletes it at the end; without a parent the label measures nothing (see
  // WithoutAParentMeasuringGivesNothingAndTheSizeStays).
  QWidget parent;
  TVeskLabelGDIP* label = new TVeskLabelGDIP(&parent);
  LabelFixture() {
    parent.resize(600, 100);
    label->setFont(PixelFont(13));
  }
  // Measures with DrawingFont, not font(), because the drawing font can differ (italic and
  // strike-out are dropped), and the label sizes itself by what it draws.
  double Advance(const QString& text) const {
    return QFontMetricsF(label->DrawingFont()).horizontalAdvance(text);
  }
};

// With auto width on, the size is the caption's advance and the font height, each rounded to the
// nearest pixel; a shadow adds one pixel each way, and a font change alone resizes the label.
TEST(TVeskLabelGDIP, AutoWidthFollowsCaptionFontAndShadow) {
  LabelFixture f;
  f.label->SetCaption("Searching for Updates...");
  const QFontMetricsF metrics(f.label->DrawingFont());
  // Rounding to nearest, not truncating: an advance of 150.6 gives a width of 151.
  const QSize plain(std::lround(metrics.horizontalAdvance("Searching for Updates...")),
                    std::lround(metrics.height()));
  EXPECT_EQ(f.label->size(), plain);
  f.label->SetShadow(true);
  EXPECT_EQ(f.label->size(), plain + QSize(1, 1));
  f.label->SetShadow(false);
  const int before = f.label->width();
  // No new caption is set here, so the growth shows that setFont alone triggers the re-measure.
  f.label->setFont(PixelFont(20));
  EXPECT_GT(f.label->width(), before);
  EXPECT_EQ(f.label->height(), std::lround(QFontMetricsF(f.label->DrawingFont()).height()));
}

// MeasureCaption returns (0, 0) when there is no parent, and auto width then leaves the label at
// its starting 100 x 16 rather than shrinking it.
TEST(TVeskLabelGDIP, WithoutAParentMeasuringGivesNothingAndTheSizeStays) {
  TVeskLabelGDIP label;
  label.SetCaption("a longer caption than before");
  EXPECT_EQ(label.MeasureCaption(), QSize(0, 0));
  EXPECT_EQ(label.size(), QSize(100, 16));
}

// The first caption is laid out before right alignment is on, and its right edge becomes the
// anchor that the longer caption must keep.
TEST(TVeskLabelGDIP, RightAlignedLabelGrowsToTheLeft) {
  LabelFixture f;
  f.label->move(300, 10);
  f.label->SetCaption("short");
  const int right = f.label->geometry().right();
  f.label->SetRightAlign(true);
  f.label->SetCaption("a much longer caption");
  EXPECT_EQ(f.label->geometry().right(), right);
  EXPECT_LT(f.label->x(), 300);
}

// Each character measures 10, so the numbers trace by hand: at width 80, "Searc..." is 8
// characters = 80 and fits, while "Search..." is 90 and does not, so five characters are kept.
TEST(TVeskLabelGDIP, EndEllipsisKeepsTheLongestFittingFront) {
  const auto measure = [](const QString& text) { return 10.0 * text.size(); };
  struct Case {
    QString caption;
    double width;
    QString expected;
  };
  for (const Case& c : {Case{"Searching", 80, "Searc..."}, Case{"Searching", 89, "Searc..."},
                        Case{"Searching", 90, "Searching..."}, Case{"Searching", 20, "..."},
                        Case{"abc", 10, "abc..."}, Case{"ab", 5, "ab..."}}) {
    EXPECT_EQ(TVeskLabelGDIP::EllipsisText(c.caption, c.width, measure), c.expected)
        << c.caption.toStdString() << " in " << c.width;
  }
}

// Ellipsis alone changes nothing while auto width is on, because the label is always as wide as
// its caption.
TEST(TVeskLabelGDIP, DrawnTextIsShortenedOnlyWithEllipsisOnAndAutoWidthOff) {
  LabelFixture f;
  const QString caption = "Temperature of the first drive";
  f.label->SetCaption(caption);
  f.label->SetEndEllipsis(true);
  EXPECT_EQ(f.label->DisplayText(), caption);  // auto width: it always fits
  f.label->SetAutoWidth(false);
  // The cast truncates the advance, and the + 1 makes sure the width is at least that advance:
  // 88.6 gives 89, so "Temperature..." fits.
  f.label->resize(static_cast<int>(f.Advance("Temperature...")) + 1, 16);
  const QString shown = f.label->DisplayText();
  EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
  EXPECT_LE(f.Advance(shown), f.label->width());
  // chopped(3) strips the three-dot ellipsis, leaving the part of the caption that was kept.
  const QString front = shown.chopped(3);
  EXPECT_TRUE(caption.startsWith(front));
  // Proves the kept front is the longest one: a single extra character plus the ellipsis no longer
  // fits the width.
  EXPECT_GT(f.Advance(caption.left(front.size() + 1) + "..."), f.label->width());
  // Shortening affects only the displayed text; the stored caption keeps every character.
  EXPECT_EQ(f.label->Caption(), caption);
  f.label->SetEndEllipsis(false);
  EXPECT_EQ(f.label->DisplayText(), caption);
}

// Bold, underline and pixel size pass through to the drawing font; italic and strike-out are
// dropped even when the widget font asks for them.
TEST(TVeskLabelGDIP, DrawingFontIsBoldAndUnderlinedButNeverItalic) {
  LabelFixture f;
  QFont font = PixelFont(15, true);
  font.setItalic(true);
  font.setUnderline(true);
  font.setStrikeOut(true);
  f.label->setFont(font);
  const QFont& drawing = f.label->DrawingFont();
  EXPECT_TRUE(drawing.bold());
  EXPECT_TRUE(drawing.underline());
  EXPECT_FALSE(drawing.italic());
  EXPECT_FALSE(drawing.strikeOut());
  EXPECT_EQ(drawing.pixelSize(), 15);
}

// The sizes where pixel-grid hinting changes the widths.
const int kHintedSizes[] = {11, 15};
// The captions are shared by the two tests below, which are run at each hinted size.
const char* const kCaptions[] = {"Health of the drive", "Performance", "Temperature",
                                 "Searching for Updates..."};

// Fresh fixtures for each pair keep one run from influencing the next; the ClearType label gets
// its type before the font and caption, so its auto width is measured in that mode.
TEST(TVeskLabelGDIP, ClearTypeLabelMeasuresAsItsAntiAliasedRendering) {
  for (int pixels : kHintedSizes) {
    for (const char* caption : kCaptions) {
      LabelFixture antiAliased;
      antiAliased.label->setFont(PixelFont(pixels));
      antiAliased.label->SetCaption(caption);
      LabelFixture clearType;
      clearType.label->SetAntiAliasingType(at_cleartype);
      clearType.label->setFont(PixelFont(pixels));
      clearType.label->SetCaption(caption);
      EXPECT_EQ(clearType.label->size(), antiAliased.label->size()) << pixels << " " << caption;
    }
  }
}

// The rightmost column `label` inks when drawn on a transparent image; -1 for none.
int RightmostInk(TVeskLabelGDIP& label) {
  // The image starts fully transparent, so any pixel with alpha above zero is ink the label
  // painted; the empty QRegion renders the whole widget.
  QImage image(label.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  // Columns are scanned from the right, so the first inked column found is the rightmost one; an
  // empty render returns -1.
  for (int x = image.width() - 1; x >= 0; --x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixelColor(x, y).alpha() > 0) return x;
    }
  }
  return -1;
}

// An auto-width label holds every pixel its text draws, in both rendering modes.
TEST(TVeskLabelGDIP, AutoWidthHoldsTheWholeDrawnText) {
  // Every rendering mode is crossed with every hinted size and every caption, because hinting can
  // change the width in any of them.
  for (TAntiAliasingType type : {at_antialiasing, at_cleartype}) {
    for (int pixels : kHintedSizes) {
      for (const char* caption : kCaptions) {
        LabelFixture sized;
        sized.label->SetAntiAliasingType(type);
        sized.label->setFont(PixelFont(pixels));
        sized.label->SetCaption(caption);
        LabelFixture wide;  // the same text with room to spare
        wide.label->SetAutoWidth(false);
        wide.label->SetAntiAliasingType(type);
        wide.label->setFont(PixelFont(pixels));
        wide.label->SetCaption(caption);
        // Forty spare pixels keep any glyph overhang beyond the measured width from being clipped,
        // so the ink found is the full extent of the drawn text.
        wide.label->resize(sized.label->width() + 40, sized.label->height());
        const int ink = RightmostInk(*wide.label);
        // ASSERT rather than EXPECT: a blank render would pass the width comparison trivially.
        ASSERT_GT(ink, 0);
        EXPECT_LT(ink, sized.label->width()) << type << " " << pixels << " " << caption;
      }
    }
  }
}

TEST(TVeskLabelGDIP, HoverAndDisabledFontsShowAtTheNextRebuild) {
  LabelFixture f;
  f.label->SetHover(true);
  // Hover is on but the pointer is not over the label, so setting these fonts must leave the
  // current font at the base 13 px.
  f.label->SetHoverFont({PixelFont(18), Qt::blue});
  f.label->SetDisabledFont({PixelFont(11), Qt::gray});
  EXPECT_EQ(f.label->CurrentFont().Font.pixelSize(), 13);
  int enters = 0;
  int leaves = 0;
  f.label->OnMouseEnter = [&](QObject*) { ++enters; };
  f.label->OnMouseLeave = [&](QObject*) { ++leaves; };
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  // The enter event switches the label to the hover font (blue, 18 px) and calls OnMouseEnter.
  QCoreApplication::sendEvent(f.label, &enter);
  EXPECT_EQ(f.label->CurrentFont().Color, QColor(Qt::blue));
  EXPECT_EQ(f.label->DrawingFont().pixelSize(), 18);
  QEvent leave(QEvent::Leave);
  // Leave restores the base 13 px font; each callback must have fired exactly once.
  QCoreApplication::sendEvent(f.label, &leave);
  EXPECT_EQ(f.label->DrawingFont().pixelSize(), 13);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(leaves, 1);
  // Disabling alone, with no new caption, brings in the disabled font's colour and size.
  f.label->setEnabled(false);
  EXPECT_EQ(f.label->CurrentFont().Color, QColor(Qt::gray));
  EXPECT_EQ(f.label->DrawingFont().pixelSize(), 11);
}

TEST(TVeskLabelGDIP, PaintsShadowAndTextButNoBackground) {
  LabelFixture f;
  QPalette palette = f.label->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  f.label->setPalette(palette);
  f.label->SetShadow(true);
  f.label->SetShadowColor(Qt::red);
  f.label->SetCaption("MMMM");
  QImage image(f.label->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  f.label->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  bool white = false;
  bool red = false;
  // A pixel with alpha 0 shows that no background was filled behind the text.
  bool clear = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Exact colour matches need fully opaque pixels, which the thick strokes of "MMMM" provide
      // in both text and shadow.
      white |= pixel == Qt::white;
      red |= pixel == Qt::red;
      clear |= pixel.alpha() == 0;
    }
  }
  EXPECT_TRUE(white);
  EXPECT_TRUE(red);
  EXPECT_TRUE(clear);

  // After the caption is cleared, nothing is painted, not even at the corner.
  f.label->SetCaption("");
  image.fill(Qt::transparent);
  f.label->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

// Each listed property must exist in the meta-object and be writable.
TEST(TVeskLabelGDIP, PublishesItsLookAndItsFonts) {
  LabelFixture f;
  const QMetaObject& meta = *f.label->metaObject();
  for (const char* name : {"Caption", "AutoWidth", "RightAlign", "EndEllipsis", "Shadow",
                           "ShadowColor", "AntiAliasingType", "Hover", "HoverFont",
                           "DisabledFont"}) {
    const int index = meta.indexOfProperty(name);
    ASSERT_GE(index, 0) << name;
    EXPECT_TRUE(meta.property(index).isWritable()) << name;
  }
  EXPECT_TRUE(f.label->setProperty("ShadowColor", QColor(Qt::red)));
  EXPECT_EQ(f.label->ShadowColor(), QColor(Qt::red));
  // The enum property accepts its key name as a string, and reads back as an int that the
  // enumerator maps to that same key.
  EXPECT_TRUE(f.label->setProperty("AntiAliasingType", "at_cleartype"));
  EXPECT_EQ(f.label->AntiAliasingType(), at_cleartype);
  const QMetaProperty type = meta.property(meta.indexOfProperty("AntiAliasingType"));
  EXPECT_STREQ(type.enumerator().valueToKey(f.label->property("AntiAliasingType").toInt()),
               "at_cleartype");
  for (const char* name : {"HoverFont", "DisabledFont"}) {
    // TLabelFont travels through QVariant, so the property system must know that type for the
    // value to come back intact.
    EXPECT_TRUE(f.label->setProperty(name, QVariant::fromValue(TLabelFont{PixelFont(18), Qt::blue})))
        << name;
    const TLabelFont font = f.label->property(name).value<TLabelFont>();
    EXPECT_EQ(font.Font.pixelSize(), 18) << name;
    EXPECT_EQ(font.Color, QColor(Qt::blue)) << name;
  }
  EXPECT_EQ(f.label->HoverFont().Font.pixelSize(), 18);
  EXPECT_EQ(f.label->DisabledFont().Font.pixelSize(), 18);
}

TEST(TVeskLabelGDIP, MouseEventsReportButtonKeysAndPlace) {
  LabelFixture f;
  std::vector<std::string> events;
  // Each event becomes one string of its name, buttons, modifiers and position, so the whole
  // sequence, in order, is compared at the end.
  auto note = [&](const char* what, int buttons, Qt::KeyboardModifiers keys, int x, int y) {
    events.push_back(std::string(what) + " " + std::to_string(buttons) + " " +
                     std::to_string(keys.toInt()) + " " + std::to_string(x) + "," +
                     std::to_string(y));
  };
  // The sender passed to every handler must be the label itself.
  f.label->OnMouseDown = [&](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers k, int x, int y) {
    EXPECT_EQ(s, f.label);
    note("down", b, k, x, y);
  };
  f.label->OnMouseMove = [&](QObject*, Qt::MouseButtons b, Qt::KeyboardModifiers k, int x, int y) {
    note("move", b.toInt(), k, x, y);
  };
  f.label->OnMouseUp = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers k, int x, int y) {
    note("up", b, k, x, y);
  };
  f.label->OnClick = [&](QObject*) { events.push_back("click"); };
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
                  Qt::KeyboardModifiers keys) {
    QMouseEvent event(type, at, f.label->mapToGlobal(at), button, held, keys);
    QCoreApplication::sendEvent(f.label, &event);
  };
  send(QEvent::MouseMove, {2, 3}, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  send(QEvent::MouseButtonPress, {4, 5}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  send(QEvent::MouseMove, {6, 7}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  send(QEvent::MouseButtonRelease, {8, 9}, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  send(QEvent::MouseButtonPress, {1, 1}, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
  send(QEvent::MouseButtonRelease, {1, 2}, Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
  const std::string shift = std::to_string(Qt::ShiftModifier);
  const std::string control = std::to_string(Qt::ControlModifier);
  // The press and release events report their single button (left 1, right 2), while move events
  // report the buttons held. Click fires on the left release before OnMouseUp, and there is no
  // click for the right button. Positions are label-local integers.
  EXPECT_EQ(events, (std::vector<std::string>{"move 0 0 2,3", "down 1 " + shift + " 4,5",
                                              "move 1 " + shift + " 6,7", "click", "up 1 0 8,9",
                                              "down 2 " + control + " 1,1",
                                              "up 2 " + control + " 1,2"}));
}

}  // namespace
}  // namespace kalvex
