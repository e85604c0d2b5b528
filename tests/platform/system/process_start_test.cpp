/*
 * Tests command lines and program starting. SplitCommandLine parses a line by shell quoting rules
 * without any expansion, and QuoteIntoCommandLine makes a text survive that parse wherever it is
 * inserted. PosixProcessStarter starts programs directly or under another account. The
 * StartedProgram fixture gives each test a world-writable temporary folder; started programs are
 * shell commands that write into it and then touch a ".done" marker, which WaitForFile polls. The
 * fixture's /proc helpers count this process's threads and list its children, so tests can check
 * reaping and thread use. Tests that switch accounts are skipped unless run as root.
 */
#include "platform/system/process_start.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/system/child_process.h"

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
  // An unclosed quote gives no result at all rather than a partial split.
  for (const char* bad : {"prog \"open", "prog 'open"})
    EXPECT_FALSE(SplitCommandLine(bad).has_value()) << bad;
}

class StartedProgram : public ::testing::Test {
 protected:
  StartedProgram() {
    // mkdtemp replaces the X's in place, which is why the pattern is a writable std::string; the
    // result is the created folder's path.
    std::string pattern = (fs::temp_directory_path() / "process.XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    // The folder is made world-writable because programs started as the "nobody" account write
    // their output here.
    chmod(dir_.c_str(), 0777);  // another account writes here too
  }
  ~StartedProgram() override { fs::remove_all(dir_); }

  // The file's content once the started program has finished writing it.
  std::string WaitForFile(const std::string& name) {
    // The wait is at most 1000 tries of 10 ms, 10 seconds; whatever the file holds is returned,
    // even after a timeout.
    const fs::path done = dir_ / (name + ".done");
    for (int i = 0; i < 1000 && !fs::exists(done); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // A command line that writes `text` and some facts about its account to `name`.
  std::string Writer(const std::string& name, const std::string& script) {
    const std::string path = (dir_ / name).string();
    last_ = path;
    // The script is wrapped in single quotes, so neither it nor the path may contain a single
    // quote. The marker is touched only after the redirected block has closed the file.
    return "/bin/sh -c '{ " + script + "; } > " + path + "; touch " + path + ".done'";
  }

  // What a stream the writer redirected shows: the file for 1, /dev/null for 2.
  std::string Target(int fd) { return fd == 1 ? LastWritten() + "\n" : "/dev/null\n"; }
  std::string LastWritten() const { return last_; }
  // This process's threads.
  static size_t Tasks() {
    size_t n = 0;
    // Counts entries of /proc/self/task, one per thread of this process.
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) n += entry.exists();
    return n;
  }
  struct Child {
    pid_t pid;
    std::string name;  // as stat shows it: "(sleep)"
    std::string state;
  };
  static std::vector<Child> OurChildren() {
    std::vector<Child> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string pid, comm, state, ppid;
      // Entries whose stat cannot be read as four fields, such as non-process files in /proc, are
      // skipped; a child is any process whose parent pid is ours.
      if (stat >> pid >> comm >> state >> ppid && ppid == std::to_string(getpid()))
        children.push_back({std::stoi(pid), comm, state});
    }
    return children;
  }
  // Our children running the program `name`.
  static std::vector<pid_t> ChildrenNamed(const std::string& name) {
    std::vector<pid_t> pids;
    for (const Child& child : OurChildren()) {
      if (child.name == "(" + name + ")") pids.push_back(child.pid);
    }
    return pids;
  }
  // Waits until none of our children is a zombie (state Z), for a generous bound at most.
  static bool NoZombies() {
    const auto zombie = [](const Child& child) { return child.state == "Z"; };
    // The wait is at most 500 tries of 10 ms, 5 seconds.
    for (int i = 0; i < 500; ++i) {
      const std::vector<Child> children = OurChildren();
      if (std::none_of(children.begin(), children.end(), zombie)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  fs::path dir_;
  std::string last_;
  PosixProcessStarter starter_;
};

// Texts that break naive quoting: quotes of both kinds, blanks, backslashes, newlines.
const std::string kHostileTexts[] = {
    "EVIL\" \"--injected-arg", "O'Brien00",   "ST2000 2.5\" HDD", "a\\",   "\\\"", "'", "",
    "$(reboot) `id`",          "line\nbreak", "tab\there",        "plain",
};

TEST(QuoteIntoCommandLine, TextStaysLiterallyInItsWordInEveryQuotingContext) {
  // Each context leaves the line in a different state before the text: a plain word, the middle of
  // a word, an open double or single quote, or a pending backslash. QuoteIntoCommandLine receives
  // that prefix so it can quote for the state it finds.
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
  // The single-quoted script reaches sh unchanged, so "a b" stays one argument, \$HOME prints
  // literally, and id -u shows the program runs as this process's effective user.
  ASSERT_TRUE(starter_.StartDirect(Writer("out", "printf \"%s|\" \"a b\" \\$HOME; id -u")));
  EXPECT_EQ(WaitForFile("out"), "a b|$HOME|" + std::to_string(geteuid()) + "\n");
}

TEST_F(StartedProgram, DirectStartOfMissingProgramFails) {
  // Each failure shows in the return value: a missing absolute path, a name not found on PATH, an
  // empty line and an unclosed quote.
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
  // HOME comes from the account's passwd entry, USER is its name, and DISPLAY is the session's
  // ":0".
  EXPECT_EQ(WaitForFile("user"),
            uid + "\n" + std::to_string(nobody->pw_gid) + "\n" + home + " nobody :0\n");
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "user").c_str(), &st), 0);
  // The output file is owned by nobody, so the redirection itself ran under that account, not only
  // the printed ids.
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
}

TEST_F(StartedProgram, UserStartWithoutAUserFails) {
  // An empty or unknown user name fails; as root, a known user with a missing program fails too.
  EXPECT_FALSE(starter_.StartAsUser({0, "", "", ""}, "/bin/true"));
  EXPECT_FALSE(starter_.StartAsUser({0, "no-such-user-kx", "pts/1", ""}, "/bin/true"));
  if (geteuid() == 0) {
    EXPECT_FALSE(starter_.StartAsUser({0, "nobody", "", ""}, "/no/such/program"));
  }
}

TEST_F(StartedProgram, StartedProgramsAreReaped) {
  // /bin/true exits at once. Waiting for the second program's marker gives it time to exit before
  // the zombie check.
  ASSERT_TRUE(starter_.StartDirect("/bin/true"));
  ASSERT_TRUE(starter_.StartDirect(Writer("last", "echo")));
  WaitForFile("last");
  EXPECT_TRUE(NoZombies());
}

// The three standard streams of the started shell, one target per line.
const char kStandardStreams[] = "for f in 0 1 2; do readlink /proc/$$/fd/$f; done";

TEST_F(StartedProgram, StandardStreamsLeadToDevNull) {
  ASSERT_TRUE(starter_.StartDirect(Writer("direct", kStandardStreams)));
  // 1 is the writer's own redirection to its file; 0 and 2 are what the start gave.
  EXPECT_EQ(WaitForFile("direct"), "/dev/null\n" + Target(1) + Target(2));
}

TEST_F(StartedProgram, ThreadsDoNotGrowWithProgramsThatNeverExit) {
  const size_t before = Tasks();
  constexpr int kPrograms = 12;
  // Twelve programs that never exit may raise the thread count by at most one, so no thread is
  // kept per child. They are then killed and must still be reaped.
  for (int i = 0; i < kPrograms; ++i) ASSERT_TRUE(starter_.StartDirect("sleep 600"));
  EXPECT_LE(Tasks(), before + 1);  // the one reaper, when it was not running yet
  const std::vector<pid_t> sleepers = ChildrenNamed("sleep");
  EXPECT_EQ(sleepers.size(), static_cast<size_t>(kPrograms));
  for (pid_t pid : sleepers) kill(pid, SIGKILL);
  EXPECT_TRUE(NoZombies());
}

TEST_F(StartedProgram, UserStartGivesDevNullAndNoDescriptorOfOursWithoutCloseRange) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // The close_range hook is made to fail with ENOSYS so that the starter's fallback for closing
  // inherited descriptors is exercised.
  SetCloseRangeForTesting([](unsigned, unsigned, int) {
    errno = ENOSYS;
    return -1;
  });
  std::ofstream(dir_ / "leak-marker") << "";
  // Without close-on-exec, only the starter's own descriptor closing keeps this file out of the
  // child, whose ls -l listing must not name it.
  const int leaked = open((dir_ / "leak-marker").c_str(), O_RDONLY);  // no close-on-exec
  const bool started = starter_.StartAsUser(
      {3, "nobody", "", ""}, Writer("user", "ls -l /proc/$$/fd; " + std::string(kStandardStreams)));
  // The hook and the descriptor are reset before any ASSERT, since a failing ASSERT returns and
  // would leave them in place for later tests.
  SetCloseRangeForTesting(nullptr);
  close(leaked);
  ASSERT_GE(leaked, 3);
  ASSERT_TRUE(started);
  const std::string out = WaitForFile("user");
  EXPECT_EQ(out.find("leak-marker"), std::string::npos) << out;
  const std::string streams = "/dev/null\n" + Target(1) + Target(2);
  ASSERT_GE(out.size(), streams.size()) << out;
  // The stream targets are compared at the end of the output because the ls listing comes first.
  EXPECT_EQ(out.substr(out.size() - streams.size()), streams) << out;
}

TEST_F(StartedProgram, ProgramIsLookedUpOnThePathWithTheUsersRights) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  // A folder only root may enter comes first; the user's own program is in the second.
  const fs::path rootOnly = dir_ / "root-only";
  const fs::path users = dir_ / "users";
  // Both folders hold a kx-probe that writes its folder's name to "ran".
  for (const fs::path& folder : {rootOnly, users}) {
    fs::create_directories(folder);
    std::ofstream(folder / "kx-probe")
        << "#!/bin/sh\n"
        << Writer("ran", "echo " + folder.filename().string()) << "\n";
    chmod((folder / "kx-probe").c_str(), 0755);
  }
  // With mode 0700 nobody cannot search rootOnly, so a lookup with the user's rights passes over
  // it and runs the copy in users.
  chmod(rootOnly.c_str(), 0700);
  TerminalSession session{3, "nobody", "", ""};
  session.Environment = {"PATH=" + rootOnly.string() + ":" + users.string() + ":/usr/bin:/bin"};
  ASSERT_TRUE(starter_.StartAsUser(session, "kx-probe"));
  EXPECT_EQ(WaitForFile("ran"), "users\n");
  // Where the user may run none of them, nothing is started.
  session.Environment = {"PATH=" + rootOnly.string()};
  // With only the unreachable folder on PATH, the start fails instead of running root's copy.
  EXPECT_FALSE(starter_.StartAsUser(session, "kx-probe"));
}

}  // namespace
}  // namespace kalvex
