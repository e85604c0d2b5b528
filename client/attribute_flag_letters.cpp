/*
 * Maps each set flag bit to its letter in table order, so flags 7 give "CPO", not "COP".
 */
#include "client/attribute_flag_letters.h"

namespace kalvex {

std::string AttributeFlagLetters(int32_t flags) {
  static const struct {
    int32_t bit;
    char letter;
  } kLetters[] = {{1, 'C'}, {4, 'P'}, {2, 'O'}, {8, 'R'}, {16, 'E'}, {32, 'S'}};
  std::string letters;
  for (const auto& l : kLetters) {
    if (flags & l.bit) letters += l.letter;
  }
  return letters;
}

}  // namespace kalvex
