#pragma once
// How a drive's health, performance and temperature become words, levels,
// colours and captions, and its capacity a size text. Every condition reads its
// threshold anew from the threshold source; texts show values rounded half to even.

#include <QColor>
#include <cstdint>
#include <string>

namespace kalvex {

enum TStatusKind { sk_health = 0, sk_performance = 1, sk_temperature = 2 };
// Also the index of the OK, warning and critical pictures.
enum TStatusLevel { sl_ok = 0, sl_warning = 1, sl_critical = 2 };
enum class TPanelState { ps_ok, ps_warning, ps_critical };

// Where the six thresholds come from: category (0 health, 1 performance,
// 2 temperature) and type (0 warning, 1 critical), in percent or degrees Celsius.
class TThresholdSource {
 public:
  virtual ~TThresholdSource() = default;
  virtual int32_t Threshold(int category, int type) const = 0;
};

// The thresholds of GlobalConfig, read through the service on every call; a
// threshold that cannot be read (no settings object, service unreachable or
// failing) reads 0.
const TThresholdSource& GlobalConfigThresholds();

// The drive-list text of a value: health and performance as fractions (1.0 = 100 %),
// temperature in degrees Celsius; empty for another kind.
std::string StatusText(int kind, double value,
                       const TThresholdSource& thresholds = GlobalConfigThresholds());
// The status level of a value (warning and critical as the drive list pictures them).
TStatusLevel StatusLevel(int kind, double value,
                         const TThresholdSource& thresholds = GlobalConfigThresholds());
// "1,024.00 KB", "1.00 GB", "0 Byte": the separators are the process locale's.
std::string FormatSize(int64_t bytes);

// What a status panel shows.
struct TPanelStatus {
  TPanelState State = TPanelState::ps_ok;
  std::string Detail;   // the sentence under the caption
  QColor FillColor;     // the panel's fill for the state
  std::string Caption;  // "Warning (70 %)", "High (55 °C)", ...
};
// The panel of a value; another kind gives the OK state with an empty caption and detail.
TPanelStatus PanelStatus(int kind, double value,
                         const TThresholdSource& thresholds = GlobalConfigThresholds());

// A real number rounded to the nearest whole number, a half to the even neighbour;
// NaN gives 0 and values beyond the 64-bit range its ends.
int64_t RoundHalfEven(double value);

}  // namespace kalvex
