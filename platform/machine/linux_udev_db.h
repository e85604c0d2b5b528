#pragma once
// The properties udev recorded for a block device in <root>/run/udev/data.

#include <map>
#include <string>
#include <string_view>

namespace kalvex {

using UdevProperties = std::map<std::string, std::string>;

// The "E:" lines of the record for the device "major:minor"; empty when there is none.
UdevProperties ReadUdevProperties(const std::string& root, const std::string& devNumber);

// The value of a property, empty when missing.
std::string UdevValue(const UdevProperties& properties, const std::string& name);

// Undoes udev's "\xNN" escapes (ID_MODEL_ENC and the like) and trims the result.
std::string DecodeUdevText(std::string_view text);

}  // namespace kalvex
