// Environment references in both the Windows and the shell forms.

#include "platform/shell/environment_strings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace kalvex {
namespace {

TEST(ExpandEnvironmentStrings, Cases) {
  setenv("KVX_A", "/opt/a", 1);
  setenv("KVX_B", "$KVX_A", 1);
  unsetenv("KVX_NONE");
  const std::pair<const char*, const char*> cases[] = {
      {"%KVX_A%/bin", "/opt/a/bin"},
      {"$KVX_A/bin", "/opt/a/bin"},
      {"${KVX_A}bin", "/opt/abin"},
      {"$KVX_Abin", "$KVX_Abin"},  // the name runs to the first non-name character
      {"%KVX_NONE%/x", "%KVX_NONE%/x"},
      {"${KVX_NONE}/x", "${KVX_NONE}/x"},
      {"%KVX_NONE%KVX_A%", "%KVX_NONE/opt/a"},
      {"100% and 5%", "100% and 5%"},
      {"%%", "%%"},
      {"$", "$"},
      {"${", "${"},
      {"$1", "$1"},
      {"%KVX_B%", "$KVX_A"},   // values are not expanded again
      {"%kvx_a%", "%kvx_a%"},  // names are case-sensitive
      {"", ""},
  };
  for (const auto& [text, expanded] : cases)
    EXPECT_EQ(ExpandEnvironmentStrings(text), expanded) << text;
}

}  // namespace
}  // namespace kalvex
