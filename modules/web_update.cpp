#include "modules/web_update.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <QCoreApplication>
#include <QStringList>

#include "desktop/product_constants.h"
#include "desktop/program_paths.h"
#include "modules/http_get.h"
#include "modules/update_download.h"
#include "modules/update_install.h"
#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/system/temp_dir.h"

namespace kalvex {
namespace fs = std::filesystem;
namespace {

// A fresh folder for one update's downloads, removed with them.
class StagingFolder {
 public:
  explicit StagingFolder(const std::string& parent) {
    std::string pattern =
        parent + (parent.empty() || parent.back() == '/' ? "" : "/") + "kalvex-update-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      throw Exception("Cannot create a download folder in \"" + parent + "\"");
    path_ = pattern + "/";
  }
  ~StagingFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

TWebUpdate::TWebUpdate()
    : TempDirectory(GetTempDir()),
      InstallFolder(ExePath()),
      InstalledVersion(GetProductVersion()),
      Restart(RestartProgram) {}

bool TWebUpdate::NewVersionAvailable(bool /*InitPath*/) {
  try {
    ReadInfo();
    return CompareVersions(info_->Version, InstalledVersion) > 0;
  } catch (const std::exception& e) {
    Fail(e.what());
    return false;
  }
}

void TWebUpdate::ReadInfo() {
  info_.reset();
  const HttpResult reply = HttpGet(URL, UpdateRequestOptions(Agent));
  if (!reply.Succeeded())
    throw Exception(UpdateRequestFailure("Update information \"" + URL + "\"", reply));
  info_ = ParseUpdateInfo(reply.body, URL);
  SaveLastURL();
}

void TWebUpdate::SaveLastURL() const {
  if (!LastURLEntry.Save || LastURLEntry.Key.empty()) return;
  TRegistry reg(HKEY_CURRENT_USER);
  const std::string& key = LastURLEntry.Key;
  const std::string separator = key.back() == '\\' ? "" : "\\";
  if (reg.OpenKey(key + separator + LastURLEntry.Section, true)) reg.WriteString("LastURL", URL);
}

bool TWebUpdate::DoUpdate() {
  try {
    if (!info_) ReadInfo();
    std::vector<TStagedFile> staged;
    for (const TUpdateFile& file : info_->Files)  // refuse before anything is fetched
      staged.push_back({"", ResolveUpdateTarget(InstallFolder, file.Target)});
    StagingFolder folder(TempDirectory);
    for (size_t i = 0; i < info_->Files.size(); ++i) {
      const TUpdateFile& file = info_->Files[i];
      std::string url = file.URL;
      if (OnBeforeFileDownload) OnBeforeFileDownload(static_cast<int>(i), file.Description, url);
      staged[i].Source = folder.Path() + std::to_string(i + 1);
      DownloadUpdateFile(url, file, staged[i].Source, Agent, [&](uint64_t pos, uint64_t size) {
        if (OnFileProgress) OnFileProgress(file.Target, pos, size);
      });
    }
    InstallUpdateFiles(staged);
  } catch (const std::exception& e) {
    Fail(e.what());
    return false;
  }
  bool allow = false;
  if (info_->Restart && OnAppRestart) OnAppRestart(allow);
  if (allow && Restart) Restart();
  return true;
}

void TWebUpdate::Fail(const std::string& why) {
  lastError_ = why;
  OutputDebugString("Update: " + why);
}

void RestartProgram() {
  std::vector<std::string> args{ProgramFileName()};
  if (QCoreApplication::instance() != nullptr) {
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i) args.push_back(given[i].toStdString());
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(ProgramFileName().c_str(), argv.data());
  OutputDebugString("Update: the program could not be restarted");
}

}  // namespace kalvex
