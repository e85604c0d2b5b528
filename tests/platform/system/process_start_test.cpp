#include "platform/system/process_start.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace kalvex {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(SplitCommandLine, FollowsShellQuotingWithoutExpansion) {
  struct Case {
    const char* line;
    Words words;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b ", {"prog", "a", "b"}},
      {"prog \"a b\" 'c d'", {"prog", "a b", "c d"}},
      {"prog a\\ b", {"prog", "a b"}},
      {"prog \"say \\\"hi\\\" \\$HOME \\n\"", {"prog", "say \"hi\" $HOME \\n"}},
      {"prog 'it''s' \"\"", {"prog", "its", ""}},
      {"prog $HOME *.txt ~ a;b|c", {"prog", "$HOME", "*.txt", "~", "a;b|c"}},
      {"pre\"fix\"post", {"prefixpost"}},
      {"prog\ta", {"prog", "a"}},
      {"prog \"a\\\nb\" c\\\nd \"x\\\\\ny\"", {"prog", "ab", "cd", "x\\\ny"}},
  };
  for (const Case& c : cases) {
    const auto words = SplitCommandLine(c.line);
    ASSERT_TRUE(words.has_value()) << c.line;
    EXPECT_EQ(*words, c.words) << c.line;
  }
  for (const char* bad : {"prog \"open", "prog 'open"})
    EXPECT_FALSE(SplitCommandLine(bad).has_value()) << bad;
}

class StartedProgram : public ::testing::Test {
 protected:
  StartedProgram() {
    std::string pattern = (fs::temp_directory_path() / "process.XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    chmod(dir_.c_str(), 0777);  // another account writes here too
  }
  ~StartedProgram() override { fs::remove_all(dir_); }

  // The file's content once the started program has finished writing it.
  std::string WaitForFile(const std::string& name) {
    const fs::path done = dir_ / (name + ".done");
    for (int i = 0; i < 1000 && !fs::exists(done); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // A command line that writes `text` and some facts about its account to `name`.
  std::string Writer(const std::string& name, const std::string& script) {
    const std::string path = (dir_ / name).string();
    return "/bin/sh -c '{ " + script + "; } > " + path + "; touch " + path + ".done'";
  }

  fs::path dir_;
  PosixProcessStarter starter_;
};

// Texts that break naive quoting: quotes of both kinds, blanks, backslashes, newlines.
const std::string kHostileTexts[] = {
    "EVIL\" \"--injected-arg", "O'Brien00",   "ST2000 2.5\" HDD", "a\\",   "\\\"", "'", "",
    "$(reboot) `id`",          "line\nbreak", "tab\there",        "plain",
};

TEST(QuoteIntoCommandLine, TextStaysLiterallyInItsWordInEveryQuotingContext) {
  struct Context {
    const char* before;
    const char* after;
    const char* wordStart;  // what the word holds before the text
  } contexts[] = {
      {"prog ", " next", ""},         {"prog --model=", " next", "--model="},
      {"prog \"a ", "\" next", "a "}, {"prog 'a ", "' next", "a "},
      {"prog \\", " next", ""},       {"prog \"\\\\", "\" next", "\\"},
  };
  for (const Context& c : contexts) {
    for (const std::string& text : kHostileTexts) {
      const std::string line = c.before + QuoteIntoCommandLine(c.before, text) + c.after;
      const auto words = SplitCommandLine(line);
      ASSERT_TRUE(words) << line;
      EXPECT_EQ(*words, (std::vector<std::string>{"prog", c.wordStart + text, "next"})) << line;
    }
  }
}

TEST_F(StartedProgram, DirectStartRunsTheProgramWithItsArguments) {
  ASSERT_TRUE(starter_.StartDirect(Writer("out", "printf \"%s|\" \"a b\" \\$HOME; id -u")));
  EXPECT_EQ(WaitForFile("out"), "a b|$HOME|" + std::to_string(geteuid()) + "\n");
}

TEST_F(StartedProgram, DirectStartOfMissingProgramFails) {
  EXPECT_FALSE(starter_.StartDirect("/no/such/program"));
  EXPECT_FALSE(starter_.StartDirect("no-such-program-on-path"));
  EXPECT_FALSE(starter_.StartDirect(""));
  EXPECT_FALSE(starter_.StartDirect("prog \"unclosed"));
}

TEST_F(StartedProgram, UserStartRunsUnderThatUsersAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::string uid = std::to_string(nobody->pw_uid);
  const std::string home = nobody->pw_dir;
  ASSERT_TRUE(starter_.StartAsUser({3, "nobody", ":0", ""},
                                   Writer("user", "id -u; id -g; echo $HOME $USER $DISPLAY")));
  EXPECT_EQ(WaitForFile("user"),
            uid + "\n" + std::to_string(nobody->pw_gid) + "\n" + home + " nobody :0\n");
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "user").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
}

TEST_F(StartedProgram, UserStartWithoutAUserFails) {
  EXPECT_FALSE(starter_.StartAsUser({0, "", "", ""}, "/bin/true"));
  EXPECT_FALSE(starter_.StartAsUser({0, "no-such-user-kx", "pts/1", ""}, "/bin/true"));
  if (geteuid() == 0) {
    EXPECT_FALSE(starter_.StartAsUser({0, "nobody", "", ""}, "/no/such/program"));
  }
}

TEST_F(StartedProgram, StartedProgramsAreReaped) {
  ASSERT_TRUE(starter_.StartDirect("/bin/true"));
  ASSERT_TRUE(starter_.StartDirect(Writer("last", "echo")));
  WaitForFile("last");
  // Our own children that are zombies would show up with state Z under our pid.
  bool zombie = true;
  for (int i = 0; i < 500 && zombie; ++i) {
    zombie = false;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string pid, comm, state, ppid;
      if (stat >> pid >> comm >> state >> ppid && state == "Z" && ppid == std::to_string(getpid()))
        zombie = true;
    }
    if (zombie) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(zombie);
}

}  // namespace
}  // namespace kalvex
