// The storage a compile reuses: the pool its string constants come from, the chunked
// list its symbols live in, and an engine that compiles again and again into the same room.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/chunk_list.h"
#include "script/ps_script.h"
#include "script/string_pool.h"

namespace kalvex::script {
namespace {

TEST(StringPool, StringsOutliveThePoolAcrossManyBlocks) {
  std::vector<Value> kept;
  {
    StringPool pool;
    for (int i = 0; i < 1000; ++i) {  // many blocks' worth
      Value v = pool.Take("constant number " + std::to_string(i));
      if (i % 7 == 0) kept.push_back(v);  // the rest go at once, some blocks with them
    }
    Value copy = kept.front();
    EXPECT_EQ(2u, copy.heap()->refs);
  }
  for (size_t k = 0; k < kept.size(); ++k)
    EXPECT_EQ("constant number " + std::to_string(7 * k), kept[k].AsString());
  kept.clear();  // the last strings free their blocks; leaks show under the sanitizer
}

TEST(StringPool, AnEmptyTextIsTheNilStringAsEverywhere) {
  StringPool pool;
  Value empty = pool.Take("");
  EXPECT_EQ(Value::Str, empty.kind());
  EXPECT_EQ(nullptr, empty.heap());
  EXPECT_EQ("", empty.AsString());
}

struct Counted {
  static inline int alive = 0;
  int value = 0;
  Counted() { ++alive; }
  explicit Counted(int v) : value(v) { ++alive; }
  ~Counted() { --alive; }
};

TEST(ChunkList, EntriesKeepTheirAddressAndClearDestroysThemAll) {
  {
    ChunkList<Counted, 4> list;
    std::vector<Counted*> seen;
    for (int i = 0; i < 50; ++i) seen.push_back(&list.emplace_back(i));
    EXPECT_EQ(0, list.emplace_back().value);  // value-initialised without arguments
    ASSERT_EQ(51u, list.size());
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(seen[i], &list[i]);
      EXPECT_EQ(i, list[i].value);
    }
    EXPECT_EQ(51, Counted::alive);
    list.clear();
    EXPECT_EQ(0, Counted::alive);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(seen[0], &list.emplace_back(9));  // the room is used again
    EXPECT_EQ(9, list.back().value);
  }
  EXPECT_EQ(0, Counted::alive);
}

TEST(CompileStorage, RecompilingGivesTheSameResultAndKeptValuesStaySound) {
  TPSScript ps;
  ps.AllowNoBegin = ps.AllowNoEnd = true;
  std::string out;
  ps.OnCompile = [&out](TPSScript& s) {
    s.AddFunction("procedure Write(AText: string);", [&out](HostArgs& a) {
      out += a.Str(0);
      return Value();
    });
    s.AddRegisteredVariable("Kept", "String");
  };
  ps.Script =
      "function Twice(const S: string): string; begin Result := S + S; end;"
      " Kept := 'a constant longer than fifteen'; Write(Twice('ab')); Write(Kept);";
  std::vector<Value> kept;
  for (int i = 0; i < 5; ++i) {
    out.clear();
    ASSERT_TRUE(ps.Compile());
    ASSERT_TRUE(ps.Execute());
    EXPECT_EQ("ababa constant longer than fifteen", out);
    kept.push_back(ps.GetVariable("Kept"));
  }
  ps.Script = "Write('other';";  // a failed compile empties the program
  EXPECT_FALSE(ps.Compile());
  for (const Value& v : kept) EXPECT_EQ("a constant longer than fifteen", v.AsString());
}

}  // namespace
}  // namespace kalvex::script
