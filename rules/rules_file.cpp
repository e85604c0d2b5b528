// The rules file: it holds the e-mail settings, so only its owner may read it; it
// is replaced whole, so a crash or a full disk never leaves it truncated.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/base/errors.h"
#include "platform/base/file_descriptor.h"
#include "rules/action_rules.h"
#include "rules/xml_reading.h"

namespace kalvex {

namespace {

constexpr mode_t kOwnerOnly = 0600;
// A save writes "rules.xml.saving-XXXXXX" first; the tag keeps a name like
// "rules.xml.backup" that a user made out of the clean-up at start.
constexpr const char* kTempTag = ".saving-";
constexpr size_t kTempCharacters = 6;  // what mkstemp puts in place of "XXXXXX"

[[noreturn]] void RaiseCreateError(const std::string& filename, int error) {
  throw Exception("Cannot create file \"" + filename + "\". " + std::strerror(error));
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The whole content of an open file; none (with errno set) when a read fails.
std::optional<std::string> ReadAll(int fd) {
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

// A file others may read or write becomes the owner's alone; a root service also takes
// ownership of a file someone else owns, so no one else can change its actions.
void RestrictToOwner(int fd, const struct stat& info) {
  // Failures leave the file as it was: loading it matters more than repairing it.
  if (geteuid() == 0 && info.st_uid != 0 && fchown(fd, 0, 0) != 0) return;
  if ((info.st_mode & 07777) != kOwnerOnly) fchmod(fd, kOwnerOnly);
}

std::string ReadError(const std::string& filename, const std::string& reason) {
  return "The rules file \"" + filename + "\" cannot be read: " + reason;
}

}  // namespace

std::string TActionRules::LoadFromFile(const std::string& filename) {
  FileDescriptor file(open(filename.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return errno == ENOENT ? "" : ReadError(filename, std::strerror(errno));
  struct stat info {};
  if (fstat(file.get(), &info) != 0) return ReadError(filename, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return ReadError(filename, "it is not a file");
  RestrictToOwner(file.get(), info);
  const std::optional<std::string> bytes = ReadAll(file.get());
  if (!bytes) return ReadError(filename, std::strerror(errno));
  const std::optional<std::string> text = DecodeXmlBytes(*bytes);
  if (!text) return ReadError(filename, "its encoding is not supported");
  pugi::xml_document doc;
  std::string refusal = XmlParseError(*text, doc);
  if (refusal.empty()) {
    refusal = LoadFromRoot(doc.document_element());
  } else {
    refusal = "The rules XML does not parse: " + refusal;
  }
  return refusal.empty() ? "" : "The rules file \"" + filename + "\" was not loaded. " + refusal;
}

void TActionRules::SaveToFile(const std::string& filename) const {
  const std::string bytes = "\xEF\xBB\xBF" + SaveToXMLString();
  std::string temp = filename + kTempTag + "XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) RaiseCreateError(filename, errno);
  const bool written = fchmod(fd, kOwnerOnly) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  const int writeError = errno;
  if (close(fd) != 0 || !written) {
    unlink(temp.c_str());
    RaiseCreateError(filename, written ? errno : writeError);
  }
  if (rename(temp.c_str(), filename.c_str()) != 0) {
    const int renameError = errno;
    unlink(temp.c_str());
    RaiseCreateError(filename, renameError);
  }
}

void TActionRules::RemoveStaleTempFiles(const std::string& filename) {
  const size_t slash = filename.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : filename.substr(0, slash + 1);
  const std::string prefix = filename.substr(slash == std::string::npos ? 0 : slash + 1) + kTempTag;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + kTempCharacters || !name.starts_with(prefix)) continue;
    struct stat info {};
    const std::string path = folder + name;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}

}  // namespace kalvex
