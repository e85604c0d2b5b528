/*
 * Runs the built kalvexreg tool through the shell and checks its add, query and delete commands.
 * Each Run writes the given input to a file under root_ for stdin and captures stdout and stderr
 * in files there, so the tool's confirmation prompts can be answered. The tests cover output
 * layout, case-insensitive root, switch and type names, the classes root landing in the machine
 * hive, error texts with exit code 1, the usage text and prompting before overwrite or delete.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_test_support.h"

namespace kalvex {
namespace {

struct ToolResult {
  int exit_code;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::filesystem::path& path) {
  // Read in binary mode so that the captured output is compared byte for byte.
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// <build>/tests/platform/<this test> -> <build>/platform/registry/tools/kalvexreg
std::filesystem::path ToolPath() {
  // On Linux, /proc/self/exe links to the running test binary; three parent steps reach the build
  // folder.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return self.parent_path().parent_path().parent_path() / "platform" / "registry" / "tools" /
         "kalvexreg";
}

std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  // Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class RegistryTool : public RegistryTest {
 protected:
  ToolResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    // The input file is always written, even when empty, so that the stdin redirect has a file to
    // read.
    std::ofstream(root_ / "in") << input;
    std::string command = Quoted(ToolPath().string());
    for (const std::string& arg : args) command += " " + Quoted(arg);
    command += " <" + Quoted((root_ / "in").string()) + " >" + Quoted((root_ / "out").string()) +
               " 2>" + Quoted((root_ / "err").string());
    int status = std::system(command.c_str());
    // A run ended by a signal has no exit status and is reported as -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(root_ / "out"),
            ReadAll(root_ / "err")};
  }

  void SetUp() override {
    RegistryTest::SetUp();
    // Every test needs the built tool, so a missing binary fails at once with its path.
    ASSERT_TRUE(std::filesystem::exists(ToolPath())) << ToolPath();
  }
};

constexpr const char* kDone = "The operation completed successfully.\n";
constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";

TEST_F(RegistryTool, QueryListsValuesThenSubKeys) {
  // Root, command, switch and type names are matched case-insensitively, and a trailing backslash
  // on the key is accepted.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"add", "HKLM\\Software\\Kalvex", "/v", "Port", "/t", "REG_DWORD", "/d", "27018"},
           {"add", "HKEY_LOCAL_MACHINE\\Software\\Kalvex", "/v", "Path", "/t", "REG_EXPAND_SZ",
            "/d", "%TEMP%\\x y"},
           {"ADD", "hklm\\software\\kalvex", "/V", "Mask", "/T", "reg_dword", "/D", "0xFFFFFFFF"},
           {"add", "HKLM\\Software\\Kalvex\\ServiceKeys\\"},
           {"add", "HKLM\\Software\\Kalvex\\Alpha"}}) {
    ToolResult result = Run(args);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, kDone);
  }
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Kalvex", false));
    // Binary and default values are written through TRegistry directly.
    reg.WriteBinaryData("Blob", std::string("\x01\xab\x00", 3));
    reg.WriteString("", "default");
  }
  ToolResult result = Run({"query", "HKLM\\Software\\Kalvex"});
  EXPECT_EQ(result.exit_code, 0);
  // Values appear in the order they were written, while subkeys are sorted: Alpha comes before
  // ServiceKeys, though it was added later. 27018 is shown in hex as 0x698a, binary data as
  // uppercase hex, the empty name as (Default), and %TEMP% is printed unexpanded.
  EXPECT_EQ(result.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Kalvex\n"
            "    Port    REG_DWORD    0x698a\n"
            "    Path    REG_EXPAND_SZ    %TEMP%\\x y\n"
            "    Mask    REG_DWORD    0xffffffff\n"
            "    Blob    REG_BINARY    01AB00\n"
            "    (Default)    REG_SZ    default\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Kalvex\\Alpha\n"
            "HKEY_LOCAL_MACHINE\\Software\\Kalvex\\ServiceKeys\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(RegistryTool, QueryOneValueShowsItsStoredName) {
  ASSERT_EQ(Run({"add", "HKCU\\Software\\Kalvex", "/v", "Language", "/d", "DE"}).exit_code, 0);
  ToolResult result = Run({"query", "HKCU\\SOFTWARE\\kalvex", "/v", "language"});
  EXPECT_EQ(result.exit_code, 0);
  // The header echoes the key as typed, but the value shows the name it was stored with.
  EXPECT_EQ(result.out, "\nHKEY_CURRENT_USER\\SOFTWARE\\kalvex\n    Language    REG_SZ    DE\n\n");
}

TEST_F(RegistryTool, ClassesRootIsPartOfTheMachineHive) {
  ASSERT_EQ(Run({"add", "HKCR\\CLSID\\{42}", "/v", "AppID", "/d", "{42}"}).exit_code, 0);
  ToolResult result = Run({"query", "HKLM\\Software\\Classes\\CLSID\\{42}", "/v", "AppID"});
  EXPECT_EQ(
      result.out,
      "\nHKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{42}\n    AppID    REG_SZ    {42}\n\n");
}

TEST_F(RegistryTool, FailuresExitWithOneAndAnError) {
  ASSERT_EQ(Run({"add", "HKLM\\Software\\Kalvex", "/v", "Port", "/d", "1"}).exit_code, 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // 4294967296 is one above the largest DWORD, REG_MULTI_SZ is not accepted for add, and a
  // repeated /v or an unknown command is a syntax error.
  const Case cases[] = {
      {{"query", "HKLM\\Software\\Missing"}, kNotFound},
      {{"query", "HKLM\\Software\\Kalvex", "/v", "Missing"}, kNotFound},
      {{"delete", "HKLM\\Software\\Missing", "/f"}, kNotFound},
      {{"delete", "HKLM\\Software\\Kalvex", "/v", "Missing", "/f"}, kNotFound},
      {{"query", "HKXX\\Software"}, "ERROR: Invalid key name.\n"},
      {{"add", "HKLM\\Software\\\\Kalvex"}, "ERROR: Invalid key name.\n"},
      {{"delete", "HKLM", "/f"}, "ERROR: Invalid key name.\n"},
      {{"add", "HKLM\\A", "/v", "N", "/t", "REG_DWORD", "/d", "12x"},
       "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n"},
      {{"add", "HKLM\\A", "/v", "N", "/t", "REG_DWORD", "/d", "4294967296"},
       "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n"},
      {{"add", "HKLM\\A", "/v", "N", "/t", "REG_MULTI_SZ", "/d", "x"}, "ERROR: Invalid syntax.\n"},
      {{"add", "HKLM\\A", "/v"}, "ERROR: Invalid syntax.\n"},
      {{"add", "HKLM\\A", "/x"}, "ERROR: Invalid syntax.\n"},
      {{"query", "HKLM\\A", "/v", "a", "/v", "b"}, "ERROR: Invalid syntax.\n"},
      {{"copy", "HKLM\\A"}, "ERROR: Invalid syntax.\n"},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    std::string shown = c.args[0] + " " + c.args[1];
    EXPECT_EQ(result.exit_code, 1) << shown;
    EXPECT_EQ(result.err, c.err) << shown;
    EXPECT_EQ(result.out, "") << shown;
  }
  // None of the failed adds under HKLM\A left that key behind.
  EXPECT_FALSE(TRegistry(HKEY_LOCAL_MACHINE).KeyExists("A"));
}

TEST_F(RegistryTool, HelpAndNoArgumentsPrintTheUsage) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {{{"/?"}, 0}, {{"--help"}, 0}, {{"-h"}, 0}, {{"query", "/?"}, 0}, {{}, 1}};
  for (const auto& c : cases) {
    ToolResult result = Run(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.exit_code, c.exit_code) << shown;
    EXPECT_NE(result.out.find("kalvexreg ADD <KEY>"), std::string::npos) << shown;
    EXPECT_EQ(result.err, "") << shown;
  }
}

TEST_F(RegistryTool, OverwriteWithoutForceAsksFirst) {
  ASSERT_EQ(Run({"add", "HKCU\\K", "/v", "V", "/d", "old"}).exit_code, 0);
  // The value name in another case still matches the existing V, so the tool asks first; "n"
  // refuses and the old data stays.
  ToolResult refused = Run({"add", "HKCU\\K", "/v", "v", "/d", "new"}, "n\n");
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "ERROR: The operation was cancelled by the user.\n");
  EXPECT_EQ(Run({"query", "HKCU\\K", "/v", "V"}).out,
            "\nHKEY_CURRENT_USER\\K\n    V    REG_SZ    old\n\n");

  ToolResult agreed = Run({"add", "HKCU\\K", "/v", "V", "/d", "new"}, "yes\n");
  EXPECT_EQ(agreed.exit_code, 0);
  EXPECT_EQ(Run({"query", "HKCU\\K", "/v", "V"}).out,
            "\nHKEY_CURRENT_USER\\K\n    V    REG_SZ    new\n\n");
}

TEST_F(RegistryTool, DeleteRemovesValueOrWholeKey) {
  ASSERT_EQ(Run({"add", "HKCU\\K\\Sub", "/v", "Deep", "/d", "1"}).exit_code, 0);
  ASSERT_EQ(Run({"add", "HKCU\\K", "/v", "Top", "/d", "2"}).exit_code, 0);

  // Without /f the tool asks first, and "n" leaves the value in place.
  EXPECT_EQ(Run({"delete", "HKCU\\K", "/v", "Top"}, "n\n").exit_code, 1);
  EXPECT_EQ(Run({"delete", "HKCU\\K", "/v", "top", "/f"}).out, kDone);
  EXPECT_EQ(Run({"query", "HKCU\\K"}).out, "\nHKEY_CURRENT_USER\\K\n\nHKEY_CURRENT_USER\\K\\Sub\n");

  // Answering "y" removes the key together with its subkey.
  EXPECT_EQ(Run({"delete", "HKCU\\K"}, "y\n").exit_code, 0);
  EXPECT_FALSE(TRegistry().KeyExists("K"));
  EXPECT_FALSE(TRegistry().KeyExists("K\\Sub"));
}

// A failed query must not create the machine hive's folder.
TEST_F(RegistryTool, QueryCreatesNoDatabase) {
  EXPECT_EQ(Run({"query", "HKLM\\Software"}).err, kNotFound);
  EXPECT_FALSE(std::filesystem::exists(root_ / "system"));
}

}  // namespace
}  // namespace kalvex
