#pragma once
// A compiled script: numbered procedures of byte code, constants, globals and
// the host functions it calls.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "script/value.h"

namespace kalvex::script {

class HostArgs;
// A function the host registers. It reads its arguments through `args` and returns
// the result (ignored for procedures). Raising kalvex::Exception (UTF-8 text) or
// RuntimeError becomes a run-time error of the script.
using HostFunction = std::function<Value(HostArgs& args)>;

struct ProcCode {
  std::string name;
  int param_count = 0;
  int frame_size = 0;    // parameters, Result, locals and temporaries
  int result_slot = -1;  // -1 for a procedure
  std::vector<int32_t> code;
  std::vector<std::pair<int32_t, int32_t>> lines;  // (code position, source line), ascending

  int LineAt(int position) const;
};

struct Program {
  std::vector<ProcCode> procs;  // number 0 is the main body, then the routines in source order
  std::vector<Value> constants;
  std::vector<Value> global_init;  // each global's starting value (copied at the start of a run)
  std::vector<HostFunction> hosts;
  std::vector<std::string> host_names;
  std::vector<ProcCode> spare_procs;  // emptied routines of an earlier compile, kept for their room

  // Empties the program for the next compile; its storage stays for that one.
  void Clear();
  // A new, empty routine at the end of procs.
  ProcCode& AddProc();
};

}  // namespace kalvex::script
