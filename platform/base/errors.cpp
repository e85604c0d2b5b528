/*
 * Builds and throws the list-index Exception with the index in its text.
 */
#include "platform/base/errors.h"

namespace kalvex {

void RaiseListIndexError(long long index) {
  throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace kalvex
