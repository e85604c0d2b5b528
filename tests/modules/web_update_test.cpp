#include "modules/web_update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "modules/update_install.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/fork_support.h"
#include "tests/modules/streaming_http_server.h"
#include "tests/modules/update_fixture.h"

namespace kalvex {
namespace {

using test::OfferedFile;

class WebUpdate : public test::InstalledProgram {
 protected:
  void SetUp() override {
    InstalledProgram::SetUp();
    update_ = std::make_unique<TWebUpdate>();
    update_->URL = server_.Url(InfoPath());
    update_->TempDirectory = folder_.Path() + "tmp/";
    update_->LastURLEntry.Key = GetProductRegPath();
    update_->Restart = [this] { ++restarts_; };
    update_->OnBeforeFileDownload = [this](int idx, const std::string& description, std::string&) {
      downloads_.push_back(std::to_string(idx) + ":" + description);
    };
    update_->OnFileProgress = [this](const std::string& name, uint64_t pos, uint64_t size) {
      progress_[name] = {pos, size};
    };
  }

  std::unique_ptr<TWebUpdate> update_;
  int restarts_ = 0;
  std::vector<std::string> downloads_;
  std::map<std::string, std::pair<uint64_t, uint64_t>> progress_;
};

TEST_F(WebUpdate, NewerVersionReplacesAndAddsFilesThenAsksForTheRestart) {
  Offer("101", true,
        {{"TELMORA_KALVEX", "program 101", "program 101"},
         {"Data/DE/splash.png", "neuer splash", "neuer splash"}});
  bool asked = false;
  update_->OnAppRestart = [&](bool& allow) {
    asked = true;
    allow = true;
  };
  ASSERT_TRUE(update_->NewVersionAvailable(false));
  ASSERT_TRUE(update_->DoUpdate()) << update_->LastError();
  const auto files = Snapshot();
  EXPECT_EQ("program 101", files.at("TELMORA_KALVEX"));
  EXPECT_EQ("neuer splash", files.at("Data/DE/splash.png"));
  EXPECT_EQ("old splash", files.at("Data/EN/splash.png"));
  EXPECT_EQ(6u, files.size());  // three files, Data/, Data/EN/, Data/DE/: nothing left over
  struct stat info {};
  ASSERT_EQ(0, stat((ProgramFolder() + "TELMORA_KALVEX").c_str(), &info));
  EXPECT_EQ(0755u, info.st_mode & 07777);
  EXPECT_TRUE(asked);
  EXPECT_EQ(1, restarts_);
  EXPECT_EQ((std::vector<std::string>{"0:file 1", "1:file 2"}), downloads_);
  EXPECT_EQ(std::make_pair(uint64_t{11}, uint64_t{11}), progress_["TELMORA_KALVEX"]);
  EXPECT_EQ("TWebUpdate", server_.Header("User-Agent"));
  EXPECT_TRUE(TempFolderEmpty());
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKeyReadOnly(GetProductRegPath() + "Updates"));
  EXPECT_EQ(update_->URL, reg.ReadString("LastURL"));
}

TEST_F(WebUpdate, RestartOnlyWhenTheUpdateAsksAndTheHandlerAllows) {
  struct Case {
    bool asks;
    bool allow;
    int restarts;
  };
  int version = 100;
  for (const Case c : {Case{true, false, 0}, Case{false, true, 0}, Case{true, true, 1}}) {
    restarts_ = 0;
    const std::string offered = std::to_string(++version);  // each installed one is recorded
    Offer(offered, c.asks, {{"TELMORA_KALVEX", "program " + offered, "program " + offered}});
    update_->OnAppRestart = [&](bool& allow) { allow = c.allow; };
    ASSERT_TRUE(update_->NewVersionAvailable(false));
    ASSERT_TRUE(update_->DoUpdate()) << update_->LastError();
    EXPECT_EQ(c.restarts, restarts_) << c.asks << c.allow;
  }
}

TEST_F(WebUpdate, OnlyANewerVersionIsAvailable) {
  for (const char* version : {"100", "99", "1.0"}) {
    Offer(version, false, {});
    EXPECT_FALSE(update_->NewVersionAvailable(false)) << version;
  }
  Offer("100.1", false, {});
  EXPECT_TRUE(update_->NewVersionAvailable(false));
}

TEST_F(WebUpdate, UnreadableInformationMeansNoUpdate) {
  const test::HttpReply replies[] = {
      {404, ""}, {500, "[Update]\nVersion=101\n"}, {200, "<html>not found</html>"}};
  for (const test::HttpReply& reply : replies) {
    server_.Set(InfoPath(), reply);
    EXPECT_FALSE(update_->NewVersionAvailable(false)) << reply.body;
    EXPECT_FALSE(update_->LastError().empty());
  }
  update_->URL = "http://127.0.0.1:1" + InfoPath();  // nobody listens there
  EXPECT_FALSE(update_->NewVersionAvailable(false));
}

TEST_F(WebUpdate, DamagedForeignOrEscapingFilesLeaveTheProgramExactlyAsItWas) {
  std::filesystem::create_directories(folder_.Path() + "outside");
  std::filesystem::create_directory_symlink(folder_.Path() + "outside", ProgramFolder() + "linked");
  std::filesystem::create_symlink(folder_.Path() + "outside/x", ProgramFolder() + "Data/x.png");
  const OfferedFile good{"TELMORA_KALVEX", "program 101", "program 101"};
  const std::vector<OfferedFile> bad = {
      {"Data/EN/splash.png", "new splasX", "new splash"},   // CRC-32 differs
      {"Data/EN/splash.png", "new splash!", "new splash"},  // longer than announced
      {"Data/EN/splash.png", "new", "new splash"},          // shorter than announced
      {"../outside/evil", "evil", "evil"},                  // leaves the folder
      {"Data/../../outside/evil", "evil", "evil"},          // leaves the folder
      {"/tmp/evil", "evil", "evil"},                        // absolute
      {"linked/evil", "evil", "evil"},                      // through a folder link
      {"Data/x.png", "evil", "evil"},                       // onto a link
      {"Data/EN", "evil", "evil"},                          // onto a folder
      {"Data/EN/", "evil", "evil"},                         // a folder name
  };
  const auto before = Snapshot();
  for (const OfferedFile& file : bad) {
    Offer("101", true, {good, file});
    ASSERT_TRUE(update_->NewVersionAvailable(false));
    update_->OnAppRestart = [](bool& allow) { allow = true; };
    EXPECT_FALSE(update_->DoUpdate()) << file.target << " " << file.served;
    EXPECT_FALSE(update_->LastError().empty());
    EXPECT_EQ(before, Snapshot()) << file.target << " " << file.served;
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path() + "outside"));
    EXPECT_TRUE(TempFolderEmpty());
    EXPECT_EQ(0, restarts_);
  }
  // A valid update whose second file answers 404 with exactly the announced bytes: only
  // the status can fail it.
  Offer("101", true, {good, {"Data/EN/splash.png", "new splash", "new splash"}});
  ASSERT_TRUE(update_->NewVersionAvailable(false));
  server_.Set("/files/2", {404, "new splash"});
  EXPECT_FALSE(update_->DoUpdate());
  EXPECT_NE(update_->LastError().find("404"), std::string::npos) << update_->LastError();
  EXPECT_EQ(before, Snapshot());
  EXPECT_TRUE(TempFolderEmpty());
  EXPECT_EQ(0, restarts_);
}

// A data-only update, or a fix build with the same version tag: once installed it
// is not offered again, so it is neither fetched again nor restarted into again,
// even where the installed file differs from the offered one by now.
TEST_F(WebUpdate, TheInstalledVersionIsRecordedSoItIsFetchedAndRestartedOnce) {
  Offer("101", true, {{"Data/EN/splash.png", "new splash", "new splash"}});
  update_->OnAppRestart = [](bool& allow) { allow = true; };
  for (int start = 0; start < 3; ++start) {
    TWebUpdate later;  // a later start of the same version
    later.URL = update_->URL;
    later.TempDirectory = update_->TempDirectory;
    later.LastURLEntry.Key = GetProductRegPath();
    later.Restart = update_->Restart;
    later.OnAppRestart = update_->OnAppRestart;
    TWebUpdate& update = start == 0 ? *update_ : later;
    if (start > 0) folder_.Put("program/Data/EN/splash.png", "edited splash");
    if (update.NewVersionAvailable(false)) {
      EXPECT_TRUE(update.DoUpdate()) << update.LastError();
    }
  }
  EXPECT_EQ(1, server_.Hits("/files/1"));
  EXPECT_EQ(1, restarts_);
  EXPECT_EQ("edited splash", Snapshot().at("Data/EN/splash.png"));
}

TEST_F(WebUpdate, FilesThatAlreadyMatchAreNotFetchedAndNoChangeMeansNoRestart) {
  struct Case {
    const char* installed;  // the program file before the update
    int fetches;
    int restarts;
  };
  int version = 100;
  for (const Case& c : {Case{"program 101", 1, 1}, Case{"program 102", 0, 0}}) {
    restarts_ = 0;
    downloads_.clear();
    const std::string offered = std::to_string(++version);
    folder_.Put("program/TELMORA_KALVEX", c.installed);
    Offer(offered, true,
          {{"TELMORA_KALVEX", "program 102", "program 102"},
           {"Data/EN/splash.png", "splash " + offered, "splash " + offered}});
    if (c.fetches == 0) folder_.Put("program/Data/EN/splash.png", "splash " + offered);
    update_->OnAppRestart = [](bool& allow) { allow = true; };
    ASSERT_TRUE(update_->NewVersionAvailable(false));
    EXPECT_TRUE(update_->DoUpdate()) << update_->LastError();
    EXPECT_EQ(c.fetches * 2, static_cast<int>(downloads_.size())) << c.installed;
    EXPECT_EQ(c.restarts, restarts_) << c.installed;
    EXPECT_EQ("program 102", Snapshot().at("TELMORA_KALVEX"));
  }
}

// A start made by an update's restart installs no update that asks for another
// restart (a server raising its version at every request would restart the
// program without end); one without a restart it installs, and a later start by
// the user installs either.
TEST_F(WebUpdate, AStartAfterAnUpdatesRestartInstallsNoUpdateThatAsksForAnother) {
  struct Case {
    bool afterRestart;
    bool asksForRestart;
    bool installed;
  };
  const Case cases[] = {
      {true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
  update_->OnAppRestart = [](bool& allow) { allow = true; };
  int version = 100;
  for (const Case& c : cases) {
    restarts_ = 0;
    const std::string offered = std::to_string(++version);
    const int fetchedBefore = server_.Hits("/files/1");
    Offer(offered, c.asksForRestart,
          {{"TELMORA_KALVEX", "program " + offered, "program " + offered}});
    update_->AfterRestart = c.afterRestart;
    const std::string label = std::string(c.afterRestart ? "after a restart, " : "") +
                              (c.asksForRestart ? "asks for a restart" : "no restart");
    ASSERT_TRUE(update_->NewVersionAvailable(false)) << label;
    EXPECT_EQ(c.installed, update_->DoUpdate()) << label;
    EXPECT_EQ(c.installed ? 1 : 0, server_.Hits("/files/1") - fetchedBefore) << label;
    EXPECT_EQ(c.installed && c.asksForRestart ? 1 : 0, restarts_) << label;
    EXPECT_EQ(c.installed ? "program " + offered : "program " + std::to_string(version - 1),
              Snapshot().at("TELMORA_KALVEX"))
        << label;
    if (!c.installed) folder_.Put("program/TELMORA_KALVEX", "program " + offered);
  }
}

TEST_F(WebUpdate, AnEmptyFileIsInstalled) {
  Offer("101", false, {{"Data/EN/empty.txt", "", ""}, {"TELMORA_KALVEX", "", ""}});
  ASSERT_TRUE(update_->NewVersionAvailable(false));
  EXPECT_TRUE(update_->DoUpdate()) << update_->LastError();
  EXPECT_EQ("", Snapshot().at("Data/EN/empty.txt"));
  EXPECT_EQ("", Snapshot().at("TELMORA_KALVEX"));
}

// Nothing is fetched for a file that could not be kept: too large, larger than
// the room there is, or a body longer than announced.
TEST_F(WebUpdate, AFileThatCannotFitIsNotFetchedAndAnEndlessOneIsCutAtItsSize) {
  const auto before = Snapshot();
  for (const char* size : {"21474836480", "18446744073709551615"}) {
    server_.Set(InfoPath(),
                {200, std::string("[Update]\nVersion=101\n[File1]\nURL=/files/1\nSize=") + size +
                          "\nCRC32=00000000\nTarget=TELMORA_KALVEX\n"});
    server_.Set("/files/1", {200, "program 101"});
    ASSERT_TRUE(update_->NewVersionAvailable(false));
    EXPECT_FALSE(update_->DoUpdate()) << size;
    EXPECT_EQ(0, server_.Hits("/files/1")) << size;
  }
  test::StreamingHttpServer endless(test::StreamingHttpServer::Mode::kEndless);
  server_.Set(InfoPath(), {200, "[Update]\nVersion=101\n[File1]\nURL=" + endless.Url("/f") +
                                    "\nSize=1000\nCRC32=00000000\nTarget=TELMORA_KALVEX\n"});
  ASSERT_TRUE(update_->NewVersionAvailable(false));
  EXPECT_FALSE(update_->DoUpdate());
  EXPECT_NE(update_->LastError().find("larger than"), std::string::npos) << update_->LastError();
  EXPECT_EQ(before, Snapshot());
  EXPECT_TRUE(TempFolderEmpty());
}

// The program and the download folder on one small file system (1 MiB): two files
// that each fit, and whose downloads fit, may still not fit with their copies
// beside the targets. Such a set is refused before anything is fetched.
TEST_F(WebUpdate, TheWholeSetMustFitWhereDownloadsAndCopiesShareAFileSystem) {
  struct Case {
    size_t fileBytes;
    bool fits;
  };
  for (const Case c : {Case{300 * 1024, false}, Case{180 * 1024, true}}) {
    const std::string a(c.fileBytes, 'a'), b(c.fileBytes, 'b');
    const int fetchedBefore = server_.Hits("/files/1") + server_.Hits("/files/2");
    Offer("101", false, {{"Data/a.bin", a, a}, {"Data/b.bin", b, b}});
    const std::string small = folder_.Path() + "small/";
    std::filesystem::create_directories(small);
    // 0 refused for room before a fetch, 1 installed, 77 no small file system here.
    const int outcome = ExitStatus(Fork([&] {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0)
        return 77;
      std::filesystem::create_directories(small + "program/Data");
      std::filesystem::create_directories(small + "tmp");
      TWebUpdate update;
      update.URL = update_->URL;
      update.InstallFolder = small + "program/";
      update.TempDirectory = small + "tmp/";
      if (!update.NewVersionAvailable(false)) return 2;
      if (update.DoUpdate()) return 1;
      return update.LastError().find("Not enough room") != std::string::npos ? 0 : 3;
    }));
    if (outcome == 77) GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(c.fits ? 1 : 0, outcome) << c.fileBytes;
    EXPECT_EQ(c.fits ? 2 : 0, server_.Hits("/files/1") + server_.Hits("/files/2") - fetchedBefore)
        << c.fileBytes;
  }
}

// A file announced large and sent a byte at a time ends at the lowest rate, long
// before the time limit its size allows, and leaves nothing behind.
TEST_F(WebUpdate, ADrippingFileEndsAtTheLowestRate) {
  const uint64_t announced = 400 * 1024;
  test::StreamingHttpServer drip(test::StreamingHttpServer::Mode::kDrip, announced);
  server_.Set(InfoPath(), {200, "[Update]\nVersion=101\n[File1]\nURL=" + drip.Url("/f") +
                                    "\nSize=" + std::to_string(announced) +
                                    "\nCRC32=00000000\nTarget=TELMORA_KALVEX\n"});
  update_->LowestRateWindowMs = 500;
  const auto before = Snapshot();
  ASSERT_TRUE(update_->NewVersionAvailable(false));
  EXPECT_FALSE(update_->DoUpdate());
  EXPECT_NE(update_->LastError().find("slower than 1024 bytes a second"), std::string::npos)
      << update_->LastError();
  EXPECT_EQ(before, Snapshot());
  EXPECT_TRUE(TempFolderEmpty());
}

// Makes `folder` unwritable for this process, also for root (immutable); false
// when neither works here.
bool MakeUnwritable(const std::string& folder) {
  std::filesystem::permissions(folder, std::filesystem::perms(0555));
  if (access(folder.c_str(), W_OK) != 0) return true;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  const bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0) close(fd);
  return set && access(folder.c_str(), W_OK) != 0;
}

void MakeWritable(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) close(fd);
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
}

// Makes the folder writable again when it goes out of scope, so that a failed
// assertion in between leaves no folder the test's clean-up cannot delete.
class WritableAgainAtScopeEnd {
 public:
  explicit WritableAgainAtScopeEnd(std::string folder) : folder_(std::move(folder)) {}
  WritableAgainAtScopeEnd(const WritableAgainAtScopeEnd&) = delete;
  WritableAgainAtScopeEnd& operator=(const WritableAgainAtScopeEnd&) = delete;
  ~WritableAgainAtScopeEnd() { MakeWritable(folder_); }

 private:
  std::string folder_;
};

// The installed layout of a system-wide install: the user cannot write the program's folder.
TEST_F(WebUpdate, AFolderThatCannotBeWrittenCostsNoDownloadAndIsToldOnce) {
  Offer("101", true, {{"TELMORA_KALVEX", "program 101", "program 101"}});
  const bool unwritable = MakeUnwritable(ProgramFolder());
  const WritableAgainAtScopeEnd writable(ProgramFolder());  // also after a partial attempt
  if (!unwritable) GTEST_SKIP() << "no way to make a folder unwritable here";
  std::vector<std::string> told;
  for (int start = 0; start < 3; ++start) {
    TWebUpdate update;
    update.URL = update_->URL;
    update.TempDirectory = update_->TempDirectory;
    update.LastURLEntry.Key = GetProductRegPath();
    update.OnCannotInstall = [&](const std::string& why) { told.push_back(why); };
    ASSERT_TRUE(update.NewVersionAvailable(false));
    EXPECT_FALSE(update.DoUpdate());
    EXPECT_NE(update.LastError().find("cannot be written"), std::string::npos)
        << update.LastError();
  }
  EXPECT_EQ(1u, told.size());
  EXPECT_EQ(0, server_.Hits("/files/1"));
  EXPECT_EQ("program 100", Snapshot().at("TELMORA_KALVEX"));
}

// The restart marks the new start, through execv, for that start only: it is
// taken out of the environment before anything is started from there. The
// restarted program is this test program, running this test again.
TEST(UpdateRestart, TheNewStartKnowsItFollowsAnUpdatesRestart) {
  const char* report = getenv("KALVEX_TEST_RESTART_REPORT");
  if (report != nullptr) {  // the restarted program
    std::ofstream(report) << (StartFollowsUpdateRestart() ? "marked" : "not marked")
                          << (getenv("KALVEX_UPDATE_RESTART") != nullptr ? ", inherited" : "");
    _exit(0);
  }
  test::TempFolder folder;
  const std::string reportFile = folder.File("report");
  EXPECT_EQ(0, ExitStatus(Fork([&reportFile] {
              setenv("KALVEX_TEST_RESTART_REPORT", reportFile.c_str(), 1);
              setenv("GTEST_FILTER", "UpdateRestart.*", 1);  // this test only, there
              SetProgramFileNameForTesting(std::filesystem::read_symlink("/proc/self/exe"));
              RestartProgram();
              return 3;
            })));
  std::ifstream in(reportFile);
  std::string said;
  std::getline(in, said);
  EXPECT_EQ("marked", said);
  EXPECT_FALSE(StartFollowsUpdateRestart());  // a start by the user
}

TEST(UpdateInstall, AFailureHalfwayPutsBackWhatWasAlreadyPrepared) {
  test::TempFolder folder;
  const std::string a = folder.Put("program/a", "old a");
  folder.Put("program/busy/inside", "x");  // a folder where a file is to go
  const std::string source = folder.Put("new", "new bytes");
  const std::vector<TStagedFile> files = {{source, a},
                                          {source, folder.Path() + "program/fresh/b"},
                                          {source, folder.Path() + "program/busy"}};
  EXPECT_THROW(InstallUpdateFiles(files), std::exception);
  std::ifstream in(a);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ("old a", content);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "program"))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"a", "busy"}), left);
}

}  // namespace
}  // namespace kalvex
