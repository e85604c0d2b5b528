/*
 * Builds systemd unit texts for a service, plus a socket unit when a socket path is given, writes
 * them into the unit folder and links them into wants folders. InstallServiceUnits refuses a
 * service that exists already, writes through WriteUnits and, on any Exception, removes whatever
 * was written before rethrowing. UninstallServiceUnits removes links first, then units. Both ask
 * systemd to reload unless KALVEX_SYSTEMD_DIR is set. Inputs are checked for line breaks, relative
 * paths and unit name characters, and "%" is doubled.
 */
#include "platform/system/service_install.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/base/errors.h"
#include "platform/system/system_shutdown.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

constexpr char kDefaultFolder[] = "/etc/systemd/system";
constexpr char kServiceWants[] = "multi-user.target.wants";
constexpr char kSocketWants[] = "sockets.target.wants";

void RejectLineBreaks(const std::string& text, const char* what) {
  // A line break would end the setting and let the rest be read as a further line of the unit.
  if (text.find_first_of("\r\n") != std::string::npos) {
    throw Exception(std::string("Line break in the service's ") + what);
  }
}

// systemd expands "%" specifiers in every setting.
std::string EscapeSpecifiers(const std::string& text) {
  std::string escaped;
  // For example "50% load" becomes "50%% load".
  for (char c : text) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

// One word of ExecStart: quoted, with "\", "\"", "%" and "$" kept literal.
std::string QuoteCommandWord(const std::string& word) {
  // For example /opt/my "app" becomes "/opt/my \"app\"", and a "$" or "%" is doubled.
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '\\' || c == '"') quoted += '\\';
    if (c == '%') quoted += '%';
    if (c == '$') quoted += '$';
    quoted += c;
  }
  return quoted + "\"";
}

void RequireUnitName(const std::string& name) {
  // Empty names and any other character, such as "/" or a space, throw, so "<name>.service" is a
  // single file name inside the unit folder.
  const bool valid = !name.empty() && name.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789:_.-") == std::string::npos;
  if (!valid) throw Exception("Invalid service name \"" + name + "\"");
}

void RequireAbsolute(const std::string& path, const char* what) {
  if (path.empty() || path[0] != '/') {
    throw Exception(std::string("The service's ") + what + " must be an absolute path");
  }
}

fs::path Folder() { return fs::path(SystemdUnitFolder()); }

void WriteFile(const fs::path& path, const std::string& text) {
  // The text goes to a ".tmp" sibling and is renamed into place, so the unit file is never seen
  // half-written.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Closing flushes, so this check catches a failed open as well as a failed write.
    if (!out) throw Exception("Cannot write " + path.string());
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    throw Exception("Cannot write " + path.string());
  }
}

void Link(const fs::path& unit, const char* wantsFolder) {
  const fs::path folder = Folder() / wantsFolder;
  std::error_code error;
  // A failure here is not reported by itself; a missing folder shows up as the symlink error.
  fs::create_directories(folder, error);
  const fs::path link = folder / unit.filename();
  // Removing an old link first lets a reinstall succeed; the remove error is overwritten by
  // create_symlink's.
  fs::remove(link, error);
  fs::create_symlink(unit, link, error);
  if (error) throw Exception("Cannot link " + link.string() + ": " + error.message());
}

void RemoveIfThere(const fs::path& path) {
  std::error_code error;
  // fs::remove reports no error for a path that is not there, so absent files are fine, which lets
  // RemoveUnits undo a partial install.
  fs::remove(path, error);
  if (error) throw Exception("Cannot remove " + path.string() + ": " + error.message());
}

// systemd reads unit files again only when told; a scratch folder needs no telling.
void ReloadSystemd() {
  // Whenever the variable is set, the reload is skipped.
  if (std::getenv("KALVEX_SYSTEMD_DIR") != nullptr) return;
  RunCommandAndWait({"systemctl", "daemon-reload"});
}

void WriteUnits(const ServiceUnit& unit, const fs::path& service, const fs::path& socket) {
  WriteFile(service, ServiceUnitText(unit));
  if (!unit.socketPath.empty()) WriteFile(socket, SocketUnitText(unit));
  // stManual writes the unit without a link; stDisabled leaves the socket unlinked as well.
  if (unit.startType == TStartType::stAuto) Link(service, kServiceWants);
  if (!unit.socketPath.empty() && unit.startType != TStartType::stDisabled) {
    Link(socket, kSocketWants);
  }
}

void RemoveUnits(const std::string& name) {
  const fs::path service = Folder() / (name + ".service");
  const fs::path socket = Folder() / (name + ".socket");
  // Links go before units, so no link is left pointing at a removed unit.
  RemoveIfThere(Folder() / kServiceWants / service.filename());
  RemoveIfThere(Folder() / kSocketWants / socket.filename());
  RemoveIfThere(socket);
  RemoveIfThere(service);
}

}  // namespace

std::string SystemdUnitFolder() {
  const char* folder = std::getenv("KALVEX_SYSTEMD_DIR");
  // An empty variable counts as unset.
  return folder != nullptr && *folder != 0 ? folder : kDefaultFolder;
}

std::string ServiceUnitText(const ServiceUnit& unit) {
  RequireUnitName(unit.name);
  RejectLineBreaks(unit.displayName, "display name");
  RejectLineBreaks(unit.programPath, "program path");
  RequireAbsolute(unit.programPath, "program path");
  RejectLineBreaks(unit.documentation, "documentation");
  std::string text = "[Unit]\nDescription=" + EscapeSpecifiers(unit.displayName) + "\n";
  if (!unit.documentation.empty()) {
    text += "Documentation=" + EscapeSpecifiers(unit.documentation) + "\n";
  }
  // Alarm e-mails and URL actions need the network; the service starts without it too.
  text += "Wants=network-online.target\nAfter=network-online.target\n\n";
  text += "[Service]\nType=simple\nExecStart=" + QuoteCommandWord(unit.programPath) + "\n";
  text += "Restart=on-failure\n\n";
  text += "[Install]\n";
  if (unit.startType == TStartType::stAuto) text += "WantedBy=multi-user.target\n";
  // Also= makes enabling the service enable its socket unit too.
  if (!unit.socketPath.empty()) text += "Also=" + unit.name + ".socket\n";
  return text;
}

std::string SocketUnitText(const ServiceUnit& unit) {
  RequireUnitName(unit.name);
  RejectLineBreaks(unit.displayName, "display name");
  RejectLineBreaks(unit.socketPath, "socket path");
  RequireAbsolute(unit.socketPath, "socket path");
  std::string text = "[Unit]\nDescription=" + EscapeSpecifiers(unit.displayName) + "\n\n";
  // Any local process may connect, as any process may create the class.
  text += "[Socket]\nListenStream=" + EscapeSpecifiers(unit.socketPath) + "\nSocketMode=0666\n";
  text += "Service=" + unit.name + ".service\n\n";
  text += "[Install]\nWantedBy=sockets.target\n";
  return text;
}

void InstallServiceUnits(const ServiceUnit& unit) {
  RequireUnitName(unit.name);
  const fs::path service = Folder() / (unit.name + ".service");
  const fs::path socket = Folder() / (unit.name + ".socket");
  std::error_code error;
  // A check that fails with an error counts as no service.
  if (fs::exists(service, error)) throw Exception("The specified service already exists");
  fs::create_directories(Folder(), error);
  try {
    WriteUnits(unit, service, socket);
  } catch (const Exception&) {
    try {
      // Undo errors are swallowed so the original exception is the one rethrown below.
      RemoveUnits(unit.name);
    } catch (const Exception&) {
      // The first fault is the one to report.
    }
    throw;
  }
  ReloadSystemd();
}

void UninstallServiceUnits(const std::string& name) {
  RequireUnitName(name);
  std::error_code error;
  // Only the service unit is checked; a lone socket unit or link does not count as installed.
  if (!fs::exists(Folder() / (name + ".service"), error)) {
    throw Exception("The specified service does not exist as an installed service");
  }
  RemoveUnits(name);
  ReloadSystemd();
}

void CreateSystemGroup(const std::string& name) {
  // --force: a group that is there already is success, so no look-up of our own.
  std::vector<std::string> command{"groupadd", "--system", "--force"};
  // The prefix option goes before the group name, which groupadd takes last.
  if (const char* prefix = std::getenv("KALVEX_GROUP_PREFIX"); prefix != nullptr && *prefix) {
    command.insert(command.end(), {"--prefix", prefix});
  }
  command.push_back(name);
  if (RunCommandAndWait(command) != 0) throw Exception("Cannot create the group " + name);
}

}  // namespace kalvex
