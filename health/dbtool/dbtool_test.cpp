/*
 * Tests the attribute database tool at three levels. First, the shipped database, deciphered with
 * the service passphrase stated here, must hold the source text in Windows-1252 and a consistent
 * set of attributes, translations and drive defaults. Second, BuildAttributeDatabase,
 * WithAnsiDeclaration and CheckedUtf8ToAnsi are checked on small inputs, including a parameterised
 * list of texts that must be refused with a given message. Third, RunDbTool is run against files
 * in a per-test temporary folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "health/dbtool/ansi_text.h"
#include "health/dbtool/database_build.h"
#include "health/dbtool/tool_main.h"
#include "health/dbtool/xml_declaration.h"
#include "platform/base/errors.h"
#include "platform/system/dec_cipher.h"
#include "platform/text/format.h"
#include "platform/text/text_convert.h"

namespace kalvex {
namespace {

using ::testing::HasSubstr;

// The service deciphers the shipped database with its passphrase; stated here on its own
// so that a changed tool key cannot go unnoticed.
constexpr char kServicePassphrase[] = "Wm4$Rk9!Hv2@Lp7&Qz5*Bn3%Xt8#Jc6^";

// A missing file yields an empty string rather than an error, which the ASSERT_FALSE on the
// enciphered file catches.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string SourceXml() {
  return ReadFile(std::string(KALVEX_SOURCE_DIR) + "/data/smartattributes.xml");
}

// What the service sees: the built file deciphered, as UTF-8.
std::string ShippedText() {
  // The built file's path comes from the KALVEX_ATTRIBUTE_DATABASE macro; a wrong key shows up as
  // text that does not parse or compare.
  return AnsiToUtf8(DecDecipher(kServicePassphrase, ReadFile(KALVEX_ATTRIBUTE_DATABASE)));
}

class ShippedDatabase : public ::testing::Test {
 protected:
  // Every fixture test starts from the parsed shipped text, and a parse failure stops the test
  // before root_ is used.
  void SetUp() override {
    const std::string text = ShippedText();
    ASSERT_TRUE(
        doc_.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
    root_ = doc_.document_element();
  }

  std::map<int, std::string> AttributeNames() const {
    std::map<int, std::string> names;
    // Maps each id to its name from the attributes list. emplace reports false for a repeated id,
    // which fails the test; an id that is not a number reads as 0 and is then caught by the 1..255
    // range check.
    for (const pugi::xml_node& a : root_.child("attributes").children("attribute")) {
      EXPECT_TRUE(names.emplace(a.attribute("id").as_int(), a.attribute("name").value()).second)
          << "duplicate id " << a.attribute("id").value();
    }
    return names;
  }

  pugi::xml_document doc_;
  pugi::xml_node root_;
};

TEST(AttributeDatabaseFile, DeciphersToTheSourceInWindows1252) {
  const std::string enciphered = ReadFile(KALVEX_ATTRIBUTE_DATABASE);
  ASSERT_FALSE(enciphered.empty());
  EXPECT_EQ(enciphered.find("<?xml"), std::string::npos);

  const std::string plain = DecDecipher(kServicePassphrase, enciphered);
  EXPECT_NE(plain.find("Betriebsstunden"), std::string::npos);
  EXPECT_NE(plain.find("Z\xE4hler"), std::string::npos) << "umlauts must be single 1252 bytes";

  // The expected text is the source with only its declaration's encoding changed. The UTF-8
  // declaration must lie before the first newline, and the comparison holds only for a source
  // without a byte-order mark, since the build drops one.
  std::string expected = SourceXml();
  const std::string utf8Declaration = "encoding=\"UTF-8\"";
  const std::size_t at = expected.find(utf8Declaration);
  ASSERT_LT(at, expected.find('\n'));
  expected.replace(at, utf8Declaration.size(), "encoding=\"windows-1252\"");
  EXPECT_EQ(AnsiToUtf8(plain), expected);
}

TEST_F(ShippedDatabase, NamesAtLeastSeventyAttributes) {
  const std::map<int, std::string> names = AttributeNames();
  EXPECT_GE(names.size(), 70u);
  for (const auto& [id, name] : names) {
    EXPECT_TRUE(id >= 1 && id <= 255) << id;
    EXPECT_FALSE(name.empty()) << id;
  }
}

TEST_F(ShippedDatabase, CommonAttributesCarryTheirUsualNames) {
  const std::map<int, std::string> expected = {{1, "Raw Read Error Rate"},
                                               {3, "Spin-Up Time"},
                                               {4, "Start/Stop Count"},
                                               {5, "Reallocated Sectors Count"},
                                               {7, "Seek Error Rate"},
                                               {9, "Power-On Hours"},
                                               {10, "Spin Retry Count"},
                                               {12, "Power Cycle Count"},
                                               {187, "Reported Uncorrectable Errors"},
                                               {194, "Temperature"},
                                               {197, "Current Pending Sector Count"},
                                               {199, "UltraDMA CRC Error Count"},
                                               {241, "Total LBAs Written"}};
  const std::map<int, std::string> names = AttributeNames();
  for (const auto& [id, name] : expected)
    EXPECT_EQ(names.count(id) ? names.at(id) : "", name) << id;
}

TEST_F(ShippedDatabase, EveryAttributeIsExplainedInEnglishAndGerman) {
  const std::map<int, std::string> names = AttributeNames();
  // Each language must explain every attribute exactly once: ids are unique and known, and their
  // count equals the number of attributes.
  for (const char* language : {"EN", "DE"}) {
    std::set<int> explained;
    for (const pugi::xml_node& e : root_.child("languages").child(language).children("entry")) {
      const int id = e.attribute("id").as_int();
      EXPECT_TRUE(explained.insert(id).second) << language << " duplicate " << id;
      EXPECT_TRUE(names.count(id)) << language << " entry without attribute " << id;
      EXPECT_STRNE(e.attribute("name").value(), "") << language << " " << id;
      const std::string description = e.child("description").text().get();
      ASSERT_FALSE(description.empty()) << language << " " << id;
      // A description containing "%d" must show the formatted value; for example, "%d Stunden"
      // becomes "987654 Stunden".
      if (description.find("%d") != std::string::npos) {
        EXPECT_THAT(Format(description, {int64_t{987654}}), HasSubstr("987654"))
            << language << " " << id;
      }
    }
    EXPECT_EQ(explained.size(), names.size()) << language;
  }
}

TEST_F(ShippedDatabase, DriveEntriesGiveNormalMaximaOfNamedAttributes) {
  const std::map<int, std::string> names = AttributeNames();
  int drives = 0;
  for (const pugi::xml_node& maker : root_.child("drivedatabase").children("manufacturer")) {
    EXPECT_STRNE(maker.attribute("name").value(), "");
    for (const pugi::xml_node& drive : maker.children("drive")) {
      ++drives;
      const std::string model = drive.attribute("model").value();
      EXPECT_FALSE(model.empty());
      EXPECT_STRNE(drive.attribute("firmware").value(), "") << model;
      // The default attribute is a run of id=maximum; pairs such as "1=100;3=100;", and each
      // maximum must be 100, 200 or 253.
      std::istringstream pairs(drive.attribute("default").value());
      int id = 0, maximum = 0;
      char equals = 0, semicolon = 0;
      int listed = 0;
      // Extraction skips blanks. A token that does not fit the pattern ends the loop with the
      // stream not at its end, which the eof check below reports.
      while (pairs >> id >> equals >> maximum >> semicolon) {
        ++listed;
        EXPECT_EQ(equals, '=') << model;
        EXPECT_EQ(semicolon, ';') << model;
        EXPECT_TRUE(names.count(id)) << model << " lists unnamed attribute " << id;
        EXPECT_TRUE(maximum == 100 || maximum == 200 || maximum == 253) << model << " " << id;
      }
      EXPECT_TRUE(pairs.eof()) << model << ": default list does not parse";
      EXPECT_GE(listed, 10) << model;
    }
  }
  EXPECT_GE(drives, 6);
}

TEST(BuildAttributeDatabase, EnciphersTheWindows1252TextUnderItsDeclaration) {
  // Literals are split where an escape is followed by a hex-digit letter, because "\x9Fe" would
  // otherwise be read as one escape. The leading byte-order mark must be gone from the result.
  const std::string source =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<db><e n=\"Gr\xC3\xB6\xC3\x9F"
      "e \xE2\x82\xAC\">%d Stunden</e></db>\n";
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
      "<db><e n=\"Gr\xF6\xDF"
      "e \x80\">%d Stunden</e></db>\n";
  const std::string enciphered = BuildAttributeDatabase(source, kServicePassphrase);
  // Equal sizes show that the cipher keeps the length of the Windows-1252 text, in which each
  // multi-byte UTF-8 character has become one byte.
  EXPECT_EQ(enciphered.size(), expected.size());
  EXPECT_EQ(DecDecipher(kServicePassphrase, enciphered), expected);
  EXPECT_NE(DecDecipher("another key", enciphered), expected);
}

struct BadDatabase {
  const char* name;
  const char* xml;
  const char* message;
};

// Lets googletest print a case by its name rather than its bytes.
void PrintTo(const BadDatabase& c, std::ostream* os) { *os << c.name; }

class BuildAttributeDatabaseRefuses : public ::testing::TestWithParam<BadDatabase> {};

// Only Exception is caught; any other exception escapes and googletest reports it as a failure.
TEST_P(BuildAttributeDatabaseRefuses, WithAClearMessage) {
  try {
    BuildAttributeDatabase(GetParam().xml, kServicePassphrase);
    FAIL() << "accepted";
  } catch (const Exception& e) {
    EXPECT_THAT(e.Message(), HasSubstr(GetParam().message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildAttributeDatabaseRefuses,
    ::testing::Values(
        BadDatabase{"Empty", "", "XML is not well-formed"},
        BadDatabase{"UnclosedElement", "<a>\n<b>\n</a>", "XML is not well-formed"},
        BadDatabase{"BadAttribute", "<a>\n  <b id=1/>\n</a>", "line 2, column 9"},
        BadDatabase{"GreekLetter", "<a>\n<b>\xCE\xA9</b></a>",
                    "character U+03A9 at line 2, column 4"},
        BadDatabase{"Emoji", "<a>\xF0\x9F\x98\x80</a>", "U+1F600"},
        BadDatabase{"Latin1Byte", "<a>Gr\xF6</a>", "invalid UTF-8 at line 1, column 6"},
        BadDatabase{"TextPlaceholder",
                    "<d><languages><DE><entry id=\"5\"><description>%s Sektoren</description>"
                    "</entry></DE></languages></d>",
                    "description of entry 5 in DE cannot take the raw value"},
        BadDatabase{"BarePercent",
                    "<d><EN><entry id=\"9\"><description>50% worn</description></entry></EN></d>",
                    "description of entry 9 in EN"},
        BadDatabase{"TwoPlaceholders",
                    "<d><EN><entry id=\"1\"><description>%d of %d</description></entry></EN></d>",
                    "description of entry 1 in EN"},
        BadDatabase{"UpperCaseElement",
                    "<d><EN><entry id=\"2\"><DESCRIPTION>%f</DESCRIPTION></entry></EN></d>",
                    "description of entry 2 in EN"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildAttributeDatabase, AcceptsTheDescriptionsTheServiceCanFormat) {
  // Plain text, a single "%d", a literal "%%" and a width such as "%5d" can all be formatted with
  // one integer.
  for (const char* description : {"no raw value", "%d hours", "%d sectors, 100%% sure", "%5d"}) {
    const std::string xml = std::string("<d><EN><entry id=\"1\"><description>") + description +
                            "</description></entry></EN></d>";
    EXPECT_NO_THROW(BuildAttributeDatabase(xml, kServicePassphrase)) << description;
  }
}

TEST(WithAnsiDeclaration, NamesWindows1252) {
  // Cases cover double and single quotes, blanks around "=", an encoding attribute outside the
  // declaration that must stay untouched, insertion before standalone, and two inputs without a
  // declaration, one of them starting with "<?xml-stylesheet".
  const std::pair<const char*, const char*> cases[] = {
      {R"(<?xml version="1.0" encoding="UTF-8"?><a/>)",
       R"(<?xml version="1.0" encoding="windows-1252"?><a/>)"},
      {R"(<?xml version='1.0' encoding = 'utf-8'?><a/>)",
       R"(<?xml version='1.0' encoding = 'windows-1252'?><a/>)"},
      {R"(<?xml version="1.0"?><a encoding="x"/>)",
       R"(<?xml version="1.0" encoding="windows-1252"?><a encoding="x"/>)"},
      {R"(<?xml version="1.0" standalone="yes"?><a/>)",
       R"(<?xml version="1.0" encoding="windows-1252" standalone="yes"?><a/>)"},
      {"<a/>", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a/>"},
      {R"(<?xml-stylesheet href="s"?><a/>)",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<?xml-stylesheet href=\"s\"?><a/>"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(WithAnsiDeclaration(input), expected) << input;
}

TEST(CheckedUtf8ToAnsi, KeepsEveryCharacterOfTheCodePage) {
  // A literal "?" must pass, so only a real loss in conversion counts as unrepresentable, not a
  // question mark in the source.
  EXPECT_EQ(CheckedUtf8ToAnsi("\xE2\x82\xAC \xC3\xBC \xC2\xB0"
                              "C \xE2\x80\x9E"
                              "a?"),
            "\x80 \xFC \xB0"
            "C \x84"
            "a?");
}

class DbToolCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder named after it, cleared before and after, so leftovers of one
    // run cannot affect another.
    dir_ =
        std::filesystem::path(::testing::TempDir()) /
        ("dbtool_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  int Run(const std::vector<std::string>& args) {
    // argv[0] is the program name, so the two paths land at argv[1] and argv[2]. The pointers stay
    // valid while args lives.
    std::vector<const char*> argv = {"kalvex_dbtool"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return RunDbTool(static_cast<int>(argv.size()), argv.data(), err_);
  }

  std::filesystem::path dir_;
  std::ostringstream err_;
};

TEST_F(DbToolCommandLine, WritesTheEncipheredDatabase) {
  const std::string in = (dir_ / "in.xml").string(), out = (dir_ / "out.dat").string();
  WriteFile(in, "<d>\xC3\xA4</d>");
  ASSERT_EQ(Run({in, out}), 0) << err_.str();
  EXPECT_EQ(DecDecipher(kServicePassphrase, ReadFile(out)),
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<d>\xE4</d>");
  // The temporary file written beside the output must have been renamed away.
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

TEST_F(DbToolCommandLine, FailsWithoutLeavingAnOutput) {
  const std::string good = (dir_ / "good.xml").string(), bad = (dir_ / "bad.xml").string();
  const std::string missing = (dir_ / "missing.xml").string(), out = (dir_ / "out.dat").string();
  WriteFile(good, "<d/>");
  WriteFile(bad, "<d>");
  // The cases are too few and too many arguments, a missing input, a folder as input, malformed
  // XML (whose message is prefixed with the input path), and an output inside a folder that does
  // not exist.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{good}, "usage: kalvex_dbtool <input.xml> <output.dat>"},
      {{good, out, out}, "usage:"},
      {{missing, out}, "cannot read " + missing + ": No such file or directory"},
      {{dir_.string(), out}, "cannot read " + dir_.string()},
      {{bad, out}, bad + ": XML is not well-formed"},
      {{good, (dir_ / "no" / "out.dat").string()},
       "cannot write " + (dir_ / "no" / "out.dat").string()},
  };
  for (const auto& c : cases) {
    err_.str("");
    EXPECT_EQ(Run(c.args), 1) << c.message;
    EXPECT_THAT(err_.str(), HasSubstr(c.message));
    // No case may leave the output file behind, including the write failure.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
}

}  // namespace
}  // namespace kalvex
