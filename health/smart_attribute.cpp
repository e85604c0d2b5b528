#include "health/smart_attribute.h"

#include "health/smart_drive.h"
#include "platform/base/errors.h"

namespace kalvex {
namespace {

int32_t SimpleMaximum(int32_t value) {
  if (value <= 100) return 100;
  if (value <= 200) return 200;
  return 253;
}

int32_t DatabaseMaximum(int32_t measured, int32_t database, int32_t value) {
  int32_t n = measured == -1 ? database : measured;
  if (n < value) n = -1;
  return n == -1 ? 253 : n;
}

}  // namespace

int32_t TSmartAttribute::MaxNormalValue() const {
  if (owner_ != nullptr && owner_->HealthCalculationMethod() == hcm_database) {
    return DatabaseMaximum(FMeasuredNormalValue, FDataBaseNormalValue, FAttributeValue);
  }
  return SimpleMaximum(FAttributeValue);
}

// A maximum equal to the threshold divides by zero on purpose: the figure becomes
// an infinity or NaN, as it did with floating-point exceptions masked.
double TSmartAttribute::CalcHealth() const {
  int32_t m = MaxNormalValue();
  if (m <= 0) return -1.0;
  // Differences in 64 bits: values read from a drive log can be any 32-bit number.
  return static_cast<double>(int64_t{FAttributeValue} - FAttributeThreshold) /
         static_cast<double>(int64_t{m} - FAttributeThreshold);
}

void TSmartAttribute::Assign(const TSmartAttribute& source) {
  const TSmartDrive* owner = owner_;
  *this = source;
  owner_ = owner;
}

TSmartAttribute& TSmartAttributes::Items(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return *items_[static_cast<size_t>(index)];
}

TSmartAttribute& TSmartAttributes::Add() {
  items_.push_back(std::make_unique<TSmartAttribute>(owner_));
  return *items_.back();
}

void TSmartAttributes::Assign(const TSmartAttributes& source) {
  if (&source == this) return;
  items_.clear();
  for (const auto& item : source.items_) Add().Assign(*item);
}

}  // namespace kalvex
