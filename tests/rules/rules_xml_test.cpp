/*
 * Checks how TActionRules is written to and read from XML text and files. SaveToXMLString produces
 * a fixed text form with CRLF line ends, named entities and hex references for characters beyond
 * ASCII. LoadFromXMLString rebuilds the set with lenient attribute reading, and it empties the set
 * when the root is wrong or the text does not parse. SaveToFile prefixes a UTF-8 byte order mark
 * and replaces the file with one readable only by its owner. LoadFromFile returns any problem as
 * text and leaves the set untouched when the file cannot be read or parsed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/errors.h"
#include "rules/action_rules.h"
#include "tests/temp_folder.h"

namespace kalvex {
namespace {

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the bytes unchanged, replacing any earlier content.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using test::TempFolder;

TEST(RulesXml, NewRuleIsWrittenInTheExactTextForm) {
  TActionRules rules;
  rules.Add(std::make_unique<TActionRule>());
  // Active is written as "-1" for true and "0" for false. The new rule's defaults 3 and 7 appear,
  // all six actions follow in kind order, and every line ends with CRLF.
  EXPECT_EQ(rules.SaveToXMLString(),
            "<RizodUzuroriRules>\r\n"
            "  <rule active=\"-1\" name=\"\" thresholds=\"3\" categories=\"7\" devices=\"\">\r\n"
            "    <action type=\"1\" active=\"0\" param=\"\"/>\r\n"
            "    <action type=\"2\" active=\"0\" param=\"\"/>\r\n"
            "    <action type=\"4\" active=\"0\" param=\"\"/>\r\n"
            "    <action type=\"8\" active=\"0\" param=\"\"/>\r\n"
            "    <action type=\"16\" active=\"0\" param=\"\"/>\r\n"
            "    <action type=\"32\" active=\"0\" param=\"\"/>\r\n"
            "  </rule>\r\n"
            "</RizodUzuroriRules>\r\n");
}

TEST(RulesXml, EmptySetIsTheRootInShortFormAndLoadsEmpty) {
  TActionRules rules;
  // With no rules the root is one self-closing element. Loading that text replaces the rule added
  // before, leaving an empty set.
  EXPECT_EQ(rules.SaveToXMLString(), "<RizodUzuroriRules/>\r\n");
  rules.Add(std::make_unique<TActionRule>());
  EXPECT_TRUE(rules.LoadFromXMLString("<RizodUzuroriRules/>\r\n"));
  EXPECT_EQ(rules.Count(), 0);
}

TEST(RulesXml, ValuesAreEscapedWithEntitiesAndHexReferences) {
  TActionRules rules;
  TActionRule* rule = rules.Add(std::make_unique<TActionRule>());
  // Tab, CR and LF are written as they are, while &, <, >, " and ' become named entities.
  rule->SetName("a&b<c>d\"e'f\tg\r\nh");
  rule->SetActive(false);
  rule->SetThresholds(1);
  rule->SetCategories(4);
  // Devices are joined with commas, and an entry holding a space is wrapped in escaped double
  // quotes, as "Samsung SSD_2" shows.
  rule->SetDevices({"WDC_1", "Samsung SSD_2"});
  rule->GetAction(0)->SetParam("Grüße €😀");
  rule->GetAction(0)->SetActive(true);
  const std::string xml = rules.SaveToXMLString();
  EXPECT_NE(xml.find("<rule active=\"0\" name=\"a&amp;b&lt;c&gt;d&quot;e&apos;f\tg\r\nh\" "
                     "thresholds=\"1\" categories=\"4\" devices=\"WDC_1,&quot;Samsung "
                     "SSD_2&quot;\">\r\n"),
            std::string::npos)
      << xml;
  // Characters beyond ASCII become hex references to their code points: ü is FC and € is 20AC. The
  // emoji, outside the basic plane, is a single reference to 1F600 rather than two surrogate
  // references.
  EXPECT_NE(
      xml.find("<action type=\"1\" active=\"-1\" param=\"Gr&#xFC;&#xDF;e &#x20AC;&#x1F600;\"/>"),
      std::string::npos)
      << xml;
}

TEST(RulesXml, RoundTripKeepsEveryStoredValue) {
  TActionRules rules;
  TActionRule* rule = rules.Add(std::make_unique<TActionRule>());
  rule->SetName("Message");
  rule->SetThresholds(2);
  rule->SetCategories(5);
  // The list holds an empty entry, one with double quotes and one with a comma, and all of them
  // must come back as separate entries after reading.
  rule->SetDevices({"Model A_S1", "", "B\"x\"_2", "C,D_3"});
  const std::string param = "Line one\r\nA & B < C > D \"quoted\" 'single'\r\nÄÖÜ äöü ß € 😀\tend";
  rule->GetActionByType(sa_launchprogram)->SetParam(param);
  rule->GetActionByType(sa_launchprogram)->SetActive(true);
  rules.Add(std::make_unique<TActionRule>())->SetActive(false);

  TActionRules loaded;
  ASSERT_TRUE(loaded.LoadFromXMLString(rules.SaveToXMLString()));
  ASSERT_EQ(loaded.Count(), 2);
  const TActionRule* r = loaded.Get(0);
  EXPECT_EQ(r->Name(), "Message");
  EXPECT_TRUE(r->Active());
  EXPECT_EQ(r->Thresholds(), 2);
  EXPECT_EQ(r->Categories(), 5);
  EXPECT_EQ(r->Devices(), (std::vector<std::string>{"Model A_S1", "", "B\"x\"_2", "C,D_3"}));
  EXPECT_EQ(r->GetActionByType(sa_launchprogram)->Param(), param);
  EXPECT_TRUE(r->GetActionByType(sa_launchprogram)->Active());
  EXPECT_FALSE(r->GetActionByType(sa_showwarning)->Active());
  EXPECT_FALSE(loaded.Get(1)->Active());
  // Saving the loaded set gives the same text, so a load-and-save cycle changes nothing.
  EXPECT_EQ(loaded.SaveToXMLString(), rules.SaveToXMLString());
}

TEST(RulesXml, RuleWithoutAttributesTakesTheReadingDefaults) {
  TActionRules rules;
  ASSERT_TRUE(rules.LoadFromXMLString("<RizodUzuroriRules><rule/></RizodUzuroriRules>"));
  ASSERT_EQ(rules.Count(), 1);
  const TActionRule* r = rules.Get(0);
  EXPECT_TRUE(r->Active());
  EXPECT_EQ(r->Name(), "");
  // Missing thresholds and categories read as -1, unlike the 3 and 7 of a new rule, while a
  // missing active flag reads as true.
  EXPECT_EQ(r->Thresholds(), -1);
  EXPECT_EQ(r->Categories(), -1);
  EXPECT_TRUE(r->Devices().empty());
  ASSERT_EQ(r->ActionCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(r->GetAction(i)->Active()) << i;
}

TEST(RulesXml, BooleanAndIntegerAttributesFollowTheReadingRules) {
  struct Case {
    const char* attribute;  // inserted into the rule element
    bool active;
    int thresholds;
  };
  // For active, a missing or empty value and any number other than zero (including 2 and 0.5) read
  // as true, as does "TRUE". "0", "false" and other text such as "yes" or "NaN" read as false.
  // Attribute names match in any case. Thresholds falls back to -1 for empty or non-numeric text.
  const Case cases[] = {
      {"", true, -1},
      {"active=\"\"", true, -1},
      {"active=\"yes\"", false, -1},
      {"active=\"2\"", true, -1},
      {"active=\"-1\"", true, -1},
      {"active=\"0\"", false, -1},
      {"active=\"TRUE\"", true, -1},
      {"active=\"false\"", false, -1},
      {"active=\"NaN\"", false, -1},
      {"active=\"0.5\"", true, -1},
      {"ACTIVE=\"0\" Thresholds=\"2\"", false, 2},
      {"thresholds=\"abc\"", true, -1},
      {"thresholds=\"\"", true, -1},
      {"thresholds=\"12\"", true, 12},
  };
  for (const Case& c : cases) {
    TActionRules rules;
    ASSERT_TRUE(rules.LoadFromXMLString(std::string("<RizodUzuroriRules><rule ") + c.attribute +
                                        "/></RizodUzuroriRules>"));
    ASSERT_EQ(rules.Count(), 1) << c.attribute;
    EXPECT_EQ(rules.Get(0)->Active(), c.active) << c.attribute;
    EXPECT_EQ(rules.Get(0)->Thresholds(), c.thresholds) << c.attribute;
  }
}

TEST(RulesXml, ActionElementsUpdateOnlyTheFirstActionOfTheirKind) {
  TActionRules rules;
  // A type that is not one of the six, or no type at all, is ignored. A repeated type overwrites
  // the earlier element, so "second" wins. An element with only a type turns its action active
  // with an empty parameter. Attribute names match in any case, but the element name must be
  // exactly "action".
  ASSERT_TRUE(
      rules.LoadFromXMLString("<RizodUzuroriRules><rule>"
                              "<action type=\"3\" active=\"-1\" param=\"x\"/>"
                              "<action active=\"-1\" param=\"y\"/>"
                              "<action type=\"16\" active=\"-1\" param=\"first\"/>"
                              "<action TYPE=\"16\" Active=\"0\" PARAM=\"second\"/>"
                              "<action type=\"8\"/>"
                              "<Action type=\"1\" active=\"-1\" param=\"wrong case\"/>"
                              "</rule></RizodUzuroriRules>"));
  const TActionRule* r = rules.Get(0);
  ASSERT_EQ(r->ActionCount(), 6);
  EXPECT_FALSE(r->GetActionByType(sa_sendemail)->Active());
  EXPECT_EQ(r->GetActionByType(sa_sendemail)->Param(), "second");
  EXPECT_TRUE(r->GetActionByType(sa_launchprogram)->Active());
  EXPECT_EQ(r->GetActionByType(sa_launchprogram)->Param(), "");
  EXPECT_FALSE(r->GetActionByType(sa_showwarning)->Active());
  EXPECT_EQ(r->GetActionByType(sa_showwarning)->Param(), "");
  // Names are never read from the XML; each action keeps the default name for its kind.
  for (int i = 0; i < r->ActionCount(); ++i)
    EXPECT_EQ(r->GetAction(i)->Name(), DefaultActionName(r->GetAction(i)->ActionType()));
}

TEST(RulesXml, UnknownElementsAreSkippedWithTheirContent) {
  TActionRules rules;
  // Only elements named exactly "rule", directly under the root, are read. One nested inside
  // another element, or spelled "Rule", is skipped, and an action wrapped inside another element
  // within a rule is ignored.
  ASSERT_TRUE(rules.LoadFromXMLString(
      "<RizodUzuroriRules><other><rule name=\"nested\"/></other>"
      "<Rule name=\"case\"/><rule name=\"kept\"><x><action type=\"1\"/></x></rule>"
      "</RizodUzuroriRules>"));
  ASSERT_EQ(rules.Count(), 1);
  EXPECT_EQ(rules.Get(0)->Name(), "kept");
  EXPECT_FALSE(rules.Get(0)->GetActionByType(sa_showwarning)->Active());
}

TEST(RulesXml, ForeignOrBrokenTextEmptiesTheSetAndFails) {
  // The root name must match exactly, letter case included. Each failure here (wrong root, missing
  // end tag, empty text or text that is not XML) leaves the set empty, not as it was.
  const char* texts[] = {"<rizoduzurorirules/>", "<Other><rule/></Other>",
                         "<RizodUzuroriRules><rule>", "", "not xml"};
  for (const char* text : texts) {
    TActionRules rules;
    rules.Add(std::make_unique<TActionRule>());
    EXPECT_FALSE(rules.LoadFromXMLString(text)) << text;
    EXPECT_EQ(rules.Count(), 0) << text;
  }
}

TEST(RulesXml, RefusedTextSaysWhy) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"<Other/>", "The rules XML has the root element \"Other\", not \"RizodUzuroriRules\""},
      {"<RizodUzuroriRules><rule>", "The rules XML does not parse: Start-end tags mismatch"},
      {"", "The rules XML does not parse: No document element found"},
      {"<RizodUzuroriRules/>", ""},
  };
  for (const auto& c : cases) {
    TActionRules rules;
    std::string reason = "unset";
    // Success is expected exactly when the case lists no reason. The reason is compared only up to
    // the length of the expected text, so a parser message may continue after it.
    EXPECT_EQ(rules.LoadFromXMLString(c.text, &reason), *c.reason == '\0') << c.text;
    EXPECT_EQ(reason.substr(0, std::string(c.reason).size()), c.reason) << c.text;
  }
}

TEST(RulesXml, LoadedRulesReceiveTheSetsPassphrase) {
  TActionRules rules;
  // The passphrase is set before loading, and the rules the load creates still receive it, down to
  // their actions.
  rules.SetRegistryPSW("secret");
  ASSERT_TRUE(rules.LoadFromXMLString("<RizodUzuroriRules><rule/><rule/></RizodUzuroriRules>"));
  for (int i = 0; i < rules.Count(); ++i) {
    EXPECT_EQ(rules.Get(i)->RegistryPSW(), "secret");
    EXPECT_EQ(rules.Get(i)->GetActionByType(sa_sendemail)->RegistryPSW(), "secret");
  }
}

TEST(RulesFile, SavedFileStartsWithByteOrderMarkAndHoldsNoDeclaration) {
  TempFolder dir;
  TActionRules rules;
  rules.Add(std::make_unique<TActionRule>())->SetName("Grüße");
  rules.SaveToFile(dir / "rules.xml");
  const std::string bytes = ReadBytes(dir / "rules.xml");
  // The file holds the UTF-8 byte order mark EF BB BF followed by exactly the XML text, with no
  // XML declaration.
  EXPECT_EQ(bytes, "\xEF\xBB\xBF" + rules.SaveToXMLString());
  EXPECT_EQ(bytes.find("<?xml"), std::string::npos);
}

TEST(RulesFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  TempFolder dir;
  // The old 5000 bytes are longer than the new content, so any leftover tail would show. The
  // folder must afterwards hold only rules.xml, with no temporary file left from saving.
  WriteBytes(dir / "rules.xml", std::string(5000, 'x'));
  TActionRules rules;
  rules.SaveToFile(dir / "rules.xml");
  EXPECT_EQ(ReadBytes(dir / "rules.xml"), "\xEF\xBB\xBF<RizodUzuroriRules/>\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(RulesFile, SaveIntoAMissingFolderRaises) {
  TempFolder dir;
  TActionRules rules;
  // A missing folder makes SaveToFile raise Exception rather than return a status.
  EXPECT_THROW(rules.SaveToFile(dir / "missing/rules.xml"), Exception);
}

TEST(RulesFile, LoadRoundTripsThroughTheFile) {
  TempFolder dir;
  TActionRules rules;
  TActionRule* rule = rules.Add(std::make_unique<TActionRule>());
  rule->SetName("App");
  rule->GetActionByType(sa_launchprogram)->SetParam("a\r\nb & ä");
  rules.SaveToFile(dir / "rules.xml");
  TActionRules loaded;
  loaded.LoadFromFile(dir / "rules.xml");
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.Get(0)->GetActionByType(sa_launchprogram)->Param(), "a\r\nb & ä");
}

TEST(RulesFile, LoadTakesTheEncodingFromMarkOrDeclaration) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The bytes FC and DF are ü and ß in these single-byte encodings, so the name reads as "Grüße"
  // only when the declared encoding is honored.
  const std::string body =
      "<RizodUzuroriRules><rule name=\"Gr\xFC\xDF"
      "e\"/></RizodUzuroriRules>";
  // The UTF-16 case is built by hand: FF FE marks little-endian, then each code unit is pushed low
  // byte first.
  std::string utf16 = "\xFF\xFE";
  for (char16_t u :
       std::u16string(u"<RizodUzuroriRules><rule name=\"Grüße\"/></RizodUzuroriRules>")) {
    utf16.push_back(static_cast<char>(u & 0xFF));
    utf16.push_back(static_cast<char>(u >> 8));
  }
  const Case cases[] = {
      {"utf8 mark", "\xEF\xBB\xBF<RizodUzuroriRules><rule name=\"Grüße\"/></RizodUzuroriRules>"},
      {"no mark", "<RizodUzuroriRules><rule name=\"Grüße\"/></RizodUzuroriRules>"},
      {"utf16 mark", utf16},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body},
      {"iso-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n" + body},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    WriteBytes(dir / "rules.xml", c.bytes);
    TActionRules rules;
    rules.LoadFromFile(dir / "rules.xml");
    ASSERT_EQ(rules.Count(), 1) << c.name;
    // Every source, whatever its encoding, must yield the same UTF-8 name.
    EXPECT_EQ(rules.Get(0)->Name(), "Grüße") << c.name;
  }
}

TEST(RulesFile, UnreadableOrMalformedFileChangesNothingAndSaysWhy) {
  TempFolder dir;
  // With no mark to go by, this file is expected to fail parsing rather than be recognised as
  // UTF-16.
  std::string utf16;  // without its byte order mark
  for (char16_t u : std::u16string(u"<RizodUzuroriRules><rule/></RizodUzuroriRules>")) {
    utf16.push_back(static_cast<char>(u & 0xFF));
    utf16.push_back(static_cast<char>(u >> 8));
  }
  WriteBytes(dir / "broken.xml", "<RizodUzuroriRules><rule>");
  WriteBytes(dir / "empty.xml", "");
  WriteBytes(dir / "utf16.xml", utf16);
  WriteBytes(dir / "big5.xml", "<?xml version=\"1.0\" encoding=\"big5\"?><RizodUzuroriRules/>");
  // A folder carrying a file name exercises the "not a file" reason.
  std::filesystem::create_directory(dir / "folder.xml");
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"missing.xml", ""},
      {"broken.xml", "was not loaded. The rules XML does not parse: "},
      {"empty.xml", "was not loaded. The rules XML does not parse: No document element found"},
      {"utf16.xml", "was not loaded. The rules XML does not parse: "},
      {"big5.xml", "cannot be read: its encoding is not supported"},
      {"folder.xml", "cannot be read: it is not a file"},
  };
  // Each load starts from a set holding one rule named "kept", and every case, including a missing
  // file, must leave that rule in place.
  for (const auto& c : cases) {
    TActionRules rules;
    rules.Add(std::make_unique<TActionRule>())->SetName("kept");
    // LoadFromFile returns its reason as text: empty when nothing is to report, otherwise the
    // quoted path, a space and the case's text.
    const std::string reason = rules.LoadFromFile(dir / c.name);
    // A missing file is not reported at all; its reason is empty.
    if (*c.reason == '\0') {
      EXPECT_EQ(reason, "") << c.name;
    } else {
      EXPECT_EQ(reason.rfind("The rules file \"" + (dir / c.name).string() + "\" ", 0), 0u)
          << reason;
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    ASSERT_EQ(rules.Count(), 1) << c.name;
    EXPECT_EQ(rules.Get(0)->Name(), "kept") << c.name;
  }
  // Loading neither removes nor rewrites a malformed file.
  EXPECT_EQ(ReadBytes(dir / "broken.xml"), "<RizodUzuroriRules><rule>");  // left for its owner
}

TEST(RulesFile, OnlyItsOwnerMayReadTheFile) {
  TempFolder dir;
  const std::filesystem::path file = dir / "rules.xml";
  auto modeOf = [&] {
    struct stat info {};
    stat(file.c_str(), &info);
    return info.st_mode & 07777;
  };
  TActionRules rules;
  rules.SaveToFile(file);
  // A newly created file has mode 0600.
  EXPECT_EQ(modeOf(), 0600u);
  chmod(file.c_str(), 0644);
  // The file was widened to 0644 just before, so this save must narrow it back.
  rules.SaveToFile(file);  // a replaced file does not keep a wider mode
  EXPECT_EQ(modeOf(), 0600u);
  EXPECT_EQ(ReadBytes(dir / "rules.xml"), "\xEF\xBB\xBF<RizodUzuroriRules/>\r\n");
  // Loading also narrows a wider mode back to 0600, including the owner-execute bit of 0700.
  for (mode_t wide : {0644, 0666, 0640, 0700}) {
    chmod(file.c_str(), wide);
    EXPECT_EQ(rules.LoadFromFile(file), "");
    EXPECT_EQ(modeOf(), 0600u) << std::oct << wide;
  }
  struct stat info {};
  stat(file.c_str(), &info);
  // The saved file belongs to the effective user that saved it.
  EXPECT_EQ(info.st_uid, geteuid());
}

TEST(RulesFile, StaleTemporaryFilesAreRemoved) {
  TempFolder dir;
  const char* stale[] = {"rules.xml.saving-AbC123", "rules.xml.saving-zzzzzz"};
  // Only names of the form "rules.xml.saving-" plus six characters count as stale. A seventh
  // character, another base name, a missing "saving-" or a different separator keeps a file, and
  // the directory here is left in place.
  const char* kept[] = {"rules.xml",        "rules.xml.bak",           "rules.xml.backup",
                        "rules.xml.AbC123", "rules.xml.saving-AbC1234", "other.xml.saving-AbC123",
                        "rules.xmlXAbC123"};
  for (const char* name : stale) WriteBytes(dir / name, "<e-mail settings>");
  for (const char* name : kept) WriteBytes(dir / name, "kept");
  std::filesystem::create_directory(dir / "rules.xml.folder");
  // The static method takes the path of the rules file, not of its folder.
  TActionRules::RemoveStaleTempFiles((dir / "rules.xml").string());
  for (const char* name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "rules.xml.folder"));
}

TEST(RulesFile, ParsedFileWithForeignRootEmptiesTheSet) {
  TempFolder dir;
  WriteBytes(dir / "rules.xml", "<Other/>");
  TActionRules rules;
  rules.Add(std::make_unique<TActionRule>());
  // A file that parses but has a foreign root empties the set, as LoadFromXMLString does. A file
  // that does not parse leaves the set unchanged.
  rules.LoadFromFile(dir / "rules.xml");
  EXPECT_EQ(rules.Count(), 0);
}

}  // namespace
}  // namespace kalvex
