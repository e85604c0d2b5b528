#include "service/service_state.h"

#include <filesystem>
#include <system_error>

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

}  // namespace

std::string PrepareRulesFile() {
  const fs::path state = ServiceStateFolder();
  std::error_code error;
  fs::create_directories(state, error);
  if (error) Report("Cannot create the state folder " + state.string() + ": " + error.message());
  const fs::path rules = state / kRulesName;
  const fs::path old = fs::path(ServiceFolder()) / kRulesName;
  if (old == rules || !fs::exists(old, error) || fs::exists(rules, error)) return rules;
  if (MoveFile(old, rules)) return rules;
  Report("Cannot move " + old.string() + " to " + rules.string() +
         "; the service uses it where it is.");
  return old;
}

}  // namespace kalvex
