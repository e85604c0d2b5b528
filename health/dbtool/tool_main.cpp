/*
 * Runs the tool: with exactly two arguments it reads the input whole, builds the enciphered
 * database with the service passphrase, and writes it through a temporary file renamed over the
 * output. Every failure becomes an Exception caught at the top, printed as one line after
 * "kalvex_dbtool: ", and turned into exit code 1. Build errors are also prefixed with the input
 * path, while read and write errors already name their path.
 */
#include "health/dbtool/tool_main.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "health/dbtool/database_build.h"
#include "health/service_passphrase.h"
#include "platform/base/errors.h"

namespace kalvex {

namespace {

std::string ReadWholeFile(const std::string& path) {
  // For a missing path is_directory is false and its error is ignored, so the open then fails and
  // errno supplies a reason such as "No such file or directory".
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    throw Exception("cannot read " + path + ": it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw Exception("cannot read " + path + ": " + std::strerror(errno));
  return content.str();
}

// Written beside the target and renamed into place, so a failed run never leaves a
// truncated database that a build would take as up to date.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  std::error_code error;
  if (out) std::filesystem::rename(temporary, path, error);
  if (!out || error) {
    // The reason is taken before remove reuses error, and an errno of 0 falls back to EIO so the
    // message never ends empty.
    const std::string reason = error ? error.message() : std::strerror(errno ? errno : EIO);
    std::filesystem::remove(temporary, error);
    throw Exception("cannot write " + path + ": " + reason);
  }
}

}  // namespace

int RunDbTool(int argc, const char* const* argv, std::ostream& err) {
  if (argc != 3) {
    err << "usage: kalvex_dbtool <input.xml> <output.dat>\n";
    return 1;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  try {
    std::string xml = ReadWholeFile(input);
    std::string database;
    try {
      database = BuildAttributeDatabase(xml, kServicePassphrase);
    } catch (const Exception& e) {
      throw Exception(input + ": " + e.Message());
    }
    WriteWholeFile(output, database);
  } catch (const Exception& e) {
    err << "kalvex_dbtool: " << e.Message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kalvex
