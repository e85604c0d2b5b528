#include "service/service_state.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/system/service_event_log.h"
#include "service/kalvex_service.h"
#include "service/service_folder.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

constexpr char kRulesName[] = "rules.xml";

// Moves the file, across file systems too; false when `to` could not be made whole,
// and then `from` stays as it was.
bool MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return true;
  const fs::path partial = to.string() + ".moving";
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(partial, to, error);
  std::error_code ignored;
  if (error) {
    fs::remove(partial, ignored);
    return false;
  }
  fs::remove(from, ignored);
  return true;
}

void Report(const std::string& text) { ReportEvent(kServiceName, TEventLogType::Error, text); }

// Moves the file `name` that an earlier version kept beside the program into `state`,
// never over one already there. Answers the file to use: the old one, where it is, when
// it could not be moved (reported with `consequence`).
fs::path MoveToStateFolder(const fs::path& state, const std::string& name,
                           const std::string& consequence) {
  const fs::path now = state / name;
  const fs::path old = fs::path(ServiceFolder()) / name;
  std::error_code error;
  if (old == now || !fs::exists(old, error) || fs::exists(now, error)) return now;
  if (MoveFile(old, now)) return now;
  Report("Cannot move " + old.string() + " to " + now.string() + consequence);
  return old;
}

}  // namespace

std::string PrepareRulesFile() {
  const fs::path state = ServiceStateFolder();
  std::error_code error;
  fs::create_directories(state, error);
  if (error) Report("Cannot create the state folder " + state.string() + ": " + error.message());
  // The drive logs tell which drives were seen before; left beside the program, every
  // drive would count as new again and its log be uploaded again.
  // The attribute database, also a .dat, belongs beside the program.
  const fs::path database = fs::path(ServiceAttributeDataBase()).filename();
  std::vector<std::string> logs;  // listed first: the folder is not changed while read
  for (fs::directory_iterator it(ServiceFolder(), error), end; !error && it != end;
       it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() == ".dat" && file.filename() != database && it->is_regular_file(error)) {
      logs.push_back(file.filename().string());
    }
  }
  for (const std::string& log : logs) MoveToStateFolder(state, log, "; it stays where it is.");
  return MoveToStateFolder(state, kRulesName, "; the service uses it where it is.").string();
}

}  // namespace kalvex
