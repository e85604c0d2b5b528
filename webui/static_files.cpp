#include "webui/static_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/base/errors.h"
#include "platform/base/file_descriptor.h"
#include "platform/text/text_compare.h"

namespace kalvex {

namespace fs = std::filesystem;

namespace {

// Non-blocking, so a FIFO in the folder cannot hold a worker; it is refused as not regular.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// True when `inner` is `folder` itself or lies below it (both canonical).
bool IsInside(const fs::path& folder, const fs::path& inner) {
  auto [f, i] = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
  return f == folder.end() || (f->empty() && std::next(f) == folder.end());
}

std::string RelativePart(const std::string& requestPath) {
  std::string relative = requestPath;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  relative.erase(0, relative.find_first_not_of('/'));
  return relative;
}

// The kernel keeps the walk below the folder. Absolute symbolic links (even ones that
// point back inside) and kernels without openat2 give -1 with errno set; the caller
// then decides through the canonical paths.
int OpenBeneath(const std::string& remoteFolder, const std::string& relative) {
  FileDescriptor folder(open(remoteFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return -1;
  open_how how{};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, folder.get(), relative.c_str(), &how, sizeof how));
}

bool NeedsCanonicalCheck(int error) {
  return error == EXDEV || error == ELOOP || error == EAGAIN || error == ENOSYS || error == EPERM;
}

int OpenRemoteFile(const std::string& remoteFolder, const std::string& requestPath) {
  if (requestPath.find('\0') != std::string::npos) return -1;
  const std::string relative = RelativePart(requestPath);
  if (relative.empty()) return -1;
  int fd = OpenBeneath(remoteFolder, relative);
  if (fd >= 0 || !NeedsCanonicalCheck(errno)) return fd;
  std::optional<std::string> file = ResolveRemoteFile(remoteFolder, requestPath);
  return file ? open(file->c_str(), kOpenFlags) : -1;
}

std::string ReadAll(int fd, size_t size, const std::string& requestPath) {
  std::string bytes(size, '\0');
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Exception("Cannot read file " + requestPath);
    if (n == 0) break;  // the file shrank while it was read
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

std::optional<std::string> ResolveRemoteFile(const std::string& remoteFolder,
                                             const std::string& requestPath) {
  if (requestPath.find('\0') != std::string::npos) return std::nullopt;
  std::error_code ec;
  fs::path folder = fs::canonical(remoteFolder, ec);
  if (ec) return std::nullopt;
  fs::path file = fs::canonical(fs::path(remoteFolder) / RelativePart(requestPath), ec);
  if (ec || !IsInside(folder, file) || file == folder) return std::nullopt;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file.string();
}

std::optional<std::string> ReadRemoteFile(const std::string& remoteFolder,
                                          const std::string& requestPath) {
  FileDescriptor fd(OpenRemoteFile(remoteFolder, requestPath));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return ReadAll(fd.get(), static_cast<size_t>(info.st_size), requestPath);
}

std::string ContentTypeForFile(const std::string& fileName) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {".html", "text/html"},        {".htm", "text/html"},       {".css", "text/css"},
      {".js", "text/javascript"},    {".txt", "text/plain"},      {".xml", "text/xml"},
      {".json", "application/json"}, {".png", "image/png"},       {".gif", "image/gif"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},     {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},      {".webp", "image/webp"},     {".woff", "font/woff"},
      {".woff2", "font/woff2"},      {".pdf", "application/pdf"},
  };
  // The extension of the last name in the path ("/" or "\" separated); a name that
  // only starts with a dot has none.
  const size_t nameStart = fileName.find_last_of("/\\") + 1;  // npos + 1 == 0
  const size_t dot = fileName.rfind('.');
  if (dot != std::string::npos && dot > nameStart) {
    const std::string extension = fileName.substr(dot);
    for (const auto& entry : kTypes) {
      if (SameText(extension, entry.extension)) return entry.type;
    }
  }
  return "application/octet-stream";
}

}  // namespace kalvex
