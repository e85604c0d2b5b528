/*
 * Tests the update run made at start: an online check, reading the update information, an optional
 * download and install with a restart, and an advert in some outcomes. The UpdateCheck fixture
 * builds on InstalledProgram's scratch install and loopback server. It replaces the progress
 * window with RecordingWindow and collects adverts as strings, so tests read counters instead of
 * widgets. Further tests cover the startup addresses and their host override from the environment,
 * the removal of stale download folders before the check, which folders that clean-up may touch,
 * refusal of a folder that cannot be locked, and progress percentage and window placement.
 */
#include "modules/update_check.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "desktop/program_language.h"
#include "modules/update_staging.h"
#include "platform/base/errors.h"
#include "tests/fork_support.h"
#include "tests/modules/scripted_online_check.h"
#include "tests/modules/update_fixture.h"

namespace kalvex {
namespace {

// The progress window without widgets: answers a restart request as the real one does.
class RecordingWindow : public TUpdateWindow {
 public:
  // The counters are held by reference, so the fixture that owns them must outlive every window it
  // creates.
  explicit RecordingWindow(int& shown, int& restarts) {
    update_.Restart = [&restarts] { ++restarts; };
    update_.OnBeforeFileDownload = [&shown](int, const std::string&, std::string&) { ++shown; };
    // The restart hook always allows the restart and remembers it, which is the only way
    // NeedRestart turns true.
    update_.OnAppRestart = [this](bool& allow) {
      allow = true;
      needRestart_ = true;
    };
  }
  TWebUpdate& WebUpdate() override { return update_; }
  bool NeedRestart() const override { return needRestart_; }

 private:
  TWebUpdate update_;
  bool needRestart_ = false;
};

class UpdateCheck : public test::InstalledProgram {
 protected:
  // The base set-up runs first so that the scratch folder and the server exist before the hooks
  // refer to them.
  void SetUp() override {
    InstalledProgram::SetUp();
    server_.Set("/onlinecheck.html", {200, "ONLINE"});
    // Each created window is counted; the offline test expects none.
    parts_.CreateWindow = [this] {
      ++windows_;
      return std::make_unique<RecordingWindow>(shown_, restarts_);
    };
    // Each advert is recorded as "url regPath"; with the "AD" address passed by Run this gives "AD
    // " followed by the product's registry path.
    parts_.ShowHTMLNotify = [this](const std::string& url, const std::string& regPath) {
      adverts_.push_back(url + " " + regPath);
    };
    parts_.Online = &online_;
  }
  // Result codes seen in these tests: 0 when offline, 1 when no newer version is offered, 2 when
  // one is.
  int Run(bool checkOnly, bool& needRestart) {
    return RunUpdateStages(parts_, server_.Url(InfoPath()), server_.Url("/onlinecheck.html"),
                           GetProductRegPath(), "DE", checkOnly, needRestart, "AD");
  }

  test::ScriptedOnlineCheck online_;
  TUpdateCheckParts parts_;
  int windows_ = 0, shown_ = 0, restarts_ = 0;
  std::vector<std::string> adverts_;
};

TEST_F(UpdateCheck, OfflineReturnsZeroAndShowsNothing) {
  online_.connected = false;
  // Starts as true so the test proves the offline path clears it.
  bool needRestart = true;
  EXPECT_EQ(0, Run(false, needRestart));
  EXPECT_FALSE(needRestart);
  EXPECT_EQ(0, windows_);
  EXPECT_TRUE(adverts_.empty());
  // Offline, the information file is never requested.
  EXPECT_EQ(0, server_.Hits(InfoPath()));
}

TEST_F(UpdateCheck, OutcomesOfTheFourStages) {
  struct Case {
    const char* version;
    bool restart;
    bool checkOnly;
    int result;
    bool needRestart;
    bool advert;
    const char* program;  // afterwards
  };
  // Each row starts from "program 100" and is offered a file "program 101". Version 100 is not
  // newer, so 1 with an advert. Check-only on 101 reports 2 but installs nothing. A full run of
  // 101 installs, restarts and shows no advert. Version 102 without a restart installs and shows
  // the advert.
  const Case cases[] = {
      {"100", false, false, 1, false, true, "program 100"},
      {"101", true, true, 2, false, false, "program 100"},
      {"101", true, false, 2, true, false, "program 101"},
      {"102", false, false, 2, false, true, "program 101"},  // each installed version is recorded
  };
  for (const Case& c : cases) {
    // Reinstalls the old program so that each row starts from the same file.
    folder_.Put("program/TELMORA_KALVEX", "program 100");
    adverts_.clear();
    shown_ = restarts_ = 0;
    Offer(c.version, c.restart, {{"TELMORA_KALVEX", "program 101", "program 101"}});
    // Starts as the opposite of the expected value, so each row proves Run writes it.
    bool needRestart = !c.needRestart;
    const std::string label = std::string(c.version) + (c.checkOnly ? " check only" : "");
    EXPECT_EQ(c.result, Run(c.checkOnly, needRestart)) << label;
    EXPECT_EQ(c.needRestart, needRestart) << label;
    EXPECT_EQ(c.needRestart ? 1 : 0, restarts_) << label;
    EXPECT_EQ(c.advert ? std::vector<std::string>{"AD " + GetProductRegPath()}
                       : std::vector<std::string>{},
              adverts_)
        << label;
    EXPECT_EQ(c.result == 2 && !c.checkOnly ? 1 : 0, shown_) << label;  // hidden until a download
    EXPECT_EQ(c.program, Snapshot().at("TELMORA_KALVEX")) << label;
  }
  // Only the third and fourth rows download, one fetch each.
  EXPECT_EQ(2, server_.Hits("/files/1"));  // check-only and "no newer version" fetch nothing
}

TEST(UpdateAddresses, BuiltFromTheProductConstantsOnTheUpdateServer) {
  // The override replaces the update host; it is removed right after so the second call below uses
  // the built-in https host.
  setenv("KALVEX_MAKER_HOST", "127.0.0.1:8931", 1);
  const TUpdateAddresses a = StartupUpdateAddresses("FR", "");
  unsetenv("KALVEX_MAKER_HOST");
  // The information address is /updates/<product>/<version>.inf below the host.
  EXPECT_EQ("http://127.0.0.1:8931/updates/ORVANTA_KALVEX_PRO/100.inf", a.UpdateInfo);
  EXPECT_EQ("http://127.0.0.1:8931/onlinecheck.html", a.OnlineCheck);
  EXPECT_EQ("http://127.0.0.1:8931/ad/ad.php?versionflag=&lang=FR&productad=ORVANTA_KALVEX_PRO",
            a.Advert);
  // The language is copied into the advert address as given, space included, beside the version
  // flag.
  EXPECT_EQ(
      "https://update.orvanta.com/ad/ad.php?versionflag=1.2.3.4&lang=D E&productad="
      "ORVANTA_KALVEX_PRO",
      StartupUpdateAddresses("D E", "1.2.3.4").Advert);
}

TEST_F(UpdateCheck, StartupCheckPassesTheGivenLanguageAndTheProductKey) {
  // The saved language must not replace the "IT" passed in the call.
  SaveUILanguage("DE");  // the start read its language already; this one is not read again
  setenv("KALVEX_MAKER_HOST", server_.HostPort().c_str(), 1);
  std::vector<std::string> calls;
  // The stage runner is passed in; this one records its arguments and reports a restart and result
  // 2 without any network use.
  RunStartupUpdateCheck(
      "IT", [&](const std::string& info, const std::string& check, const std::string& regPath,
                const std::string& lang, bool checkOnly, bool& needRestart, const std::string& ad) {
        needRestart = true;
        calls.push_back(info + "|" + check + "|" + regPath + "|" + lang + "|" +
                        (checkOnly ? "check only" : "update") + "|" + ad);
        return 2;
      });
  unsetenv("KALVEX_MAKER_HOST");
  const std::string base = server_.Url("");
  // Exactly one call is expected, carrying "IT", a full update rather than a check only, and an
  // advert address with version flag 1.0.0.0.
  EXPECT_EQ(
      std::vector<std::string>{
          base + InfoPath() + "|" + base + "/onlinecheck.html|" + GetProductRegPath() +
          "|IT|update|" + base +
          "/ad/ad.php?versionflag=1.0.0.0&lang=IT&productad=ORVANTA_KALVEX_PRO"},
      calls);
}

// A start killed while downloading leaves its download folder behind; the next
// start removes it, but not the folder of an update still running.
TEST_F(UpdateCheck, StartupCheckRemovesStaleDownloadFoldersFirst) {
  const std::string tmp = folder_.Path() + "tmp/";
  // TMPDIR points the staging code at the scratch tmp folder.
  setenv("TMPDIR", tmp.c_str(), 1);
  folder_.Put("tmp/kalvex-update-AbC123/1", std::string(4096, 'x'));
  folder_.Put("tmp/unrelated/1", "kept");
  // A staging folder created now stands for an update still running; it holds its lock while this
  // object lives.
  auto running = std::make_unique<TStagingFolder>(tmp);
  std::vector<bool> staleAtCheck;
  RunStartupUpdateCheck("EN", [&](const std::string&, const std::string&, const std::string&,
                                  const std::string&, bool, bool&, const std::string&) {
    staleAtCheck.push_back(std::filesystem::exists(tmp + "kalvex-update-AbC123"));
    return 0;
  });
  unsetenv("TMPDIR");
  // One entry proves the runner was called exactly once, and false proves the stale folder was
  // gone before the call.
  EXPECT_EQ(std::vector<bool>{false}, staleAtCheck);
  EXPECT_TRUE(std::filesystem::exists(running->Path()));
  EXPECT_TRUE(std::filesystem::exists(tmp + "unrelated/1"));
  const std::string runningPath = running->Path();
  // Destroying the staging object deletes its folder.
  running.reset();
  EXPECT_FALSE(std::filesystem::exists(runningPath));
}

// In a shared temporary folder a clean-up removes only the user's own stale
// folders: another user's folder of that name (world-writable, full of files) and
// a link to a folder stay as they are, for root and for an ordinary user alike.
TEST(UpdateStaging, TheCleanUpRemovesOnlyTheUsersOwnFoldersAndNoLink) {
  // Root is needed to give a folder to nobody and to switch the child process to that user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nullptr, nobody);
  namespace fs = std::filesystem;
  // Runs once as root and once in a forked child turned into nobody, with a fresh folder each
  // time.
  for (const bool asRoot : {true, false}) {
    test::TempFolder folder;
    // Sticky and world-writable, like a shared temporary folder.
    fs::permissions(folder.Path(), fs::perms(01777));
    for (const auto& [name, owner] : {std::pair<std::string, uid_t>{"kalvex-update-root", 0},
                                      {"kalvex-update-nobody", nobody->pw_uid}}) {
      folder.Put(name + "/1", "downloaded");
      // Mode 0777 on both, so only the owner tells them apart.
      fs::permissions(folder / name, fs::perms(0777));
      ASSERT_EQ(0, chown((folder / name).c_str(), owner, static_cast<gid_t>(-1)));
    }
    folder.Put("victim/kept", "kept");
    // A link with a download folder's name pointing at a folder that must survive.
    fs::create_directory_symlink(folder / "victim", folder / "kalvex-update-link");
    if (asRoot) {
      RemoveStaleUpdateFolders(folder.Path());
    } else {
      // The child returns 2 when it cannot become nobody, which fails the assertion.
      ASSERT_EQ(0, ExitStatus(Fork([&] {
                  if (!BecomeNobody()) return 2;
                  RemoveStaleUpdateFolders(folder.Path());
                  return 0;
                })));
    }
    // The folder owned by the other user is the one expected to remain.
    const std::string foreign = asRoot ? "kalvex-update-nobody" : "kalvex-update-root";
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      left.insert(entry.path().filename().string());
    // Only the caller's own folder is gone; the link and its target stay.
    EXPECT_EQ((std::set<std::string>{foreign, "kalvex-update-link", "victim"}), left) << asRoot;
    std::set<std::string> inForeign;  // not even a lock file was made there
    for (const auto& entry : fs::directory_iterator(folder / foreign))
      inForeign.insert(entry.path().filename().string());
    EXPECT_EQ(std::set<std::string>{"1"}, inForeign) << asRoot;
    EXPECT_TRUE(fs::exists(folder / "victim/kept")) << asRoot;
  }
}

// A folder whose lock cannot be taken is not used: nothing would keep another
// start's clean-up from deleting it while files are downloaded into it.
TEST(UpdateStaging, AFolderThatCannotBeLockedIsRemovedAndTheErrorRaised) {
  test::TempFolder folder;
  // A parent so deep that the download folder's path still fits, its lock file's does not.
  const size_t folderName = std::string("/kalvex-update-XXXXXX").size();
  const size_t lockName = std::string("/.lock").size();
  const size_t longest = PATH_MAX - 1;
  // With PATH_MAX 4096: longest 4095, depth 4095 − 21 − 2 = 4072.
  const size_t depth = longest - folderName - 2;
  std::string parent = folder.Path();
  // Appends at most 200 "d" characters plus a slash each round; the last round stops at depth + 1,
  // so the path ends exactly at depth once the slash is dropped.
  while (parent.size() < depth)
    parent += std::string(std::min<size_t>(200, depth - parent.size()), 'd') + "/";
  parent.pop_back();
  // 4072 + 21 = 4093 fits in 4095; adding 6 for the lock gives 4099, which does not.
  ASSERT_LE(parent.size() + folderName, longest);
  ASSERT_GT(parent.size() + folderName + lockName, longest);
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  ASSERT_FALSE(error) << error.message();
  try {
    const TStagingFolder staging(parent);
    ADD_FAILURE() << "the folder was handed out without its lock";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot lock"), std::string::npos) << e.what();
  }
  // The folder created before the lock failed has been removed again.
  EXPECT_TRUE(std::filesystem::is_empty(parent));
}

// Rounded to the nearest whole percent: 1 of 200 is 0.5% and gives 1, 1 of 201 gives 0, and 2 of 3
// gives 67. A size of 0 gives no percentage.
TEST(UpdateProgress, PercentOfTheAnnouncedSizeRounded) {
  struct Case {
    uint64_t pos, size;
    std::optional<int> percent;
  };
  const Case cases[] = {{0, 10, 0},    {1, 200, 1}, {1, 201, 0},          {5, 10, 50},
                        {10, 10, 100}, {2, 3, 67},  {5, 0, std::nullopt}, {0, 0, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(c.percent, UpdateProgressPercent(c.pos, c.size)) << c.pos;
  // The window sits at the right edge, 1920 − 372 = 1548, with its bottom 30 pixels above the
  // screen's: 1080 − 65 − 30 = 985.
  EXPECT_EQ(QPoint(1548, 985), UpdateWindowPlacement(QSize(1920, 1080), QSize(372, 65)));
}

}  // namespace
}  // namespace kalvex
