/*
 * Checks the template text helpers. ConvertTemplateToScript turns a page with <? ?> code islands
 * into script. EscapeDiagnostics and the streaming DiagnosticsEscaper turn message text into HTML.
 * ReadTemplateFile reads a file into UTF-8 text with CR LF line breaks. The conversion cases run
 * as one parameterized suite, each named by its name field, and the reading cases first write
 * their bytes to a temporary file.
 */
#include "webui/template_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "platform/base/errors.h"

using namespace std::string_literals;

namespace kalvex {
namespace {

struct ConvertCase {
  const char* name;
  std::string input;
  std::string script;
};

class ConvertTemplate : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTemplate, GivesScript) {
  EXPECT_EQ(GetParam().script, ConvertTemplateToScript(GetParam().input));
}

// Text between a closing marker and the next opening one becomes write('...') preceded by CR LF.
// Each control character closes the literal, is written as #code and reopens it, hence the empty
// '' pieces in ''#13''#10'<b>'. A ?> with no later <? stays in the script as written, and an
// opening marker without a closing one runs to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertTemplate,
    ::testing::Values(
        ConvertCase{"IslandsBetweenScript", "<?x:=1;?>A<?y:=2;?>", "x:=1;\r\nwrite('A');y:=2;"},
        ConvertCase{"LineBreakIslandWithTag", "<?a;?>\r\n<b>\r\n<?b;?>",
                    "a;\r\nwrite(''#13''#10'<b>'#13''#10'');b;"},
        ConvertCase{"NoMarkersTakenWholeUntrimmed", "  x := 1;\r\n", "  x := 1;\r\n"},
        ConvertCase{"TextOutsideOuterMarkersDropped", "head<? a; ?>tail", "a;"},
        ConvertCase{"EmptyIslandInsertsNothing", "<?a;?><?b;?>", "a;b;"},
        ConvertCase{"QuoteDoubled", "<?a;?>it's<?b;?>", "a;\r\nwrite('it''s');b;"},
        ConvertCase{"OnlyLineBreak", "<?a;?>\r\n<?b;?>", "a;\r\nwrite(''#13''#10'');b;"},
        ConvertCase{"TabEscaped", "<?a;?>\t<?b;?>", "a;\r\nwrite(''#9'');b;"},
        ConvertCase{"TrimmedAfterCutting", "<?\r\n  a;\r\n?>", "a;"},
        ConvertCase{"OpeningWithoutClosing", "<?a; b;", "a; b;"},
        ConvertCase{"ClosingWithoutOpeningAfter", "<?a;?>x?>", "a;?>x"}),
    [](const auto& info) { return std::string(info.param.name); });

// & is escaped along with < and >, so an existing &lt; becomes &amp;lt;. Only a CR LF pair becomes
// <br/>; a lone CR or LF stays, and a tab is wrapped in <pre>.
TEST(EscapeDiagnostics, EscapesInOrder) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a<b", "a&lt;b"},      {"a&lt;", "a&amp;lt;"},      {"x\r\ny", "x<br/>y"},
      {"x\ry\nz", "x\ry\nz"}, {"a\tb", "a<pre>\t</pre>b"}, {"<>&", "&lt;&gt;&amp;"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, EscapeDiagnostics(c.in)) << c.in;
}

// Given in pieces, the text escapes as it would joined, also where a CR LF pair or a
// character to escape sits at the border of two pieces.
TEST(EscapeDiagnostics, PiecesEscapeAsTheJoinedText) {
  const std::vector<std::vector<std::string>> pieces = {{"x\r", "\ny"},     {"a\r", "b\n"},
                                                        {"\r", "\r", "\n"}, {"<", "&", ">"},
                                                        {"a\t", "\r"},      {"", "x\r"}};
  for (const auto& parts : pieces) {
    // A fresh escaper is used per case, so that Take returns only that case's pieces.
    DiagnosticsEscaper escaper;
    std::string joined;
    for (const std::string& part : parts) {
      escaper.Append(part);
      joined += part;
    }
    EXPECT_EQ(EscapeDiagnostics(joined), escaper.Take()) << joined;
  }
}

class ReadTemplate : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    // The name joins the run's random seed and the test name. Each case within one test overwrites
    // the same file, and TearDown removes it.
    path_ = std::filesystem::temp_directory_path() /
            ("kalvex_tpl_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ofstream(path_, std::ios::binary) << bytes;
    return path_.string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_;
};

// Besides the marks, the last cases show every line break form turned into CR LF, a final CR LF
// added when it is missing, and an empty file read as empty text.
TEST_F(ReadTemplate, DecodesByByteOrderMarkOrWindows1252) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xC3\xBC\xC3\x9F"
       "e\r\n"},
      {"\xEF\xBB\xBF"
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b\r\n"},
      {"\xFF\xFEG\0\xFC\0"s, "G\xC3\xBC\r\n"},
      {"\xFE\xFF\0G\0\xFC"s, "G\xC3\xBC\r\n"},
      {"Gr\xFC\xDF"
       "e\x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e\xE2\x82\xAC\r\n"},
      {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
      {"a\r\n", "a\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, ReadTemplateFile(Write(c.bytes)));
}

TEST_F(ReadTemplate, MissingFileRaises) {
  EXPECT_THROW(ReadTemplateFile("/nonexistent/kalvex/status.tpl"), Exception);
}

TEST_F(ReadTemplate, FolderRaises) {
  EXPECT_THROW(ReadTemplateFile(std::filesystem::temp_directory_path().string()), Exception);
}

}  // namespace
}  // namespace kalvex
