#pragma once
// Another user's account as a root process acts for it: looking the user up, and
// becoming that user in a forked child.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kalvex {

struct UserAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::string home;
  std::string shell;
};

// The account named `name` with its supplementary groups; nullopt when there is none.
std::optional<UserAccount> LookUpUser(const std::string& name);
// The name of the account with this uid; empty when there is none.
std::string UserName(uid_t uid);

// Takes on the account's groups, group and user; false when one step is refused.
// Async-signal-safe: meant for a forked child of a threaded process.
bool BecomeUser(const UserAccount& account);

// Whether this process may act for the account: it is root, or it is that user.
bool MayActFor(const UserAccount& account);

}  // namespace kalvex
