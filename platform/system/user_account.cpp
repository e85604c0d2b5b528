/*
 * Looks accounts up through the reentrant passwd calls and switches the process's identity to one
 * of them. LookUpUser fills a UserAccount, supplementary groups included, and BecomeUser applies
 * its groups, then its gid, then its uid.
 */
#include "platform/system/user_account.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace kalvex {

std::optional<UserAccount> LookUpUser(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // An entry too large for this 16 KiB buffer makes getpwnam_r fail, and the user then reads as
  // absent.
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  UserAccount a;
  a.name = name;
  a.uid = pw.pw_uid;
  a.gid = pw.pw_gid;
  a.home = pw.pw_dir ? pw.pw_dir : "/";
  a.shell = pw.pw_shell && *pw.pw_shell ? pw.pw_shell : "/bin/sh";
  int count = 64;
  a.groups.resize(static_cast<size_t>(count));
  // Tries 64 slots first. On overflow, getgrouplist sets count to the number needed, and the
  // second call fills the enlarged array.
  if (getgrouplist(name.c_str(), a.gid, a.groups.data(), &count) < 0) {
    a.groups.resize(static_cast<size_t>(count));
    getgrouplist(name.c_str(), a.gid, a.groups.data(), &count);
  }
  a.groups.resize(static_cast<size_t>(count));
  return a;
}

std::string UserName(uid_t uid) {
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return "";
  return pw.pw_name ? pw.pw_name : "";
}

bool BecomeUser(const UserAccount& a) {
  // When not root, nothing is changed: the call succeeds only if the process already is that user.
  if (geteuid() != 0) return geteuid() == a.uid;
  // The uid goes last because a process that has left root can no longer change its groups or gid.
  return setgroups(a.groups.size(), a.groups.data()) == 0 && setgid(a.gid) == 0 &&
         setuid(a.uid) == 0;
}

bool MayActFor(const UserAccount& a) { return geteuid() == 0 || geteuid() == a.uid; }

}  // namespace kalvex
