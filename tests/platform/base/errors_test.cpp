/*
 * Checks that RaiseListIndexError throws an Exception whose message carries the index, even a
 * negative one.
 */
#include "platform/base/errors.h"

#include <gtest/gtest.h>

namespace kalvex {

TEST(Errors, ListIndexErrorNamesTheIndex) {
  try {
    RaiseListIndexError(-3);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (-3)");
  }
}

}  // namespace kalvex
