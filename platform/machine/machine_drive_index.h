#pragma once
// What a query finds drives by without reading every drive: the PNP device ids in
// sorted order and the drives with a lettered partition. A snapshot of the drives'
// identity and layout; a caller reads the drives it finds again before answering.

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/machine_source.h"

namespace kalvex {

class MachineDriveIndex {
 public:
  // Keeps the index sorted, so a finished index may be read from any thread.
  void Add(const MachineDrive& drive);

  // The numbers of the drives whose PNP device id followed by `suffix` matches the LIKE
  // `pattern` (WqlLike), ascending. Walks only the ids the pattern's literal characters allow.
  std::vector<int> MatchPnpDeviceIds(std::string_view pattern, std::string_view suffix) const;
  // Drives with at least one lettered partition, ascending.
  const std::vector<int>& LetteredDrives() const { return lettered_; }

 private:
  struct Key {
    std::string pnpUpper;  // a..z folded onto A..Z, as WQL compares
    int number;
    bool operator<(const Key& other) const;
  };
  struct Walk;

  std::vector<Key> keys_;  // sorted by id, then number
  std::vector<int> lettered_;
};

}  // namespace kalvex
