#include "webui/static_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/text_compare.h"

namespace kalvex {

namespace fs = std::filesystem;

namespace {

// True when `inner` is `folder` itself or lies below it (both canonical).
bool IsInside(const fs::path& folder, const fs::path& inner) {
  auto [f, i] = std::mismatch(folder.begin(), folder.end(), inner.begin(), inner.end());
  return f == folder.end() || (f->empty() && std::next(f) == folder.end());
}

}  // namespace

std::optional<std::string> ResolveRemoteFile(const std::string& remoteFolder,
                                             const std::string& requestPath) {
  if (requestPath.find('\0') != std::string::npos) return std::nullopt;
  std::string relative = requestPath;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  std::error_code ec;
  fs::path folder = fs::canonical(remoteFolder, ec);
  if (ec) return std::nullopt;
  fs::path file = fs::canonical(fs::path(remoteFolder) / fs::path(relative).relative_path(), ec);
  if (ec || !IsInside(folder, file) || file == folder) return std::nullopt;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file.string();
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
  std::string extension = fs::path(fileName).extension().string();
  for (const auto& entry : kTypes) {
    if (SameText(extension, entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}

}  // namespace kalvex
