#pragma once
// Finding a program by its bare name, as the shell does (SearchPath for executables).

#include <string>
#include <string_view>

namespace kalvex {

// The first "<folder>/<name>" along $PATH that is a regular file this process may
// execute (an empty PATH entry is the current folder); the folders of confstr's
// default path when PATH is not set. Empty when nothing is found or when `name`
// is empty or has a folder part. The answer is absolute.
std::string SearchPath(std::string_view name);

}  // namespace kalvex
