#pragma once
// One S.M.A.R.T. attribute record and the collection a drive keeps them in.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "health/smart_types.h"

namespace kalvex {

class TSmartDrive;

class TSmartAttribute {
 public:
  // owner: the drive whose calculation method decides MaxNormalValue; may be null.
  explicit TSmartAttribute(const TSmartDrive* owner) : owner_(owner) {}

  int32_t AttributeID() const { return FAttributeID; }
  void SetAttributeID(int32_t v) { FAttributeID = v; }
  const std::string& OrigName() const { return FOrigName; }
  void SetOrigName(const std::string& v) { FOrigName = v; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& v) { FName = v; }
  int32_t Value() const { return FAttributeValue; }
  void SetValue(int32_t v) { FAttributeValue = v; }
  int32_t WorstValue() const { return FAttributeWorstValue; }
  void SetWorstValue(int32_t v) { FAttributeWorstValue = v; }
  int32_t Threshold() const { return FAttributeThreshold; }
  void SetThreshold(int32_t v) { FAttributeThreshold = v; }
  int64_t RawValue() const { return FAttributeRawValue; }
  void SetRawValue(int64_t v) { FAttributeRawValue = v; }
  int32_t Flags() const { return FAttributeFlags; }
  void SetFlags(int32_t v) { FAttributeFlags = v; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& v) { FDescription = v; }
  int32_t DatabaseNormalValue() const { return FDataBaseNormalValue; }
  void SetDatabaseNormalValue(int32_t v) { FDataBaseNormalValue = v; }
  int32_t MeasuredNormalValue() const { return FMeasuredNormalValue; }
  void SetMeasuredNormalValue(int32_t v) { FMeasuredNormalValue = v; }
  double Health() const { return FAttributeHealth; }
  void SetHealth(double v) { FAttributeHealth = v; }

  // The normal maximum under the owning drive's calculation method (hcm_simple without owner).
  int32_t MaxNormalValue() const;
  // (Value - Threshold) / (MaxNormalValue - Threshold); -1.0 for a maximum of 0 or below.
  double CalcHealth() const;

  const TSmartDrive* Owner() const { return owner_; }
  // Copies every value but keeps this record's owner.
  void Assign(const TSmartAttribute& source);

 private:
  const TSmartDrive* owner_;
  int32_t FAttributeID = 0;
  std::string FOrigName;
  std::string FName;
  int32_t FAttributeValue = 0;
  int32_t FAttributeWorstValue = 0;
  int32_t FAttributeThreshold = 0;
  int64_t FAttributeRawValue = 0;
  int32_t FAttributeFlags = 0;
  std::string FDescription;
  int32_t FDataBaseNormalValue = 0;
  int32_t FMeasuredNormalValue = 0;
  double FAttributeHealth = 0.0;
};

// The records of one drive, in the order of the data sector. Owns its records.
class TSmartAttributes {
 public:
  explicit TSmartAttributes(const TSmartDrive* owner) : owner_(owner) {}
  TSmartAttributes(const TSmartAttributes&) = delete;
  TSmartAttributes& operator=(const TSmartAttributes&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // A position outside 0..Count()-1 raises a list index error.
  TSmartAttribute& Items(int index) const;
  TSmartAttribute& Add();
  void Clear() { items_.clear(); }
  // Replaces the records by copies of source's records, owned by this collection's drive.
  void Assign(const TSmartAttributes& source);

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  const TSmartDrive* owner_;
  std::vector<std::unique_ptr<TSmartAttribute>> items_;
};

}  // namespace kalvex
