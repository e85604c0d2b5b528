// kalvexpwdigest: prints the stored form of a Remote Monitor password (the value of
// WebInterfacePW). The password is read from standard input, so it never shows in a
// process list; one line end after it is not part of it.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/text/password_digest.h"

int main() {
  std::string password((std::istreambuf_iterator<char>(std::cin)),
                       std::istreambuf_iterator<char>());
  if (!password.empty() && password.back() == '\n') password.pop_back();
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    std::fputs("kalvexpwdigest: an empty password never opens the Remote Monitor\n", stderr);
    return 1;
  }
  std::puts(kalvex::PasswordDigest(password).c_str());
  return 0;
}
