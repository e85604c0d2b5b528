#pragma once
// An installed program in a scratch folder and the maker's update server on
// loopback offering version 101 of it.

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "desktop/product_constants.h"
#include "desktop/program_paths.h"
#include "tests/modules/local_http_server.h"
#include "tests/service/service_test_support.h"

namespace kalvex::test {

inline std::string Crc32Hex(const std::string& bytes) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                          static_cast<uInt>(bytes.size()));
  char text[9];
  snprintf(text, sizeof text, "%08lX", crc);
  return text;
}

// One file of an update: what the server serves, and what the information announces.
struct OfferedFile {
  std::string target;
  std::string served;
  std::string announced;  // the content whose size and CRC-32 the information gives
};

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFileNameForTesting(folder_.Path() + "program/TELMORA_KALVEX");
    folder_.Put("program/TELMORA_KALVEX", "program 100");
    folder_.Put("program/Data/EN/splash.png", "old splash");
    std::filesystem::permissions(folder_.Path() + "program/TELMORA_KALVEX",
                                 std::filesystem::perms(0755));
    std::filesystem::create_directories(folder_.Path() + "tmp");
  }
  void TearDown() override { SetProgramFileNameForTesting(""); }

  std::string ProgramFolder() const { return folder_.Path() + "program/"; }
  std::string InfoPath() const {
    return "/updates/" + GetProductID() + "/" + GetProductVersion() + ".inf";
  }

  // Serves the information for `version` with `files` (served under /files/<n>).
  void Offer(const std::string& version, bool restart, const std::vector<OfferedFile>& files) {
    std::ostringstream info;
    info << "[Update]\nVersion=" << version << "\nRestart=" << (restart ? 1 : 0) << "\n";
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string path = "/files/" + std::to_string(i + 1);
      server_.Set(path, {200, files[i].served});
      info << "[File" << i + 1 << "]\nURL=" << path << "\nSize=" << files[i].announced.size()
           << "\nCRC32=" << Crc32Hex(files[i].announced) << "\nTarget=" << files[i].target
           << "\nDescription=file " << i + 1 << "\n";
    }
    server_.Set(InfoPath(), {200, info.str()});
  }

  // Every file below the program's folder with its bytes (symbolic links as "->target").
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ProgramFolder())) {
      const std::string name = entry.path().string().substr(ProgramFolder().size());
      if (entry.is_symlink()) {
        files[name] = "->" + std::filesystem::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[name] = bytes.str();
      } else {
        files[name + "/"] = "";
      }
    }
    return files;
  }
  bool TempFolderEmpty() const { return std::filesystem::is_empty(folder_.Path() + "tmp"); }

  ScopedRegistry registry_;
  TempFolder folder_;
  LocalHttpServer server_;
};

}  // namespace kalvex::test
