/*
 * Compiles and runs one script for a test and returns everything it produced as a single UTF-8
 * string. RunScript configures a TPSScript, registers WriteLn, Write and TempFileName in its
 * OnCompile hook, and reads {$I} includes from include_dir through OnNeedFile. The TempFiles
 * object lives on RunScript's stack, so its destructor deletes every file handed to the script
 * when RunScript returns.
 */
#include "tests/script/script_runner.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/base/errors.h"
#include "platform/text/text_convert.h"
#include "script/ps_script.h"

namespace kalvex::test {

namespace {

// Files made for one run by TempFileName, removed when the run is over.
class TempFiles {
 public:
  TempFiles() = default;
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;
  ~TempFiles() {
    std::error_code ignored;
    // The error_code overload keeps a file the script already deleted from throwing out of the
    // destructor.
    for (const auto& path : paths_) std::filesystem::remove(path, ignored);
  }
  std::string Make() {
    std::string path = (std::filesystem::temp_directory_path() / "kalvex_script_XXXXXX").string();
    // mkstemp overwrites the trailing XXXXXX in place, so the template must sit in the string's
    // own writable buffer.
    int fd = mkstemp(path.data());
    if (fd < 0) throw Exception("Cannot make a temporary file in " + path);
    // Only the name goes to the script, so the descriptor is closed at once.
    close(fd);
    paths_.push_back(path);
    return path;
  }

 private:
  std::vector<std::string> paths_;
};

}  // namespace

std::string RunScript(const std::string& source, const std::string& include_dir) {
  TPSScript ps;
  ps.Script = Utf8ToAnsi(source);  // scripts hold 8-bit text, as the engine gives them
  ps.UsePreProcessor = true;
  ps.AllowNoBegin = true;
  ps.AllowNoEnd = true;
  // Caps the number of steps a run may take, so an endless loop in a test script cannot stall the
  // test.
  ps.Limits.max_steps = 10'000'000;
  std::string out;
  TempFiles temp_files;
  // The host functions are added at compile time, so the compiler knows these names when it checks
  // the script's calls.
  ps.OnCompile = [&out, &temp_files](TPSScript& s) {
    s.AddFunction("procedure WriteLn(AText: string);", [&out](script::HostArgs& a) {
      out += a.Str(0) + "\n";
      return script::Value();
    });
    s.AddFunction("procedure Write(AText: string);", [&out](script::HostArgs& a) {
      out += a.Str(0);
      return script::Value();
    });
    s.AddFunction("function TempFileName: string;",
                  [&temp_files](script::HostArgs&) { return script::Value::S(temp_files.Make()); });
  };
  ps.OnNeedFile = [&include_dir](const std::string& name, std::string& text) {
    std::ifstream in(include_dir + "/" + name, std::ios::binary);
    // A file that cannot be opened answers false and leaves text as it was.
    if (!in) return false;
    std::stringstream buf;
    buf << in.rdbuf();
    text = Utf8ToAnsi(buf.str());
    return true;
  };
  bool compiled = false;
  try {
    compiled = ps.Compile();
  } catch (const Exception& e) {
    // A throwing compile returns only this line and drops any output and compiler messages.
    return "Compile raised: " + e.Message() + "\n";
  }
  // Short-circuit: Execute is never called after a failed compile.
  bool ran = compiled && ps.Execute();
  // Compiler messages follow the script's own output, so expected texts list the output first.
  for (const auto& m : ps.CompilerMessages()) out += m.MessageToString() + "\n";
  // The run-time error line appears only when compiling succeeded and running failed.
  if (compiled && !ran) out += "Runtime error: " + ps.ExecErrorToString() + "\n";
  return AnsiToUtf8(out);
}

}  // namespace kalvex::test
