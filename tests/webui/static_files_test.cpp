// Which file a request path names inside the remote folder, and content types.

#include "webui/static_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "web_test_support.h"

namespace kalvex {
namespace {

// Opens the file in binary mode so it compares byte for byte with what ReadRemoteFile returns. A
// missing file yields an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each case is checked both ways: the name the path resolves to and the bytes served.
TEST(StaticFiles, PathsInsideTheFolderOnly) {
  webtest::TempFolder root;
  root.Put("remote/logo.png", "png");
  root.Put("remote/sub/x.css", "css");
  root.Put("status.tpl", "secret");
  // This folder's name begins with "remote", so a plain string prefix test would take it as inside
  // the remote folder.
  root.Put("remote-other/y.css", "other");
  ASSERT_EQ(
      0, symlink((root.Path() + "status.tpl").c_str(), (root.Path() + "remote/out.tpl").c_str()));
  ASSERT_EQ(0, symlink((root.Path() + "remote/logo.png").c_str(),
                       (root.Path() + "remote/in.png").c_str()));
  // The relative links resolve from sub/: up.png stays inside, while out.tpl climbs two levels to
  // status.tpl.
  ASSERT_EQ(0, symlink("../logo.png", (root.Path() + "remote/sub/up.png").c_str()));
  ASSERT_EQ(0, symlink("../../status.tpl", (root.Path() + "remote/sub/out.tpl").c_str()));
  // Opening a FIFO for reading would wait for a writer, so it must be refused without being opened
  // as a file.
  ASSERT_EQ(0, mkfifo((root.Path() + "remote/pipe.css").c_str(), 0600));  // must not block
  std::string remote = root.Path() + "remote/";
  // Expected results are canonical paths with links resolved. For example, "/in.png" must give
  // canonicalRemote + "logo.png".
  std::string canonicalRemote = std::filesystem::canonical(remote).string() + "/";
  struct Case {
    std::string path;
    // A backslash counts as a separator, "//" is the same as "/", and ".." may be used while it
    // stays inside. Folders, the root and a path with an embedded NUL, 14 bytes here and not 9,
    // give no file.
    std::string file;  // below the remote folder; empty: no file
  } cases[] = {
      {"/logo.png", "logo.png"},
      {"/sub/x.css", "sub/x.css"},
      {"/sub\\x.css", "sub/x.css"},
      {"/sub/../logo.png", "logo.png"},
      {"//logo.png", "logo.png"},
      {"/in.png", "logo.png"},  // an absolute link that stays inside
      {"/sub/up.png", "logo.png"},  // a relative link that stays inside
      {"/../status.tpl", ""},
      {"/..\\status.tpl", ""},
      {"/sub/../../status.tpl", ""},
      {"/../remote-other/y.css", ""},
      {"/out.tpl", ""},  // a link that points out
      {"/sub/out.tpl", ""},
      {"/pipe.css", ""},
      {"/missing.png", ""},
      {"/sub", ""},
      {"/sub/", ""},
      {"/", ""},
      {std::string("/logo.png\0.txt", 14), ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> file = ResolveRemoteFile(remote, c.path);
    // Both functions are checked on every case, so a path refused by one must be refused by the
    // other too.
    std::optional<std::string> bytes = ReadRemoteFile(remote, c.path);
    if (c.file.empty()) {
      EXPECT_FALSE(file.has_value()) << c.path << " -> " << file.value_or("");
      EXPECT_FALSE(bytes.has_value()) << c.path << " -> " << bytes.value_or("");
    } else {
      EXPECT_EQ(canonicalRemote + c.file, file.value_or("none")) << c.path;
      EXPECT_EQ(FileText(canonicalRemote + c.file), bytes.value_or("none")) << c.path;
    }
  }
  // A remote folder that does not exist gives no file and no bytes.
  EXPECT_FALSE(ResolveRemoteFile(root.Path() + "no-such-folder/", "/logo.png").has_value());
  EXPECT_FALSE(ReadRemoteFile(root.Path() + "no-such-folder/", "/logo.png").has_value());
}

// The extension is matched without case and taken from the last path part only. "/img.d/readme"
// has none, a name made only of ".css" has none, and ".gz" is unknown, so all three give
// application/octet-stream.
TEST(StaticFiles, ContentTypeByExtension) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.css", "text/css"},
      {"a.HTML", "text/html"},
      {"a.png", "image/png"},
      {"a.svg", "image/svg+xml"},
      {"a.jpg", "image/jpeg"},
      {"a.ico", "image/x-icon"},
      {"a.js", "text/javascript"},
      {"/sub\\x.CSS", "text/css"},
      {"a", "application/octet-stream"},
      {"/img.d/readme", "application/octet-stream"},
      {"/.css", "application/octet-stream"},
      {"a.tar.gz", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type, ContentTypeForFile(c.name)) << c.name;
}

}  // namespace
}  // namespace kalvex
