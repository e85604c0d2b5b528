// The compiler's name table and the arena its syntax trees live in.

#include "script/name_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

#include "script/node_arena.h"

namespace kalvex::script {
namespace {

// Find folds case only for ASCII letters. '[' and '{' differ only in the 0x20 bit, as do '@' and
// '`', yet each pair stays apart. The second bytes of the two UTF-8 spellings (0x84 and 0xA4) also
// differ by 0x20 and are not folded. An empty name finds nothing.
TEST(NameTable, MatchesAsciiLettersWithoutRegardToCaseOnly) {
  int alpha = 1, bracket = 2, at = 3, umlaut = 4;
  NameTable<int> table;
  table.Put("Alpha_1", &alpha);
  table.Put("[", &bracket);
  table.Put("@x", &at);
  table.Put("\xC3\x84rger", &umlaut);  // "Ärger"
  struct Case {
    const char* name;
    const int* found;
  } cases[] = {
      {"alpha_1", &alpha}, {"ALPHA_1", &alpha},     {"alpha_", nullptr},
      {"[", &bracket},     {"{", nullptr},          // differ in the 0x20 bit, not letters
      {"@x", &at},         {"`x", nullptr},         {"@X", &at},
      {"\xC3\x84rger", &umlaut}, {"\xC3\xA4rger", nullptr},  // only ASCII letters fold
      {"", nullptr},
  };
  // Streaming the name after the expectation shows which case failed.
  for (const Case& c : cases) EXPECT_EQ(c.found, table.Find(c.name)) << c.name;
}

// Put returns the entry it displaced, or nullptr when the name is new, so each of the 1000 first
// insertions must return nullptr.
TEST(NameTable, ALaterNameReplacesTheEarlierAndEveryNameSurvivesGrowth) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("Name" + std::to_string(i) + "_long_enough");
  std::vector<int> entries(names.size());
  NameTable<int> table;
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(nullptr, table.Put(names[i], &entries[i]));
  int replacement = 0;
  // The upper-case spelling matches names[7] because letters fold. Put replaces that entry instead
  // of adding a second one and returns the old pointer, so ForEach still counts 1000.
  EXPECT_EQ(&entries[7], table.Put("NAME7_LONG_ENOUGH", &replacement));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(i == 7 ? &replacement : &entries[i], table.Find(names[i])) << names[i];
  }
  int count = 0;
  table.ForEach([&](int*) { ++count; });
  EXPECT_EQ(1000, count);
}

TEST(NameTable, ClearForgetsEveryNameAndReservedRoomHoldsThemAll) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("Host" + std::to_string(i));
  std::vector<int> entries(names.size());
  NameTable<int> table;
  // Reserve takes the count before the inserts, and every name must still be found afterwards.
  table.Reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) table.Put(names[i], &entries[i]);
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(&entries[i], table.Find(names[i]));
  // After Clear no name is found and ForEach visits nothing.
  table.Clear();
  for (const std::string& name : names) EXPECT_EQ(nullptr, table.Find(name)) << name;
  int count = 0;
  table.ForEach([&](int*) { ++count; });
  EXPECT_EQ(0, count);
  int again = 0;
  // Put returns nullptr because Clear left nothing to displace. The lower-case Find shows that
  // case folding still works after Clear.
  EXPECT_EQ(nullptr, table.Put("HOST5", &again));  // nothing left to replace
  EXPECT_EQ(&again, table.Find("host5"));
}

struct Node {
  bool in_arena = false;
  uint64_t payload[5] = {};
  // alignas(16) raises alignof(Node) to at least 16, so the modulo check below tests the arena's
  // alignment and not just the default.
  alignas(16) char tail[24] = {};
};

// Each node gets distinct values in its first and last payload words, so nodes that overlapped,
// within a block or across blocks, would overwrite each other's values.
TEST(NodeArena, NodesStayIntactAcrossBlocksAndTheBlocksAreReusedAfterReset) {
  NodeArena arena;
  std::vector<Node*> nodes;
  for (uint64_t i = 0; i < 5000; ++i) {  // several blocks' worth
    Node* node = arena.New<Node>();
    node->payload[0] = i;
    node->payload[4] = ~i;
    nodes.push_back(node);
  }
  for (uint64_t i = 0; i < nodes.size(); ++i) {
    ASSERT_TRUE(nodes[i]->in_arena);
    ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(nodes[i]) % alignof(Node));
    ASSERT_EQ(i, nodes[i]->payload[0]);
    ASSERT_EQ(~i, nodes[i]->payload[4]);
  }
  Node* first = nodes.front();
  // After Reset the next New returns the first node's old address, so the first block is reused
  // rather than released and replaced.
  arena.Reset();
  EXPECT_EQ(first, arena.New<Node>());

  // Lists grow through the arena; a large one goes to the heap and back.
  std::pmr::vector<uint64_t> small(&arena), large(&arena);
  for (uint64_t i = 0; i < 100; ++i) small.push_back(i);
  // 64 * 1024 eight-byte elements are 524288 bytes.
  large.resize(64 * 1024, 7);
  EXPECT_EQ(99u, small.back());
  EXPECT_EQ(7u, large.back());
}

}  // namespace
}  // namespace kalvex::script
