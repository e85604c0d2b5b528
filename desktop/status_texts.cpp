/*
 * Maps a drive's figure to a panel state by comparing it with the warning and critical thresholds.
 * From that state it picks the list text, the level, the panel caption, the detail sentence and
 * the fill colour. Thresholds come from a TThresholdSource, and the default one reads GlobalConfig
 * on every call. Captions are translated first and then filled with the figure rounded half to
 * even.
 */
#include "desktop/status_texts.h"

#include <QCoreApplication>
#include <cmath>
#include <exception>
#include <limits>

#include "desktop/global_config_main.h"
#include "desktop/translated_text.h"
#include "platform/text/format.h"

namespace kalvex {
namespace {

// The type indices passed to Threshold.
constexpr int kWarning = 0;
constexpr int kCritical = 1;

class TGlobalConfigThresholds : public TThresholdSource {
 public:
  int32_t Threshold(int category, int type) const override {
    try {
      // Without a settings object every threshold is 0 as well.
      return GlobalConfigExists() ? GlobalConfig().Threshold(category, type) : 0;
    } catch (const std::exception&) {
      return 0;  // a threshold that cannot be read reads 0
    }
  }
};

// The compared figure: a percentage for health and performance, degrees for temperature.
double Figure(int kind, double value) { return kind == sk_temperature ? value : value * 100.0; }

bool IsPercentKind(int kind) { return kind == sk_health || kind == sk_performance; }

std::string WithRounded(const char* format, double figure) {
  return Format(TranslatedText("StatusTexts", format),
                {static_cast<long long>(RoundHalfEven(figure))});
}

// Critical is tested first, so it wins when a figure passes both thresholds. Temperatures count
// against a threshold above it, percentages below it. With warning 40 and critical 20, a health of
// 30 % is a warning and 15 % is critical. With both thresholds 0, no percentage is below them, and
// any temperature above 0 °C is critical.
TPanelState PanelState(int kind, double figure, const TThresholdSource& t) {
  if (kind == sk_temperature) {
    if (figure > t.Threshold(kind, kCritical)) return TPanelState::ps_critical;
    if (figure > t.Threshold(kind, kWarning)) return TPanelState::ps_warning;
  } else {
    if (figure < t.Threshold(kind, kCritical)) return TPanelState::ps_critical;
    if (figure < t.Threshold(kind, kWarning)) return TPanelState::ps_warning;
  }
  return TPanelState::ps_ok;
}

// The detail sentences by kind (health, performance, temperature) and state (OK, warning,
// critical).
constexpr const char* kDetails[3][3] = {
    {QT_TRANSLATE_NOOP("StatusTexts",
                       "Health is OK. The device works reliable and there are no problems"),
     QT_TRANSLATE_NOOP("StatusTexts",
                       "Health is degraded. Make sure to backup data and if health continues to "
                       "degrade replace HDD."),
     QT_TRANSLATE_NOOP("StatusTexts",
                       "Health is critical low. Replace the device to prevent data loss.")},
    {QT_TRANSLATE_NOOP("StatusTexts", "Performance is OK. There are no transfer problems"),
     QT_TRANSLATE_NOOP("StatusTexts",
                       "Performance is degraded. Make sure cables are not damaged and avoid "
                       "vibration of the HDD"),
     QT_TRANSLATE_NOOP("StatusTexts",
                       "Performance is critical low. Backup your data and check cables and "
                       "connections of the HDD")},
    {QT_TRANSLATE_NOOP("StatusTexts", "Temperature is OK. There are no problems"),
     QT_TRANSLATE_NOOP("StatusTexts",
                       "Temperature is high. Try to improve cooling to prevent read/write errors"),
     QT_TRANSLATE_NOOP("StatusTexts",
                       "Temperature is to high and may damage the device. Try to improve cooling "
                       "or shutdown the PC for a few minutes")},
};

// Indexed by the TPanelState value: OK, warning, critical.
constexpr const char* kPercentCaptions[3] = {QT_TRANSLATE_NOOP("StatusTexts", "OK (%d %%)"),
                                             QT_TRANSLATE_NOOP("StatusTexts", "Warning (%d %%)"),
                                             QT_TRANSLATE_NOOP("StatusTexts", "Critical (%d %%)")};
constexpr const char* kTemperatureCaptions[3] = {
    QT_TRANSLATE_NOOP("StatusTexts", "OK (%d °C)"),
    QT_TRANSLATE_NOOP("StatusTexts", "High (%d °C)"),
    QT_TRANSLATE_NOOP("StatusTexts", "Critical (%d °C)")};
// The drive list's texts; a percentage of 100 and above that is OK reads "Perfect".
constexpr const char* kPercentTexts[3] = {QT_TRANSLATE_NOOP("StatusTexts", "Good (%d %%)"),
                                          QT_TRANSLATE_NOOP("StatusTexts", "Fair (%d %%)"),
                                          QT_TRANSLATE_NOOP("StatusTexts", "Critical (%d %%)")};

// ps_ok, and any value outside the three cases, gets the OK fill.
QColor FillColor(TPanelState state) {
  switch (state) {
    case TPanelState::ps_warning:
      return QColor(248, 238, 84);
    case TPanelState::ps_critical:
      return QColor(248, 115, 84);
    case TPanelState::ps_ok:
      break;
  }
  return QColor(190, 206, 173);
}

}  // namespace

const TThresholdSource& GlobalConfigThresholds() {
  // Built once on first use; C++11 makes that first initialisation thread-safe.
  static const TGlobalConfigThresholds thresholds;
  return thresholds;
}

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is about 9.223e18, so the clamp keeps the cast to int64_t defined.
  constexpr double kLimit = 9.2e18;  // inside the 64-bit range, beyond any figure shown
  if (value >= kLimit) return static_cast<int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(std::nearbyint(value));  // the default rounding: half to even
}

std::string StatusText(int kind, double value, const TThresholdSource& thresholds) {
  // Another kind gives an empty text before any threshold is read.
  if (!IsPercentKind(kind) && kind != sk_temperature) return "";
  const double figure = Figure(kind, value);
  const TPanelState state = PanelState(kind, figure, thresholds);
  const int index = static_cast<int>(state);
  if (kind == sk_temperature) return WithRounded(kTemperatureCaptions[index], figure);
  // Perfect tests the unrounded figure. A value of 0.996 gives 99.6, which is OK but under 100, so
  // it reads Good (100 %).
  const bool perfect = state == TPanelState::ps_ok && figure >= 100;
  return WithRounded(
      perfect ? QT_TRANSLATE_NOOP("StatusTexts", "Perfect (%d %%)") : kPercentTexts[index], figure);
}

TStatusLevel StatusLevel(int kind, double value, const TThresholdSource& thresholds) {
  // Another kind reads as OK without asking for thresholds.
  if (!IsPercentKind(kind) && kind != sk_temperature) return sl_ok;
  switch (PanelState(kind, Figure(kind, value), thresholds)) {
    case TPanelState::ps_critical:
      return sl_critical;
    case TPanelState::ps_warning:
      return sl_warning;
    case TPanelState::ps_ok:
      break;
  }
  return sl_ok;
}

// Each unit applies only strictly above its size. Exactly 1024 bytes prints as 1024 Byte, exactly
// 1 MB as 1,024.00 KB, and exactly 1 GB as 1,024.00 MB.
std::string FormatSize(int64_t bytes) {
  constexpr int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
  if (bytes > kGB) return Format("%.2n GB", {static_cast<double>(bytes) / kGB});
  if (bytes > kMB) return Format("%.2n MB", {static_cast<double>(bytes) / kMB});
  // Zero and negative sizes also print as bytes.
  if (bytes <= kKB) return Format("%d Byte", {static_cast<long long>(bytes)});
  return Format("%.2n KB", {static_cast<double>(bytes) / kKB});
}

TPanelStatus PanelStatus(int kind, double value, const TThresholdSource& thresholds) {
  TPanelStatus status;
  // The default state's fill is set first, so the early return for another kind still carries the
  // OK fill.
  status.FillColor = FillColor(status.State);
  if (!IsPercentKind(kind) && kind != sk_temperature) return status;
  const double figure = Figure(kind, value);
  status.State = PanelState(kind, figure, thresholds);
  const int state = static_cast<int>(status.State);
  // The kind is 0 to 2 here, matching the rows of kDetails.
  status.Detail = TranslatedText("StatusTexts", kDetails[kind][state]);
  status.FillColor = FillColor(status.State);
  const char* caption =
      kind == sk_temperature ? kTemperatureCaptions[state] : kPercentCaptions[state];
  status.Caption = WithRounded(caption, figure);
  return status;
}

}  // namespace kalvex
