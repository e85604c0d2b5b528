/*
 * Tests how a settings object saves its published properties to a registry key as text and loads
 * them back. SetUp places the user and system hives in a fresh temporary folder for each test.
 * Settings builds a TStoreSettings aimed at one fixed key, and Store and Stored read and write
 * that key directly. A settings object is expected to end in Release, which saves when ForceSave
 * is on; FreeAndNil also ends in Release. Tests that don't want that final save turn ForceSave off
 * first.
 */
#include "settings/global_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/text/date_time.h"
#include "platform/text/format_settings.h"
#include "sample_classes.h"
#include "settings/published.h"

namespace kalvex {
namespace {

// Every test reads and writes values under this one key path, in whichever hive it uses.
constexpr const char* kKey = "Software\\Orvanta\\Test\\Keys\\";
// Exact message expected when an object built without the base construction is released with
// ForceSave on, or is deleted without Release; it is compared whole, byte for byte.
constexpr const char* kNotOverridden =
    "TGlobalSettings.Create wurde nicht \xC3\xBC"
    "berschrieben! ForceSave ist ggf. FALSE! Bitte "
    "in der abgeleiteten GlobalSettings-Klasse die Create funktion \xC3\xBC"
    "berschreiben und "
    "INHERITED aufrufen!";

// A settings class with one property of every stored kind and a few that are not stored.
class TStoreSettings : public TGlobalSettings {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }

  int32_t FCount = 10;
  int64_t FBig = 20;
  bool FEnabled = true;
  TMode FMode = mdSlow;
  std::string FTitle = "default";
  double FRatio = 0.5;
  char FLetter = 'd';
  uint32_t FLetters = 2;
  double FStamp = 0;
  double FDay = 0;
  double FClock = 0;
  Variant FExtra = Variant("extra");
  std::vector<int32_t> FNumbers{1, 2};
  TPart* FPart = nullptr;
  std::string FWideText = "wide";
  // Published read-only: the save writes "7", and the load never sets it.
  std::string GetVersion() const { return "7"; }

  // An accessor pair with effects outside the object, like an autostart entry.
  bool GetAutoStart() const {
    // The counters let tests see exactly how often load and save go through the accessors.
    ++auto_start_reads;
    return auto_start;
  }
  void SetAutoStart(bool value) {
    ++auto_start_writes;
    auto_start = value;
  }
  bool auto_start = false;
  mutable int auto_start_reads = 0;
  int auto_start_writes = 0;

  TStoreSettings() = default;

 protected:
  // Lets TUnbasedSettings leave out the base construction, which leaves ForceSave off.
  explicit TStoreSettings(SkipBaseCreate skip) : TGlobalSettings(skip) {}
};

TClass TStoreSettings::StaticClass() {
  // Declaration order here is not the order of load and save; the tests show they go by name.
  // Letter is declared before Extra, yet a failing Extra stops the save before Letter is written,
  // and AutoStart, declared last, is the first value a failing save reports.
  static const TClassInfo info(
      "TStoreSettings", TGlobalSettings::StaticClass(),
      {
          Published("Count", &TStoreSettings::FCount),
          Published("Big", &TStoreSettings::FBig),
          Published("Enabled", &TStoreSettings::FEnabled),
          Published("Mode", &TStoreSettings::FMode, &ModeTypeInfo()),
          Published("Title", &TStoreSettings::FTitle),
          Published("Ratio", &TStoreSettings::FRatio),
          Published("Letter", &TStoreSettings::FLetter),
          Published("Letters", &TStoreSettings::FLetters, &LettersTypeInfo()),
          Published("Stamp", &TStoreSettings::FStamp, &TypeInfoDateTime()),
          Published("Day", &TStoreSettings::FDay, &TypeInfoDate()),
          Published("Clock", &TStoreSettings::FClock, &TypeInfoTime()),
          Published("Extra", &TStoreSettings::FExtra),
          Published("Numbers", &TStoreSettings::FNumbers),
          Published("Part", &TStoreSettings::FPart),
          Published("WideText", &TStoreSettings::FWideText, &TypeInfoWideString()),
          PublishedReadOnly("Version", &TStoreSettings::GetVersion),
          Published("AutoStart", &TStoreSettings::GetAutoStart, &TStoreSettings::SetAutoStart),
      });
  return &info;
}

// A descendant that publishes nothing.
class TEmptySettings : public TGlobalSettings {
 public:
  static TClass StaticClass() {
    static const TClassInfo info("TEmptySettings", TGlobalSettings::StaticClass(), {});
    return &info;
  }
  TClass ClassType() const override { return StaticClass(); }
};

// A descendant whose construction leaves out the base construction.
class TUnbasedSettings : public TStoreSettings {
 public:
  TUnbasedSettings() : TStoreSettings(SkipBaseCreate{}) {}
};

class GlobalSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Default format settings make date and number texts such as "3/5/2024 13:04:05" and "1E-5"
    // predictable.
    SetFormatSettings(TFormatSettings{});
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvexset-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so afterwards pattern holds the created
    // folder's path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The last argument of 1 overwrites a value left by an earlier test or by BreakHives.
    setenv("KALVEX_USER_REGISTRY", (root_ / "user").c_str(), 1);
    setenv("KALVEX_SYSTEM_REGISTRY", (root_ / "system").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::filesystem::remove_all(root_, ignored);
  }

  static std::unique_ptr<TStoreSettings> Settings(HKEY root = HKEY_CURRENT_USER) {
    auto settings = std::make_unique<TStoreSettings>();
    settings->SetRegPath(kKey);
    settings->SetRegRootKey(root);
    return settings;
  }
  // Makes every hive of this test unwritable and unreadable: its folder is a file.
  void BreakHives() {
    // A regular file named blocker means no folder can be created below it.
    std::ofstream(root_ / "blocker") << "x";
    setenv("KALVEX_USER_REGISTRY", (root_ / "blocker" / "user").c_str(), 1);
    setenv("KALVEX_SYSTEM_REGISTRY", (root_ / "blocker" / "system").c_str(), 1);
  }
  static void Store(const std::string& name, const std::string& text,
                    HKEY root = HKEY_CURRENT_USER) {
    TRegistry registry(root);
    // An ASSERT in a void helper returns only from the helper, but it still fails the test.
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    registry.WriteString(name, text);
  }
  static std::string Stored(const std::string& name, HKEY root = HKEY_CURRENT_USER) {
    TRegistry registry(root);
    // The sentinels keep a missing key, a missing value and an empty stored text apart in one
    // comparison.
    if (!registry.OpenKey(kKey, false)) return "<no key>";
    if (!registry.ValueExists(name)) return "<no value>";
    return registry.ReadString(name);
  }
  static bool KeyExists(HKEY root = HKEY_CURRENT_USER) {
    TRegistry registry(root);
    return registry.KeyExists(kKey);
  }
  static std::string LoadError(TGlobalSettings& settings) {
    try {
      // Turns a thrown load error into its message so tests can compare it with EXPECT_EQ.
      settings.LoadFromRegistry();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  std::filesystem::path root_;
};

// Release saves nothing here because the path is empty (see EmptyRegPathTouchesNoRegistry).
TEST_F(GlobalSettings, DefaultsAfterBaseConstruction) {
  TStoreSettings settings;
  EXPECT_EQ(settings.RegPath(), "");
  EXPECT_EQ(settings.RegRootKey(), HKEY_CURRENT_USER);
  EXPECT_TRUE(settings.ForceSave());
  settings.Release();
}

TEST_F(GlobalSettings, SaveWritesEveryStoredKindAsText) {
  auto settings = Settings();
  settings->FCount = -300000;
  // 5000000000 does not fit in 32 bits, so the int64 property must carry it whole.
  settings->FBig = 5000000000;
  settings->FEnabled = false;
  settings->FMode = mdFast;
  settings->FTitle =
      "Gr\xC3\xBC\xC3\x9F"
      "e";
  settings->FRatio = 0.00001;
  settings->FLetter = 'Z';
  // Bits 0 and 2 are the first and third TLetter names, so the set is stored as "[a,c]".
  settings->FLetters = 1 | 4;
  settings->FStamp = EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 0);
  settings->FDay = EncodeDate(1999, 12, 31);
  settings->FClock = EncodeTime(6, 7, 8, 0);
  settings->FExtra = Variant(int64_t{42});
  settings->SaveToRegistry();
  struct Case {
    const char* name;
    const char* text;
  };
  // Booleans are capitalised, enums are stored by name, and 0.00001 takes exponent form. The
  // read-only Version is still written, while the array, object and wide-string properties get no
  // value.
  for (const Case& c :
       {Case{"Count", "-300000"}, Case{"Big", "5000000000"}, Case{"Enabled", "False"},
        Case{"Mode", "mdFast"},
        Case{"Title",
             "Gr\xC3\xBC\xC3\x9F"
             "e"},
        Case{"Ratio", "1E-5"}, Case{"Letter", "Z"}, Case{"Letters", "[a,c]"},
        Case{"Stamp", "3/5/2024 13:04:05"}, Case{"Day", "12/31/1999"}, Case{"Clock", "6:07:08"},
        Case{"Extra", "42"}, Case{"Version", "7"}, Case{"Numbers", "<no value>"},
        Case{"Part", "<no value>"}, Case{"WideText", "<no value>"}}) {
    EXPECT_EQ(Stored(c.name), c.text) << c.name;
  }
  settings->Release();
}

TEST_F(GlobalSettings, LoadAfterSaveReproducesEveryStoredKind) {
  // Only the system hive is used; the user hive key must stay absent, so the root key alone picks
  // the hive.
  auto saved = Settings(HKEY_LOCAL_MACHINE);
  saved->FCount = 300000;
  saved->FBig = -5000000000;
  saved->FEnabled = false;
  saved->FMode = mdOff;
  saved->FTitle = "";
  saved->FRatio = 2.75;
  // A letter beyond ASCII, an empty title and an empty set check that edge values survive the
  // round trip.
  saved->FLetter = '\xE9';
  saved->FLetters = 0;
  saved->FStamp = EncodeDate(2024, 3, 5) + EncodeTime(13, 4, 5, 0);
  saved->FDay = EncodeDate(1999, 12, 31);
  saved->FClock = EncodeTime(6, 7, 8, 0);
  saved->FExtra = Variant("text");
  saved->SaveToRegistry();
  saved->Release();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER));

  auto loaded = Settings(HKEY_LOCAL_MACHINE);
  loaded->LoadFromRegistry();
  EXPECT_EQ(loaded->FCount, saved->FCount);
  EXPECT_EQ(loaded->FBig, saved->FBig);
  EXPECT_EQ(loaded->FEnabled, saved->FEnabled);
  EXPECT_EQ(loaded->FMode, saved->FMode);
  EXPECT_EQ(loaded->FTitle, saved->FTitle);
  EXPECT_EQ(loaded->FRatio, saved->FRatio);
  EXPECT_EQ(loaded->FLetter, saved->FLetter);
  EXPECT_EQ(loaded->FLetters, saved->FLetters);
  EXPECT_EQ(loaded->FStamp, saved->FStamp);
  EXPECT_EQ(loaded->FDay, saved->FDay);
  EXPECT_EQ(loaded->FClock, saved->FClock);
  EXPECT_EQ(loaded->FExtra, saved->FExtra);
  // ForceSave is off so the release does not save again over the loaded values.
  loaded->SetForceSave(false);
  loaded->Release();
}

TEST_F(GlobalSettings, LoadAndSaveRunTheAccessors) {
  Store("AutoStart", "True");
  auto settings = Settings();
  settings->LoadFromRegistry();
  // The load goes through the setter once. After both load and save, reads is still 1, so only the
  // save reads, and it writes what the getter returns, not what the load set.
  EXPECT_EQ(settings->auto_start_writes, 1);
  EXPECT_TRUE(settings->auto_start);
  settings->auto_start = false;  // changed elsewhere, as the Run value may be
  settings->SaveToRegistry();
  EXPECT_EQ(settings->auto_start_reads, 1);
  EXPECT_EQ(Stored("AutoStart"), "False");
  settings->Release();
}

TEST_F(GlobalSettings, FirstLoadCreatesTheKeyAndKeepsDefaults) {
  auto settings = Settings();
  // Loading from an absent key creates it but writes no value; the defaults reach the key only at
  // release.
  settings->LoadFromRegistry();
  EXPECT_TRUE(KeyExists());
  EXPECT_EQ(settings->FCount, 10);
  EXPECT_EQ(settings->FTitle, "default");
  EXPECT_EQ(Stored("Count"), "<no value>");
  FreeAndNil(settings);
  EXPECT_EQ(settings, nullptr);
  EXPECT_EQ(Stored("Count"), "10");  // the release saves
}

TEST_F(GlobalSettings, LoadTextsPerKind) {
  struct Case {
    const char* name;
    const char* text;
    std::string expected_count;
    bool expected_enabled;
  };
  // An empty Count text keeps the default without error. " -0x1f", with its leading blank and hex
  // prefix, loads as -31, since 0x1f = 31. Names and boolean texts match in any letter case.
  for (const Case& c : {Case{"Count", "", "10", true}, Case{"Count", " -0x1f", "-31", true},
                        Case{"cOUNT", "77", "77", true}, Case{"Enabled", "false", "10", false},
                        Case{"ENABLED", "TRUE", "10", true}}) {
    TRegistry registry;
    // Each case starts from an empty key, so no value from an earlier case is loaded.
    registry.DeleteKey(kKey);
    Store(c.name, c.text);
    auto settings = Settings();
    EXPECT_EQ(LoadError(*settings), "no error") << c.name << "=" << c.text;
    EXPECT_EQ(std::to_string(settings->FCount), c.expected_count) << c.name << "=" << c.text;
    EXPECT_EQ(settings->FEnabled, c.expected_enabled) << c.name << "=" << c.text;
    // ForceSave is off so the release writes nothing back.
    settings->SetForceSave(false);
    settings->Release();
  }
}

TEST_F(GlobalSettings, BooleanStoredInLowerCaseIsRewrittenCapitalised) {
  Store("Enabled", "false");
  auto settings = Settings();
  settings->LoadFromRegistry();
  settings->SaveToRegistry();
  EXPECT_EQ(Stored("Enabled"), "False");
  settings->Release();
}

TEST_F(GlobalSettings, LoadSkipsARejectedValueReportsItAndGoesOn) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  // Each case stores one rejected value. An empty Mode is rejected although an empty Count was
  // accepted, and 99999999999 is beyond the 32-bit range of Count.
  for (const Case& c :
       {Case{"Mode", "mdWarp", "Not a valid value for this type"},
        Case{"Mode", "", "Not a valid value for this type"},
        Case{"Letters", "[a,z]", "Invalid property element: z"},
        Case{"Ratio", "1.2.3", "'1.2.3' is not a valid floating point value"},
        Case{"Count", "5min", "'5min' is not a valid integer value"},
        Case{"Count", "abc", "'abc' is not a valid integer value"},
        Case{"Count", "99999999999", "'99999999999' is not a valid integer value"}}) {
    TRegistry registry;
    registry.DeleteKey(kKey);
    Store("Big", "99");        // before the rejected value in name order
    Store("Title", "loaded");  // after it
    Store(c.name, c.text);
    auto settings = Settings();
    EXPECT_EQ(LoadError(*settings), std::string("The stored value ") + c.name + " = \"" + c.text +
                                        "\" was skipped: " + c.error)
        << c.name;
    // The values on both sides of the rejected one loaded, so the load goes on past the error; the
    // rejected property keeps its default.
    EXPECT_EQ(settings->FBig, 99) << c.name;
    EXPECT_EQ(settings->FTitle, "loaded") << c.name;
    EXPECT_EQ(settings->FMode, mdSlow) << c.name;
    EXPECT_EQ(settings->FLetters, 2u) << c.name;
    EXPECT_EQ(settings->FRatio, 0.5) << c.name;
    EXPECT_EQ(settings->FCount, 10) << c.name;
    // The save at the end of the run writes every value but the skipped one's text stays.
    settings->Release();
    // The skipped value's text survives the release save, while Title is rewritten with the same
    // text it loaded.
    EXPECT_EQ(Stored(c.name), c.text) << c.name;
    EXPECT_EQ(Stored("Title"), "loaded") << c.name;
  }
}

TEST_F(GlobalSettings, SkippedValueIsWrittenOnceItsPropertyChanges) {
  Store("Mode", "mdWarp");
  Store("Count", "4");
  auto settings = Settings();
  EXPECT_NE(LoadError(*settings), "no error");
  settings->SaveToRegistry();
  // The first save after the load still leaves the rejected text in place.
  EXPECT_EQ(Stored("Mode"), "mdWarp");
  settings->FMode = mdFast;
  settings->SaveToRegistry();
  EXPECT_EQ(Stored("Mode"), "mdFast");
  settings->FMode = mdSlow;  // the value it had after the load: written all the same now
  settings->Release();
  // Once written, the property is no longer held back, so even its post-load value is saved.
  EXPECT_EQ(Stored("Mode"), "mdSlow");
  EXPECT_EQ(Stored("Count"), "4");
}

TEST_F(GlobalSettings, EveryRejectedValueIsNamedAndTheRestLoads) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kKey, true));
    // Integer data, not a string, so the load rejects it by data type.
    registry.WriteInteger("Count", 5);
  }
  Store("Big", "99");
  Store("Mode", "mdWarp");
  Store("Title", "loaded");
  auto settings = Settings();
  // The errors gather into one message, joined by "; " in name order. A wrong data type is named
  // without the "= text" part.
  EXPECT_EQ(LoadError(*settings),
            "The stored value Count was skipped: Invalid data type for 'Count'; The stored value "
            "Mode = \"mdWarp\" was skipped: Not a valid value for this type");
  EXPECT_EQ(settings->FBig, 99);
  EXPECT_EQ(settings->FCount, 10);
  EXPECT_EQ(settings->FTitle, "loaded");
  settings->Release();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kKey, false));
  // The skipped value was not rewritten as text by the release save.
  EXPECT_EQ(registry.GetDataType("Count"), TRegDataType::rdInteger);
}

TEST_F(GlobalSettings, ValuesWithoutATextFormAreNeitherWrittenNorRead) {
  // Texts for properties without a text form, for a read-only one and for a name with no property.
  Store("Numbers", "(Array)");
  Store("Part", "TPart");
  Store("WideText", "anything");
  Store("Version", "6");
  Store("Unrelated", "stays");
  auto settings = Settings();
  EXPECT_EQ(LoadError(*settings), "no error");
  EXPECT_EQ(settings->FWideText, "wide");
  settings->SaveToRegistry();
  EXPECT_EQ(Stored("Unrelated"), "stays");
  // Neither read nor overwritten. Version is ignored on load, but the save replaces its "6" with
  // the getter's "7".
  EXPECT_EQ(Stored("WideText"), "anything");
  EXPECT_EQ(Stored("Version"), "7");
  settings->Release();
}

TEST_F(GlobalSettings, ForceSaveOffSkipsTheReleaseSaveOnly) {
  auto settings = Settings();
  settings->SetForceSave(false);
  settings->FCount = 1;
  // With ForceSave off, the release does not even create the key.
  FreeAndNil(settings);
  EXPECT_FALSE(KeyExists());

  settings = Settings();
  settings->SetForceSave(false);
  settings->FCount = 2;
  // An explicit save writes whatever ForceSave says.
  settings->SaveToRegistry();
  EXPECT_EQ(Stored("Count"), "2");
  settings->FCount = 3;
  FreeAndNil(settings);
  EXPECT_EQ(Stored("Count"), "2");
}

TEST_F(GlobalSettings, EmptyRegPathTouchesNoRegistry) {
  TStoreSettings settings;
  Store("Count", "5");
  // The key holds Count = 5, but a settings object without a path keeps its default of 10.
  settings.LoadFromRegistry();
  EXPECT_EQ(settings.FCount, 10);
  settings.SaveToRegistry();
  settings.Release();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("", false));
  // The root holds only the Software key that Store made and no values, so load, save and release
  // wrote nowhere.
  EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{"Software"}));
  EXPECT_TRUE(registry.GetValueNames().empty());
  EXPECT_EQ(Stored("Count"), "5");
}

TEST_F(GlobalSettings, DescendantWithoutPropertiesOnlyCreatesTheKey) {
  TEmptySettings settings;
  settings.SetRegPath(kKey);
  // The key is created even though there is nothing to write into it.
  settings.SaveToRegistry();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kKey, false));
  EXPECT_TRUE(registry.GetValueNames().empty());
  settings.Release();
}

TEST_F(GlobalSettings, ReleaseWithoutBaseConstructionRefusesAndSavesNothing) {
  auto settings = std::make_unique<TUnbasedSettings>();
  // Leaving out the base construction leaves ForceSave off.
  EXPECT_FALSE(settings->ForceSave());
  settings->SetRegPath(kKey);
  settings->SetForceSave(true);
  try {
    // The release throws, yet FreeAndNil still leaves the pointer null, and nothing is saved.
    FreeAndNil(settings);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kNotOverridden);
  }
  EXPECT_EQ(settings, nullptr);
  EXPECT_FALSE(KeyExists());
}

TEST_F(GlobalSettings, DeletionWithoutReleaseIsReported) {
  DebugOutputCapture capture;
  {
    auto settings = Settings();
    // This change is lost: deleting without Release saves nothing and only writes a debug line.
    settings->FCount = 4;
  }
  {
    TUnbasedSettings unbased;
    unbased.SetRegPath(kKey);
  }
  EXPECT_FALSE(KeyExists());
  std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("not saved"), std::string::npos) << lines[0];
  // The unbased object writes the same message its release would throw.
  EXPECT_EQ(lines[1], kNotOverridden);
}

TEST_F(GlobalSettings, UnopenableKeyLoadsNothingAndFailsTheSave) {
  BreakHives();
  auto settings = Settings();
  // An unopenable key loads without error and keeps every default.
  EXPECT_EQ(LoadError(*settings), "no error");
  EXPECT_EQ(settings->FCount, 10);
  try {
    settings->SaveToRegistry();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // AutoStart comes first by name, so the first write fails and stops the save.
    EXPECT_EQ(e.Message(), "Failed to set data for 'AutoStart'");
  }
  DebugOutputCapture capture;
  // The release catches the same error and writes it to debug output with an "EX
  // TGlobalSettings.Release: " prefix instead of throwing.
  EXPECT_NO_THROW(FreeAndNil(settings));
  EXPECT_EQ(settings, nullptr);
  EXPECT_EQ(
      capture.Lines(),
      (std::vector<std::string>{"EX TGlobalSettings.Release: Failed to set data for 'AutoStart'"}));
}

TEST_F(GlobalSettings, NullVariantStopsTheSaveAfterEarlierValues) {
  auto settings = Settings();
  // A Null variant has no text to write, so the save throws when it reaches Extra.
  settings->FExtra = Variant::Null();
  EXPECT_THROW(settings->SaveToRegistry(), Exception);
  EXPECT_EQ(Stored("Enabled"), "True");  // before Extra in name order
  // Letter comes after Extra by name, so the save stops before writing it.
  EXPECT_EQ(Stored("Letter"), "<no value>");
  // ForceSave is off so the release does not run into the same failure.
  settings->SetForceSave(false);
  settings->Release();
}

}  // namespace
}  // namespace kalvex
