#pragma once
// TWebUpdate: the desktop program's update component. It reads the update
// information at URL (see update_info.h), tells whether it offers a version newer
// than the installed one, and downloads, checks (size and CRC-32) and installs its
// files below the program's folder. Files that already match are not fetched; the
// version installed is recorded ("Version" under LastURLEntry), so it is offered
// only once. Before any download it checks that every target can be replaced and
// that the files fit. Its own failures are caught, logged to the debug output and
// kept in LastError(); the installed files are then untouched.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "modules/update_download.h"
#include "modules/update_info.h"

namespace kalvex {

struct TLastURLEntry {
  bool Save = true;
  std::string Section = "Updates";
  std::string Key;  // below HKEY_CURRENT_USER; empty: nothing saved
};

class TWebUpdate {
 public:
  TWebUpdate();

  std::string URL;  // the update information
  std::string Agent = "TWebUpdate";
  TLastURLEntry LastURLEntry;    // "LastURL" under Key\Section: the information last read
  std::string LanguageID;        // kept for the caller; the information has no per-language text
  std::string TempDirectory;     // the download folder
  std::string InstallFolder;     // the files an update replaces live below it (ends with "/")
  std::string InstalledVersion;  // the built one; a recorded newer one counts instead
  // The span over which a file must arrive at kLowestUpdateBytesPerSecond at least.
  int LowestRateWindowMs = kLowestRateWindowMs;
  // This start was made by an update's restart: an update that asks for another
  // restart is not installed now (a server that offers a new version at every
  // request would restart the program without end); the next start installs it.
  bool AfterRestart;

  // Before each file's download; the handler may change the address.
  std::function<void(int FileIdx, const std::string& FileDescription, std::string& URL)>
      OnBeforeFileDownload;
  // As the file's bytes arrive; Size is the file's size from the information.
  std::function<void(const std::string& FileName, uint64_t Pos, uint64_t Size)> OnFileProgress;
  // After an installed update that asks for a restart; Allow starts as false.
  std::function<void(bool& Allow)> OnAppRestart;
  // Told once per offered version that the update cannot be installed here (a
  // program folder the user cannot write).
  std::function<void(const std::string& Why)> OnCannotInstall;
  // Runs when the restart is allowed; by default replaces this process with a new
  // start of the program (execv), returning only when that fails.
  std::function<void()> Restart;

  // Reads the information at URL; true when its version is newer than
  // InstalledVersion. InitPath has no meaning for this component.
  bool NewVersionAvailable(bool InitPath = false);
  // Downloads, checks and installs the files of the information last read (read
  // now when there is none) that differ from the installed ones; true when every
  // file is in place. Asks for a restart only when a file was replaced.
  bool DoUpdate();

  const std::string& LastError() const { return lastError_; }

 private:
  void ReadInfo();
  void SaveLastURL() const;
  // The key below HKEY_CURRENT_USER the records go to; empty when none are kept.
  std::string RecordKeyPath() const;
  std::string RecordedValue(const std::string& name) const;
  void Record(const std::string& name, const std::string& value) const;
  std::string EffectiveInstalledVersion() const;
  bool Install();  // true when files were replaced
  void TellCannotInstall(const std::string& why) const;
  void Fail(const std::string& why);

  std::optional<TUpdateInfo> info_;
  std::string lastError_;
};

// Replaces the process with a new start of the running program, same arguments,
// marked as made by an update's restart.
void RestartProgram();
// Whether this process was started by RestartProgram; the mark is taken out of the
// environment at the first call, so that nothing started from here inherits it.
bool StartFollowsUpdateRestart();

}  // namespace kalvex
