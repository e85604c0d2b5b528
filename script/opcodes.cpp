/*
 * Maps each opcode to its operand-word count and to its name by expanding the opcode list into two
 * arrays indexed by the enum value, so both arrays follow the list's order.
 */
#include "script/opcodes.h"

namespace kalvex::script {

int OperandCount(Op op) {
  static constexpr int kCounts[] = {
#define KALVEX_OP_COUNT(name, operands) operands,
      KALVEX_SCRIPT_OPCODES(KALVEX_OP_COUNT)
#undef KALVEX_OP_COUNT
  };
  return kCounts[static_cast<int>(op)];
}

std::string_view OpName(Op op) {
  static constexpr std::string_view kNames[] = {
#define KALVEX_OP_NAME(name, operands) #name,
      KALVEX_SCRIPT_OPCODES(KALVEX_OP_NAME)
#undef KALVEX_OP_NAME
  };
  return kNames[static_cast<int>(op)];
}

}  // namespace kalvex::script
