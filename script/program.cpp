/*
 * Recycles routine records between compiles: Clear moves emptied routines into spare_procs with
 * their vectors' storage kept, and AddProc reuses one of those before making a new record.
 */
#include "script/program.h"

namespace kalvex::script {

int ProcCode::LineAt(int position) const {
  // Keeps the line of the last pair whose position is at or before `position`; pairs (0,3),(5,4)
  // give 4 for position 7, and 0 before the first pair.
  int line = 0;
  for (const auto& [pos, l] : lines) {
    if (pos > position) break;
    line = l;
  }
  return line;
}

void Program::Clear() {
  while (!procs.empty()) {
    ProcCode& p = procs.back();
    p.name.clear();
    p.param_count = 0;
    p.frame_size = 0;
    p.result_slot = -1;
    p.code.clear();
    p.lines.clear();
    spare_procs.push_back(std::move(p));
    procs.pop_back();
  }
  constants.clear();
  global_init.clear();
  hosts.clear();
  host_names.clear();
}

ProcCode& Program::AddProc() {
  if (spare_procs.empty()) return procs.emplace_back();
  procs.push_back(std::move(spare_procs.back()));
  spare_procs.pop_back();
  return procs.back();
}

}  // namespace kalvex::script
