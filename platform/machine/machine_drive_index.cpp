#include "platform/machine/machine_drive_index.h"

#include <algorithm>

#include "platform/machine/wql_match.h"
#include "platform/text/text_compare.h"

namespace kalvex {

bool MachineDriveIndex::Key::operator<(const Key& other) const {
  return pnpUpper != other.pnpUpper ? pnpUpper < other.pnpUpper : number < other.number;
}

void MachineDriveIndex::Add(const MachineDrive& drive) {
  Key key{UpperCase(drive.pnpDeviceId), drive.number};
  keys_.insert(std::upper_bound(keys_.begin(), keys_.end(), key), std::move(key));
  bool lettered = std::any_of(drive.partitions.begin(), drive.partitions.end(),
                              [](const MachinePartition& p) { return p.letter != 0; });
  if (lettered) {
    lettered_.insert(std::upper_bound(lettered_.begin(), lettered_.end(), drive.number),
                     drive.number);
  }
}

// A walk down the sorted ids as down a trie: keys [lo, hi) share their first `depth`
// characters, which the consumed part of the pattern matched.
struct MachineDriveIndex::Walk {
  const std::vector<Key>& keys;
  std::string_view suffix;
  std::vector<int>& found;

  // Bytes compare unsigned, as std::string orders them.
  static unsigned char At(const Key& key, size_t depth) {
    return static_cast<unsigned char>(key.pnpUpper[depth]);
  }

  // The first key of [lo, hi) whose character at `depth` is not below `c` (or above it).
  size_t Bound(size_t lo, size_t hi, size_t depth, unsigned char c, bool above) const {
    auto it = std::partition_point(keys.begin() + lo, keys.begin() + hi, [&](const Key& k) {
      return above ? At(k, depth) <= c : At(k, depth) < c;
    });
    return static_cast<size_t>(it - keys.begin());
  }

  void Visit(size_t lo, size_t hi, size_t depth, std::string_view pattern) {
    // Keys that end here sort first; the rest of the pattern must then match the suffix.
    for (; lo < hi && keys[lo].pnpUpper.size() == depth; ++lo) {
      if (WqlLike(suffix, pattern)) found.push_back(keys[lo].number);
    }
    if (lo >= hi || pattern.empty()) return;
    char c = pattern.front();
    if (c == '%') {
      for (; lo < hi; ++lo) {
        std::string rest = keys[lo].pnpUpper.substr(depth).append(suffix);
        if (WqlLike(rest, pattern)) found.push_back(keys[lo].number);
      }
    } else if (c == '_') {
      while (lo < hi) {
        size_t end = Bound(lo, hi, depth, At(keys[lo], depth), true);
        Visit(lo, end, depth + 1, pattern.substr(1));
        lo = end;
      }
    } else {
      auto wanted = static_cast<unsigned char>(AsciiUpper(c));
      size_t from = Bound(lo, hi, depth, wanted, false);
      Visit(from, Bound(from, hi, depth, wanted, true), depth + 1, pattern.substr(1));
    }
  }
};

std::vector<int> MachineDriveIndex::MatchPnpDeviceIds(std::string_view pattern,
                                                      std::string_view suffix) const {
  std::vector<int> found;
  Walk{keys_, suffix, found}.Visit(0, keys_.size(), 0, pattern);
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace kalvex
