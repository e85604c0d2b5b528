// Who may change the service's settings through the automation interface.

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "service/kalvex_service.h"
#include "service/smart_svc.h"

namespace kalvex {
namespace {

// Resolves a group name to its id with the reentrant lookup; false when the call fails or no such
// group exists.
bool GroupId(const char* name, gid_t& gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return false;
  }
  gid = found->gr_gid;
  return true;
}

// The primary and supplementary groups of the uid's account; empty when it has none.
std::vector<gid_t> AccountGroups(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return {};
  }
  // getgrouplist returns -1 and sets count to the number it needs when 64 is too few, so one
  // resize and retry covers the rest.
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return {};
  }
  groups.resize(static_cast<size_t>(count));
  return groups;
}

}  // namespace

// In-process callers, root and the service's own effective uid always pass; anyone else needs the
// settings group, as the caller's gid or as one of its account's groups.
bool MayChangeSettings(const ComCaller& caller) {
  if (caller.inProcess || caller.uid == 0 || caller.uid == geteuid()) return true;
  gid_t settingsGroup = 0;
  // When the settings group does not exist, no other caller is let through.
  if (!GroupId(kSettingsGroup, settingsGroup)) return false;
  if (caller.gid == settingsGroup) return true;
  const std::vector<gid_t> groups = AccountGroups(caller.uid);
  return std::find(groups.begin(), groups.end(), settingsGroup) != groups.end();
}

}  // namespace kalvex
