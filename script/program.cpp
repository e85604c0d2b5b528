#include "script/program.h"

namespace kalvex::script {

int ProcCode::LineAt(int position) const {
  int line = 0;
  for (const auto& [pos, l] : lines) {
    if (pos > position) break;
    line = l;
  }
  return line;
}

}  // namespace kalvex::script
