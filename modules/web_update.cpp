/*
 * TWebUpdate fetches and parses the update information from URL and compares its version with the
 * installed one, which a recorded "Version" value can raise. DoUpdate runs Install, which works in
 * order: FilesToFetch, CheckReplaceable and CheckRoom, then downloads into a locked staging folder
 * and InstallUpdateFiles. DoUpdate then records the version and may restart through the callbacks.
 * Records go under HKEY_CURRENT_USER only when LastURLEntry.Save is set and its key is non-empty.
 * NewVersionAvailable and DoUpdate catch errors and keep them in lastError_. RestartProgram execs
 * with an environment mark that StartFollowsUpdateRestart reads once.
 */
#include "modules/web_update.h"

#include <unistd.h>

#include <vector>

#include <QCoreApplication>
#include <QStringList>

#include "desktop/product_constants.h"
#include "desktop/program_paths.h"
#include "modules/http_get.h"
#include "modules/update_download.h"
#include "modules/update_install.h"
#include "modules/update_preflight.h"
#include "modules/update_staging.h"
#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/system/temp_dir.h"

namespace kalvex {
namespace {

// In the environment of a start that RestartProgram made.
constexpr const char* kRestartMark = "KALVEX_UPDATE_RESTART";

}  // namespace

// AfterRestart is fixed at construction; Restart defaults to RestartProgram and may be replaced.
TWebUpdate::TWebUpdate()
    : TempDirectory(GetTempDir()),
      InstallFolder(ExePath()),
      InstalledVersion(GetProductVersion()),
      AfterRestart(StartFollowsUpdateRestart()),
      Restart(RestartProgram) {}

// A failed read and an older or equal version both return false; only lastError_ tells them apart.
bool TWebUpdate::NewVersionAvailable(bool /*InitPath*/) {
  try {
    ReadInfo();
    return CompareVersions(info_->Version, EffectiveInstalledVersion()) > 0;
  } catch (const std::exception& e) {
    Fail(e.what());
    return false;
  }
}

void TWebUpdate::ReadInfo() {
  // Reset first so a failed read leaves no stale information, and DoUpdate then reads again.
  info_.reset();
  const HttpResult reply = HttpGet(URL, UpdateRequestOptions(Agent));
  if (!reply.Succeeded())
    throw Exception(UpdateRequestFailure("Update information \"" + URL + "\"", reply));
  info_ = ParseUpdateInfo(reply.body, URL);
  // LastURL is saved only after the text parsed.
  SaveLastURL();
}

void TWebUpdate::SaveLastURL() const { Record("LastURL", URL); }

std::string TWebUpdate::RecordKeyPath() const {
  if (!LastURLEntry.Save || LastURLEntry.Key.empty()) return "";
  const std::string& key = LastURLEntry.Key;
  // A key already ending in a backslash gets no second one before the section.
  const std::string separator = key.back() == '\\' ? "" : "\\";
  return key + separator + LastURLEntry.Section;
}

std::string TWebUpdate::RecordedValue(const std::string& name) const {
  const std::string path = RecordKeyPath();
  if (path.empty()) return "";
  TRegistry reg(HKEY_CURRENT_USER);
  // A missing key or value reads as "".
  if (!reg.OpenKeyReadOnly(path) || !reg.ValueExists(name)) return "";
  return reg.ReadString(name);
}

// A record that cannot be written costs a repeated check, never the update.
void TWebUpdate::Record(const std::string& name, const std::string& value) const {
  const std::string path = RecordKeyPath();
  if (path.empty()) return;
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(path, true)) reg.WriteString(name, value);
  } catch (const std::exception& e) {
    OutputDebugString(std::string("Update: ") + e.what());
  }
}

std::string TWebUpdate::EffectiveInstalledVersion() const {
  const std::string recorded = RecordedValue("Version");
  try {
    // The record counts only when newer: recorded 2.1 against installed 2.0 gives 2.1, while
    // installed 2.2 ignores it.
    if (!recorded.empty() && CompareVersions(recorded, InstalledVersion) > 0) return recorded;
  } catch (const std::exception&) {
    // a damaged record counts as none
  }
  return InstalledVersion;
}

bool TWebUpdate::DoUpdate() {
  bool replaced = false;
  try {
    // Reuses the information from NewVersionAvailable when it is still there.
    if (!info_) ReadInfo();
    replaced = Install();
  } catch (const std::exception& e) {
    Fail(e.what());
    return false;
  }
  // Recorded even when no file needed replacing, so later checks measure against this version.
  Record("Version", info_->Version);
  bool allow = false;
  // allow starts false: a restart needs a replaced file, a version that asks for it, and a
  // callback that sets allow.
  if (replaced && info_->Restart && OnAppRestart) OnAppRestart(allow);
  if (allow && Restart) Restart();
  return true;
}

bool TWebUpdate::Install() {
  const std::vector<TPendingFile> pending = FilesToFetch(InstallFolder, info_->Files);
  // A start that follows an update restart installs no version that needs a restart while files
  // still differ, so such a version cannot restart the program again and again.
  if (!pending.empty() && info_->Restart && AfterRestart)
    throw Exception("Version " + info_->Version +
                    " asks for a restart, and this start follows one: it waits for the next start");
  try {
    CheckReplaceable(pending);
  } catch (const std::exception& e) {
    TellCannotInstall(e.what());
    throw;
  }
  CheckRoom(info_->Files, pending, TempDirectory);
  // The folder and its downloads are removed when this scope ends, on exceptions too.
  TStagingFolder folder(TempDirectory);
  std::vector<TStagedFile> staged;
  for (const TPendingFile& entry : pending) {
    const TUpdateFile& file = info_->Files[entry.Index];
    std::string url = file.URL;
    if (OnBeforeFileDownload)
      OnBeforeFileDownload(static_cast<int>(entry.Index), file.Description, url);
    // Downloads are named by entry number from 1; the third entry goes to "<folder>/3".
    staged.push_back({folder.Path() + std::to_string(entry.Index + 1), entry.Target});
    DownloadUpdateFile(url, file, staged.back().Source, Agent, LowestRateWindowMs,
                       [&](uint64_t pos, uint64_t size) {
                         if (OnFileProgress) OnFileProgress(file.Target, pos, size);
                       });
  }
  InstallUpdateFiles(staged);
  // False when nothing was pending, which keeps DoUpdate from restarting.
  return !staged.empty();
}

void TWebUpdate::TellCannotInstall(const std::string& why) const {
  // With records off, RecordedValue returns "", which never matches the required non-empty
  // version, so every call tells.
  if (RecordedValue("CannotInstall") == info_->Version) return;
  Record("CannotInstall", info_->Version);
  if (OnCannotInstall) OnCannotInstall(why);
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
  qputenv(kRestartMark, "1");
  // On success execv replaces this process; the lines after it run only when it fails, and they
  // remove the mark again.
  execv(ProgramFileName().c_str(), argv.data());
  qunsetenv(kRestartMark);
  OutputDebugString("Update: the program could not be restarted");
}

bool StartFollowsUpdateRestart() {
  // The mark is read once and unset at once, so processes started later do not see it; the static
  // keeps the answer for every later call.
  static const bool follows = [] {
    const bool marked = qEnvironmentVariableIsSet(kRestartMark);
    qunsetenv(kRestartMark);
    return marked;
  }();
  return follows;
}

}  // namespace kalvex
