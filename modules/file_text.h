#pragma once
// A small system file (/proc, /etc) read whole; empty when it cannot be read.

#include <fstream>
#include <sstream>
#include <string>

namespace kalvex {

inline std::string FileText(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kalvex
