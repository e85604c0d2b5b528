// Where the single-instance guard keeps its locks: only in a folder of this user
// with mode 0700, never through a link, and a lock it cannot make never makes a
// start a second instance.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "desktop/app_instances.h"
#include "tests/fork_support.h"
#include "tests/temp_folder.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "/opt/kalvex/TELMORA_KALVEX";

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

const passwd* Nobody() { return getpwnam("nobody"); }

std::string MakeFolder(const fs::path& path, mode_t mode, uid_t owner) {
  fs::create_directories(path);
  if (chmod(path.c_str(), mode) != 0 || chown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0)
    ADD_FAILURE() << "cannot prepare " << path;
  return path.string();
}

bool Empty(const std::string& folder) { return fs::is_empty(folder); }

class AppInstancesFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || Nobody() == nullptr) GTEST_SKIP() << "needs root and the user nobody";
    chmod(folder_.Path().c_str(), 0755);
    tmp_ = MakeFolder(folder_ / "tmp", 01777, 0);
  }

  test::TempFolder folder_;
  std::string tmp_;
};

// Folders another user could enter or plant things in stay untouched; with a usable
// fallback the guard still counts instances.
TEST_F(AppInstancesFolder, UsesNoFolderThatOthersOwnOrMayEnter) {
  const uid_t nobody = Nobody()->pw_uid;
  const std::string own = MakeFolder(folder_ / "own", 0700, 0);
  fs::create_directory_symlink(own, folder_ / "link");
  // A TMPDIR whose fallback folder another user made first.
  const auto plantedTmp = [&](const std::string& name, mode_t mode) {
    const std::string tmp = MakeFolder(folder_ / name, 01777, 0);
    MakeFolder(tmp + "/kalvex-runtime-0", mode, nobody);
    return tmp;
  };
  const std::string openPlanted = plantedTmp("tmp-open", 0777);
  const std::string privatePlanted = plantedTmp("tmp-private", 0700);
  const struct {
    const char* name;
    std::string runtime;  // XDG_RUNTIME_DIR, empty: unset
    std::string tmp;      // TMPDIR
    std::string suspect;  // the folder that must stay empty
    bool guardWorks;      // a second instance is told so
  } cases[] = {
      {"world-writable XDG_RUNTIME_DIR", MakeFolder(folder_ / "open", 0777, 0), tmp_,
       folder_ / "open", true},
      {"XDG_RUNTIME_DIR readable by others", MakeFolder(folder_ / "readable", 0755, 0), tmp_,
       folder_ / "readable", true},
      {"XDG_RUNTIME_DIR of another user", MakeFolder(folder_ / "theirs", 0700, nobody), tmp_,
       folder_ / "theirs", true},
      {"XDG_RUNTIME_DIR is a link", (folder_ / "link").string(), tmp_, own, true},
      {"fallback made first by another user", "", openPlanted, openPlanted + "/kalvex-runtime-0",
       false},
      {"private fallback made first by another user", "", privatePlanted,
       privatePlanted + "/kalvex-runtime-0", false},
  };
  for (const auto& c : cases) {
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str());
    ScopedEnv tmp("TMPDIR", c.tmp.c_str());
    TAppInstances first(kProgram);
    TAppInstances second(kProgram);
    EXPECT_TRUE(first.CheckInstance(1)) << c.name;
    EXPECT_EQ(second.CheckInstance(1), !c.guardWorks) << c.name;
    EXPECT_TRUE(Empty(c.suspect)) << c.name;
  }
}

TEST_F(AppInstancesFolder, ALockPlantedAsALinkIsNotFollowed) {
  const std::string run = MakeFolder(folder_ / "run", 0700, 0);
  std::string lock;
  {
    TAppInstances probe(kProgram, run);
    for (const auto& entry : fs::directory_iterator(run))
      if (entry.path().extension() == ".lock") lock = entry.path().string();
  }
  ASSERT_FALSE(lock.empty());
  fs::remove(lock);
  const fs::path target = folder_ / "chosen-by-someone-else";
  fs::create_symlink(target, lock);

  TAppInstances instances(kProgram, run);
  EXPECT_TRUE(instances.CheckInstance(1));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(AppInstancesFolder, ALockThatCannotBeMadeIsNeverASecondInstance) {
  TAppInstances instances(kProgram, (folder_ / "missing").string());
  EXPECT_TRUE(instances.CheckInstance(1));
}

// After su: the caller's XDG_RUNTIME_DIR belongs to root; the user gets a working guard.
TEST_F(AppInstancesFolder, AUserWhoseRuntimeFolderIsNotTheirsKeepsAWorkingGuard) {
  const std::string rootRun = MakeFolder(folder_ / "root-run", 0700, 0);
  const int status = ExitStatus(Fork([&] {
    const passwd* nobody = Nobody();
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
      return 2;
    setenv("XDG_RUNTIME_DIR", rootRun.c_str(), 1);
    setenv("TMPDIR", tmp_.c_str(), 1);
    TAppInstances first(kProgram);
    TAppInstances second(kProgram);
    if (!first.CheckInstance(1)) return 3;
    return second.CheckInstance(1) ? 4 : 0;
  }));
  EXPECT_EQ(status, 0) << "2: no user change, 3: first taken for a second, 4: no guard";
}

}  // namespace
}  // namespace kalvex
