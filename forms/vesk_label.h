#pragma once
// TVeskLabelGDIP: a one-line label that paints no background of its own. It draws
// its caption smoothed (anti-aliased or sub-pixel), optionally with a one-pixel
// shadow, with separate fonts while hovered and while disabled, an optional end
// ellipsis, and an auto-width mode that sizes it to its text.

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>

namespace kalvex {

// A font with its colour, as the label's hover and disabled fonts are given.
struct TLabelFont {
  Q_GADGET
  Q_PROPERTY(QFont Font MEMBER Font)
  Q_PROPERTY(QColor Color MEMBER Color)

 public:
  QFont Font;
  QColor Color = Qt::black;
};

class TVeskLabelGDIP : public QWidget {
  Q_OBJECT

 public:
  enum TAntiAliasingType { at_antialiasing = 0, at_cleartype = 1 };
  Q_ENUM(TAntiAliasingType)

 private:
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool AutoWidth READ AutoWidth WRITE SetAutoWidth)
  Q_PROPERTY(bool RightAlign READ RightAlign WRITE SetRightAlign)
  Q_PROPERTY(bool EndEllipsis READ EndEllipsis WRITE SetEndEllipsis)
  Q_PROPERTY(bool Shadow READ Shadow WRITE SetShadow)
  Q_PROPERTY(QColor ShadowColor READ ShadowColor WRITE SetShadowColor)
  Q_PROPERTY(TAntiAliasingType AntiAliasingType READ AntiAliasingType WRITE SetAntiAliasingType)
  Q_PROPERTY(bool Hover READ Hover WRITE SetHover)
  Q_PROPERTY(kalvex::TLabelFont HoverFont READ HoverFont WRITE SetHoverFont)
  Q_PROPERTY(kalvex::TLabelFont DisabledFont READ DisabledFont WRITE SetDisabledFont)

 public:
  using TNotifyEvent = std::function<void(QObject* Sender)>;
  // A button pressed or released at (X, Y), with the modifier keys then held.
  using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button,
                                         Qt::KeyboardModifiers Shift, int X, int Y)>;
  // The mouse moved to (X, Y), with the buttons and modifier keys then held.
  using TMouseMoveEvent = std::function<void(QObject* Sender, Qt::MouseButtons Buttons,
                                             Qt::KeyboardModifiers Shift, int X, int Y)>;
  // Measures a text's width in pixels.
  using TMeasure = std::function<double(const QString& text)>;

  explicit TVeskLabelGDIP(QWidget* parent = nullptr);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& value);
  bool AutoWidth() const { return FAutoWidth; }
  void SetAutoWidth(bool value);
  bool RightAlign() const { return FRightAlign; }
  void SetRightAlign(bool value) { FRightAlign = value; }
  bool EndEllipsis() const { return FEndEllipsis; }
  void SetEndEllipsis(bool value);
  bool Shadow() const { return FShadow; }
  void SetShadow(bool value);
  QColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(const QColor& value);
  TAntiAliasingType AntiAliasingType() const { return FAntiAliasingType; }
  void SetAntiAliasingType(TAntiAliasingType value);
  bool Hover() const { return FHover; }
  void SetHover(bool value);
  const TLabelFont& HoverFont() const { return FHoverFont; }
  void SetHoverFont(const TLabelFont& value);
  const TLabelFont& DisabledFont() const { return FDisabledFont; }
  void SetDisabledFont(const TLabelFont& value);
  // The font and colour in effect since the last rebuild.
  const TLabelFont& CurrentFont() const { return FCurrentFont; }
  // The drawing font of the last rebuild (the label's pixel size, bold and underline only).
  const QFont& DrawingFont() const { return GDIP_Font; }
  void* Data() const { return FData; }
  void SetData(void* value) { FData = value; }

  // The caption's size as drawn, with the shadow's extra pixel; (0, 0) without a parent.
  QSize MeasureCaption();
  // The text a paint draws now: the caption, or its end-ellipsis form.
  QString DisplayText();
  // After the properties were set from a form description: size to the caption.
  void Loaded();

  // The longest front part of `caption` that fits `width` together with "...",
  // followed by "..."; "..." alone when nothing fits, and short captions keep all.
  static QString EllipsisText(const QString& caption, double width, const TMeasure& measure);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void RebuildFont();
  void AutoSize();
  void MouseCrossing(bool inside, const TNotifyEvent& handler);
  double MeasureWidth(const QString& text) const;
  bool HasDrawingFont() const { return FFontBuilt; }

  QString FCaption = QStringLiteral("xxxxxx");
  bool FAutoWidth = true;
  bool FRightAlign = false;
  bool FEndEllipsis = false;
  bool FShadow = false;
  QColor FShadowColor = Qt::black;
  QFont GDIP_Font;
  QColor GDIP_SolidBrush;
  bool FFontBuilt = false;
  bool FMouseIsInside = false;
  TAntiAliasingType FAntiAliasingType = at_antialiasing;
  bool FHover = false;
  TLabelFont FHoverFont;
  TLabelFont FCurrentFont;
  TLabelFont FDisabledFont;
  void* FData = nullptr;
};

using TAntiAliasingType = TVeskLabelGDIP::TAntiAliasingType;
inline constexpr TAntiAliasingType at_antialiasing = TVeskLabelGDIP::at_antialiasing;
inline constexpr TAntiAliasingType at_cleartype = TVeskLabelGDIP::at_cleartype;

}  // namespace kalvex
