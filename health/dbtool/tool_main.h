#pragma once
// The command line of kalvex_dbtool: kalvex_dbtool <input.xml> <output.dat>.

#include <ostream>

namespace kalvex {

// Builds the enciphered database from the readable one. Returns 0 on success; on any
// error writes one line to err, leaves no output file behind and returns 1.
int RunDbTool(int argc, const char* const* argv, std::ostream& err);

}  // namespace kalvex
