// The comparison of one drive with the thresholds for one rule.

#include "service/service_thread.h"

namespace kalvex {
namespace {

constexpr double kNotAvailable = -1.0;
constexpr int kWarnings = 1;
constexpr int kCriticals = 2;

// "Below" for health and performance: strictly less than the threshold, as percent.
// A figure that is not available is left out: it says nothing about the drive.
void CompareFraction(double fraction, int32_t critical, int32_t warning, int levels,
                     const char* criticalText, const char* warningText, std::string& text) {
  if (fraction == kNotAvailable) return;
  const double percent = fraction * 100;
  if (percent < critical && (levels & kCriticals)) {
    text += criticalText;
  } else if (percent < warning && (levels & kWarnings)) {
    text += warningText;
  }
}

}  // namespace

std::unique_ptr<TActionRule> TServiceThread::CheckDrive(const TSmartDrive& drive,
                                                        const TActionRule& rule) {
  std::string text;
  const int levels = rule.Thresholds();
  if (rule.Categories() & 1) {
    CompareFraction(drive.Health(), FCriticalThresholdHealth.Value(),
                    FWarningThresholdHealth.Value(), levels, "HEALTH CRITICAL\r\n",
                    "HEALTH POOR\r\n", text);
  }
  if (rule.Categories() & 2) {
    CompareFraction(drive.Performance(), FCriticalThresholdPerf.Value(),
                    FWarningThresholdPerf.Value(), levels, "PERFORMANCE CRITICAL\r\n",
                    "PERFORMANCE POOR\r\n", text);
  }
  if (rule.Categories() & 4) {
    const int32_t t = drive.TemperatureC();
    if (FCriticalThresholdTemp.Value() < t && (levels & kCriticals)) {
      text += "TEMPERATURE CRITICAL\r\n";
    } else if (FWarningThresholdTemp.Value() < t && (levels & kWarnings)) {
      text += "TEMPERATURE HIGH\r\n";
    }
  }
  if (text.empty()) return nullptr;
  auto alarm = std::make_unique<TActionRule>();
  alarm->Assign(rule);
  alarm->SetRegistryPSW(rule.RegistryPSW());
  alarm->SetWarningText(text);
  alarm->SetModel(drive.Modelname());
  alarm->SetSerial(drive.Serial());
  alarm->SetHealth(drive.Health());
  alarm->SetPerformance(drive.Performance());
  alarm->SetTemperature(drive.TemperatureC());
  return alarm;
}

}  // namespace kalvex
