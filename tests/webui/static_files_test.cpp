// Which file a request path names inside the remote folder, and content types.

#include "webui/static_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "web_test_support.h"

namespace kalvex {
namespace {

TEST(StaticFiles, PathsInsideTheFolderOnly) {
  webtest::TempFolder root;
  root.Put("remote/logo.png", "png");
  root.Put("remote/sub/x.css", "css");
  root.Put("status.tpl", "secret");
  root.Put("remote-other/y.css", "other");
  ASSERT_EQ(
      0, symlink((root.Path() + "status.tpl").c_str(), (root.Path() + "remote/out.tpl").c_str()));
  ASSERT_EQ(0, symlink((root.Path() + "remote/logo.png").c_str(),
                       (root.Path() + "remote/in.png").c_str()));
  std::string remote = root.Path() + "remote/";
  std::string canonicalRemote = std::filesystem::canonical(remote).string() + "/";
  struct Case {
    std::string path;
    std::string file;  // below the remote folder; empty: no file
  } cases[] = {
      {"/logo.png", "logo.png"},
      {"/sub/x.css", "sub/x.css"},
      {"/sub\\x.css", "sub/x.css"},
      {"/sub/../logo.png", "logo.png"},
      {"//logo.png", "logo.png"},
      {"/in.png", "logo.png"},  // a link that stays inside
      {"/../status.tpl", ""},
      {"/..\\status.tpl", ""},
      {"/sub/../../status.tpl", ""},
      {"/../remote-other/y.css", ""},
      {"/out.tpl", ""},  // a link that points out
      {"/missing.png", ""},
      {"/sub", ""},
      {"/sub/", ""},
      {"/", ""},
      {std::string("/logo.png\0.txt", 14), ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> file = ResolveRemoteFile(remote, c.path);
    if (c.file.empty()) {
      EXPECT_FALSE(file.has_value()) << c.path << " -> " << file.value_or("");
    } else {
      EXPECT_EQ(canonicalRemote + c.file, file.value_or("none")) << c.path;
    }
  }
  EXPECT_FALSE(ResolveRemoteFile(root.Path() + "no-such-folder/", "/logo.png").has_value());
}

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
      {"a", "application/octet-stream"},
      {"a.tar.gz", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type, ContentTypeForFile(c.name)) << c.name;
}

}  // namespace
}  // namespace kalvex
