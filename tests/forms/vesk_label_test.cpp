// The smoothed label: measuring, auto width, right alignment, end ellipsis and its fonts.

#include "forms/vesk_label.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>

namespace kalvex {
namespace {

QFont PixelFont(int pixels, bool bold = false) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// A label on a parent, with a known font, auto width on.
struct LabelFixture {
  QWidget parent;
  TVeskLabelGDIP* label = new TVeskLabelGDIP(&parent);
  LabelFixture() {
    parent.resize(600, 100);
    label->setFont(PixelFont(13));
  }
  double Advance(const QString& text) const {
    return QFontMetricsF(label->DrawingFont()).horizontalAdvance(text);
  }
};

TEST(TVeskLabelGDIP, AutoWidthFollowsCaptionFontAndShadow) {
  LabelFixture f;
  f.label->SetCaption("Searching for Updates...");
  const QFontMetricsF metrics(f.label->DrawingFont());
  const QSize plain(std::lround(metrics.horizontalAdvance("Searching for Updates...")),
                    std::lround(metrics.height()));
  EXPECT_EQ(f.label->size(), plain);
  f.label->SetShadow(true);
  EXPECT_EQ(f.label->size(), plain + QSize(1, 1));
  f.label->SetShadow(false);
  const int before = f.label->width();
  f.label->setFont(PixelFont(20));
  EXPECT_GT(f.label->width(), before);
  EXPECT_EQ(f.label->height(), std::lround(QFontMetricsF(f.label->DrawingFont()).height()));
}

TEST(TVeskLabelGDIP, WithoutAParentMeasuringGivesNothingAndTheSizeStays) {
  TVeskLabelGDIP label;
  label.SetCaption("a longer caption than before");
  EXPECT_EQ(label.MeasureCaption(), QSize(0, 0));
  EXPECT_EQ(label.size(), QSize(100, 16));
}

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

TEST(TVeskLabelGDIP, DrawnTextIsShortenedOnlyWithEllipsisOnAndAutoWidthOff) {
  LabelFixture f;
  const QString caption = "Temperature of the first drive";
  f.label->SetCaption(caption);
  f.label->SetEndEllipsis(true);
  EXPECT_EQ(f.label->DisplayText(), caption);  // auto width: it always fits
  f.label->SetAutoWidth(false);
  f.label->resize(static_cast<int>(f.Advance("Temperature...")) + 1, 16);
  const QString shown = f.label->DisplayText();
  EXPECT_TRUE(shown.endsWith("...")) << shown.toStdString();
  EXPECT_LE(f.Advance(shown), f.label->width());
  const QString front = shown.chopped(3);
  EXPECT_TRUE(caption.startsWith(front));
  EXPECT_GT(f.Advance(caption.left(front.size() + 1) + "..."), f.label->width());
  EXPECT_EQ(f.label->Caption(), caption);
  f.label->SetEndEllipsis(false);
  EXPECT_EQ(f.label->DisplayText(), caption);
}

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

TEST(TVeskLabelGDIP, ClearTypeLabelMeasuresAsItsAntiAliasedRendering) {
  LabelFixture f;
  f.label->SetCaption("Health of the drive");
  const QSize antiAliased = f.label->size();
  f.label->SetAntiAliasingType(at_cleartype);
  f.label->setFont(PixelFont(13));
  f.label->SetCaption("Health of the drive ");
  f.label->SetCaption("Health of the drive");
  EXPECT_EQ(f.label->size(), antiAliased);
}

TEST(TVeskLabelGDIP, HoverAndDisabledFontsShowAtTheNextRebuild) {
  LabelFixture f;
  f.label->SetHover(true);
  f.label->SetHoverFont({PixelFont(18), Qt::blue});
  f.label->SetDisabledFont({PixelFont(11), Qt::gray});
  EXPECT_EQ(f.label->CurrentFont().Font.pixelSize(), 13);
  int enters = 0;
  int leaves = 0;
  f.label->OnMouseEnter = [&](QObject*) { ++enters; };
  f.label->OnMouseLeave = [&](QObject*) { ++leaves; };
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(f.label, &enter);
  EXPECT_EQ(f.label->CurrentFont().Color, QColor(Qt::blue));
  EXPECT_EQ(f.label->DrawingFont().pixelSize(), 18);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(f.label, &leave);
  EXPECT_EQ(f.label->DrawingFont().pixelSize(), 13);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(leaves, 1);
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
  bool clear = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      white |= pixel == Qt::white;
      red |= pixel == Qt::red;
      clear |= pixel.alpha() == 0;
    }
  }
  EXPECT_TRUE(white);
  EXPECT_TRUE(red);
  EXPECT_TRUE(clear);

  f.label->SetCaption("");
  image.fill(Qt::transparent);
  f.label->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace kalvex
