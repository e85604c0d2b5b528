// Feeds arbitrary text to the compiler and runs what compiles under tight limits:
// no input may crash, hang or leak.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/errors.h"
#include "script/ps_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  kalvex::TPSScript ps;
  ps.Script = text;
  ps.UsePreProcessor = true;
  ps.AllowNoBegin = true;
  ps.AllowNoEnd = true;
  ps.Limits.max_steps = 20000;
  ps.Limits.max_call_depth = 200;
  ps.Limits.max_string = 1 << 16;
  ps.Limits.max_array = 1 << 12;
  ps.Limits.file_access = false;  // mutated inputs must not write the machine's files
  ps.OnCompile = [](kalvex::TPSScript& s) {
    s.AddFunction("procedure WriteLn(AText: string);",
                  [](kalvex::script::HostArgs&) { return kalvex::script::Value(); });
    s.AddFunction("procedure Write(AText: string);",
                  [](kalvex::script::HostArgs&) { return kalvex::script::Value(); });
    s.AddRegisteredVariable("DeviceCount", "Integer");
  };
  // "self" includes the input itself, so include nesting is exercised too.
  ps.OnNeedFile = [&text](const std::string& name, std::string& out) {
    if (name == "self")
      out = text;
    else if (name == "small.inc")
      out = "var IncVar: Integer;";
    else
      return false;
    return true;
  };
  try {
    if (ps.Compile()) ps.Execute();
  } catch (const kalvex::Exception&) {
    // an include found nowhere: Compile raises, as it should
  }
  return 0;
}
