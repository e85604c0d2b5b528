// The script engine against Lua 5.4 on equivalent programs (compile once, time the
// runs), and the template engine's compile-and-run of a status-page-sized template.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "script/builtins.h"
#include "script/objects.h"
#include "script/ps_script.h"
#include "webui/zt_script_parser.h"

namespace kalvex {
namespace {

// One benchmark program written twice, in the script language and in Lua; both texts compute the
// same number, so the "result" counters of the paired runs can be compared.
struct Program {
  const char* name;
  const char* pascal;
  const char* lua;
};

// Each script text defines a function and ends with a bare "Result := ..." statement outside any
// begin/end block; each Lua text returns its value from the chunk.
const Program kPrograms[] = {
    {"IntegerLoop",
     "function Run: Int64; var i: Integer; s: Int64; begin s := 0;"
     " for i := 1 to 1000000 do s := s + i; Result := s; end; Result := Run;",
     "local s = 0 for i = 1, 1000000 do s = s + i end return s"},
    {"StringBuilding",
     "function Run: Integer; var i: Integer; s: string; begin s := '';"
     " for i := 1 to 100000 do s := s + 'x' + IntToStr(i); Result := Length(s); end;"
     " Result := Run;",
     "local t = {} for i = 1, 100000 do t[#t + 1] = 'x' .. i end return #table.concat(t)"},
    {"FunctionCalls",
     "function Fib(n: Integer): Integer; begin if n < 2 then Result := n"
     " else Result := Fib(n - 1) + Fib(n - 2); end; Result := Fib(25);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end"
     " return fib(25)"},
    {"StringList",
     "function Run: Integer; var l: TStringList; i, n: Integer; begin l := TStringList.Create;"
     " for i := 1 to 5000 do l.Add('name' + IntToStr(i) + '=' + IntToStr(i)); n := 0;"
     " for i := 1 to 500 do n := n + Length(l.Values['NAME' + IntToStr(i * 10)]);"
     " l.Sort; l.Free; Result := n; end; Result := Run;",
     "local l = {} for i = 1, 5000 do l[#l + 1] = 'name' .. i .. '=' .. i end"
     " local function value(name) local key = name:lower() .. '='"
     "  for _, line in ipairs(l) do if line:sub(1, #key):lower() == key then"
     "   return line:sub(#key + 1) end end return '' end"
     " local n = 0 for i = 1, 500 do n = n + #value('NAME' .. (i * 10)) end"
     " table.sort(l, function(a, b) return a:lower() < b:lower() end) return n"},
    {"Sieve",
     "function Run: Integer; var flags: array of Boolean; i, j, n, count: Integer;"
     " begin n := 200000; SetLength(flags, n + 1); count := 0;"
     " for i := 2 to n do flags[i] := True;"
     " for i := 2 to n do if flags[i] then begin count := count + 1; j := i + i;"
     "  while j <= n do begin flags[j] := False; j := j + i; end; end;"
     " Result := count; end; Result := Run;",
     "local n = 200000 local flags = {} local count = 0"
     " for i = 2, n do flags[i] = true end"
     " for i = 2, n do if flags[i] then count = count + 1 local j = i + i"
     "  while j <= n do flags[j] = false j = j + i end end end"
     " return count"},
    {"BubbleSort",
     "function Run: Integer; var a: array[1..1000] of Integer; i, j, t: Integer; seed: Int64;"
     " begin seed := 42; for i := 1 to 1000 do begin"
     "  seed := (seed * 1103515245 + 12345) mod 2147483648; a[i] := seed mod 100000; end;"
     " for i := 1 to 999 do for j := 1 to 1000 - i do if a[j] > a[j + 1] then begin"
     "  t := a[j]; a[j] := a[j + 1]; a[j + 1] := t; end;"
     " Result := a[1] + a[500] + a[1000]; end; Result := Run;",
     "local a = {} local seed = 42 for i = 1, 1000 do"
     "  seed = (seed * 1103515245 + 12345) % 2147483648 a[i] = seed % 100000 end"
     " for i = 1, 999 do for j = 1, 1000 - i do if a[j] > a[j + 1] then"
     "  a[j], a[j + 1] = a[j + 1], a[j] end end end"
     " return a[1] + a[500] + a[1000]"},
    {"IntegerArithmetic",
     "function Run: Int64; var i: Integer; n, steps: Int64; begin steps := 0;"
     " for i := 1 to 20000 do begin n := i; while n <> 1 do begin"
     "  if n mod 2 = 0 then n := n div 2 else n := 3 * n + 1; steps := steps + 1; end; end;"
     " Result := steps; end; Result := Run;",
     "local steps = 0 for i = 1, 20000 do local n = i while n ~= 1 do"
     "  if n % 2 == 0 then n = n // 2 else n = 3 * n + 1 end steps = steps + 1 end end"
     " return steps"},
    {"StringScanning",
     "function Run: Integer; var s: string; c: Char; i, r, words, digits: Integer; inWord: Boolean;"
     " begin s := ''; for i := 1 to 2000 do s := s + 'word' + IntToStr(i) + ', ';"
     " words := 0; digits := 0; for r := 1 to 10 do begin inWord := False;"
     "  for i := 1 to Length(s) do begin c := s[i];"
     "   if (c >= '0') and (c <= '9') then digits := digits + 1;"
     "   if (c = ' ') or (c = ',') then inWord := False"
     "   else if not inWord then begin inWord := True; words := words + 1; end; end; end;"
     " Result := words + digits; end; Result := Run;",
     "local t = {} for i = 1, 2000 do t[#t + 1] = 'word' .. i .. ', ' end"
     " local s = table.concat(t) local byte = string.byte local words, digits = 0, 0"
     " for r = 1, 10 do local inWord = false for i = 1, #s do local c = byte(s, i)"
     "  if c >= 48 and c <= 57 then digits = digits + 1 end"
     "  if c == 32 or c == 44 then inWord = false"
     "  elseif not inWord then inWord = true words = words + 1 end end end"
     " return words + digits"},
};

// Compiles once before timing, so each iteration measures only Execute and the read of Result.
void BM_Script(benchmark::State& state, const Program& p) {
  TPSScript ps;
  // The program texts have no main begin/end block, which is why these two flags are set.
  ps.AllowNoBegin = ps.AllowNoEnd = true;
  // Result is registered as an Int64 host variable at compile time, so the script's top-level
  // assignment lands where GetVariable reads it after each run.
  ps.OnCompile = [](TPSScript& s) { s.AddRegisteredVariable("Result", "Int64"); };
  ps.Script = p.pascal;
  if (!ps.Compile()) {
    // Only the first compiler message is reported.
    state.SkipWithError(ps.CompilerMessages().front().MessageToString().c_str());
    return;
  }
  int64_t result = 0;
  for (auto _ : state) {
    if (!ps.Execute()) state.SkipWithError(ps.ExecErrorToString().c_str());
    // Reassigning result on every iteration and passing it to DoNotOptimize keeps the read from
    // being optimized away; the last value becomes the counter.
    benchmark::DoNotOptimize(result = ps.GetVariable("Result").i());
  }
  state.counters["result"] = static_cast<double>(result);  // equal to Lua's, or a program is wrong
}

void BM_Lua(benchmark::State& state, const Program& p) {
  // Each benchmark gets its own state with the standard libraries, which the programs use for
  // table and string functions.
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // luaL_loadstring only compiles the chunk; on failure the error message is left on top of the
  // stack.
  if (luaL_loadstring(L, p.lua) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  // luaL_ref pops the compiled function into the registry; since lua_pcall consumes the function
  // it calls, each iteration pushes it again with lua_rawgeti.
  int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  int64_t result = 0;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    // With one result requested, the stack top after the call is either the returned value or the
    // error message, and lua_tointeger gives 0 for the message.
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
    benchmark::DoNotOptimize(result = lua_tointeger(L, -1));
    // Popping that one value keeps the stack at the same depth on every iteration.
    lua_pop(L, 1);
  }
  state.counters["result"] = static_cast<double>(result);
  lua_close(L);
}

// The data a status page shows: 2 drives, 22 attributes.
struct PageData {
  // One string list per drive and per attribute, each wrapped as a heap object value before its
  // lines are added.
  std::vector<script::Value> devices, attributes;
  PageData() {
    for (int d = 0; d < 2; ++d) {
      auto* l = new script::ScriptStringList();
      devices.push_back(script::Value::Heap(script::Value::Obj, l));
      l->host_owned = true;
      l->Add("id=" + std::to_string(d));
      l->Add("name=ACME Drive " + std::to_string(d));
      // Only drive 0 gets a non-empty "active" value, so exactly one drive entry carries the
      // selected attribute.
      l->Add(d == 0 ? "active=selected=\"selected\"" : "active=");
    }
    for (int a = 0; a < 22; ++a) {
      auto* l = new script::ScriptStringList();
      attributes.push_back(script::Value::Heap(script::Value::Obj, l));
      l->host_owned = true;
      // Each of the 22 attribute lists gets the 11 keys with its index appended, so attribute 3
      // holds "id=3", "name=Attribute 3", "flags=CP3" and "image=health3".
      for (const char* key :
           {"id=", "name=Attribute ", "threshold=", "value=", "worst=", "raw=", "maxvalue=",
            "health=", "desc=Explanation of attribute ", "flags=CP", "image=health"})
        l->Add(std::string(key) + std::to_string(a));
    }
  }
};

// One template run: its benchmark name, its path relative to the source tree, and which engine
// call produces the output.
struct TemplateCase {
  const char* name;
  const char* relative_path;
  bool diagnostics;  // Compile with the diagnostics text, or Render as the service does
};

// Each iteration assigns the template again and then compiles or renders it, so loading and
// compiling are inside the timed loop; the two hooks supply what the templates call and read.
void BM_StatusPageTemplate(benchmark::State& state, const TemplateCase& c) {
  PageData data;
  TZtScriptParser engine;
  // Both hooks capture data by reference, which stays valid because engine, declared after data,
  // is destroyed first.
  engine.OnImportFunctionVariables = [&data](TPSScript& s) {
    // Format forwards its first argument as the format string and its second, an array of const,
    // to ScriptFormat.
    s.AddFunction(
        "function Format(const Format: string; const Args: array of const): string;",
        [](script::HostArgs& a) { return script::Value::S(script::ScriptFormat(a.Str(0), a[1])); });
    for (const char* v :
         {"graphics", "healthStatus", "performanceStatus", "temperatureStatus", "deviceName",
          "deviceSerial", "deviceFirmware", "deviceCapacity", "devicePartitionLetters"})
      s.AddRegisteredVariable(v, "String");
    for (const char* v : {"DeviceCount", "SmartAttributeCount", "deviceHealth", "devicePerformance",
                          "deviceTemperature"})
      s.AddRegisteredVariable(v, "Integer");
    // at() throws for an index outside the lists, so DeviceID must be 0 or 1 here, and 0 to 21 for
    // GetSmartAttributes, which indexes the attribute lists by the same argument.
    s.AddFunction("function GetDevice(DeviceID:Integer):TStringList;",
                  [&data](script::HostArgs& a) { return data.devices.at(a.Int(0)); });
    s.AddFunction("function GetSmartAttributes(DeviceID:Integer):TStringList;",
                  [&data](script::HostArgs& a) { return data.attributes.at(a.Int(0)); });
  };
  engine.OnBindVariables = [&data](TPSScript& s) {
    // DeviceCount 2 and SmartAttributeCount 22 are taken from the list sizes, so loops bounded by
    // them stay inside the range at() accepts.
    s.SetVarInt("DeviceCount", static_cast<int64_t>(data.devices.size()));
    s.SetVarInt("SmartAttributeCount", static_cast<int64_t>(data.attributes.size()));
    s.SetVarInt("deviceHealth", 98);
    s.SetVarInt("devicePerformance", 100);
    s.SetVarInt("deviceTemperature", 38);
    s.SetVarString("healthStatus", "good");
    s.SetVarString("performanceStatus", "good");
    s.SetVarString("temperatureStatus", "warning");
    s.SetVarString("deviceName", "ACME Drive 0");
    s.SetVarString("deviceSerial", "S123456");
    s.SetVarString("deviceFirmware", "1.0");
    s.SetVarString("deviceCapacity", "465.76");
    s.SetVarString("devicePartitionLetters", "C: D:");
    s.SetVarString("graphics", "/opt/kalvex/data/remote/");
  };
  // relative_path begins with a slash, so it is appended to the source folder as is.
  std::string path = std::string(KALVEX_SOURCE_DIR) + c.relative_path;
  for (auto _ : state) {
    engine.AssignTemplate(path);
    if (c.diagnostics)
      engine.Compile();
    else
      engine.Render();
    // Output shorter than 1000 characters counts as a failed render.
    if (engine.GetOutput().size() < 1000) state.SkipWithError("template did not render");
  }
}

// Each program is registered twice, as "Script/<name>" and "Lua/<name>", in milliseconds with five
// repetitions, of which only the aggregates are reported.
void Register() {
  for (const Program& p : kPrograms) {
    benchmark::RegisterBenchmark((std::string("Script/") + p.name).c_str(), BM_Script, p)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark((std::string("Lua/") + p.name).c_str(), BM_Lua, p)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  // A small page of its own, and the service's real page (a language file and the shared include).
  static const TemplateCase kTemplates[] = {
      {"Template/StatusPage", "/bench/script/status_page.tpl", true},
      {"Template/ServiceStatusPage", "/data/EN/status.tpl", false}};
  // The templates are timed in microseconds; their names point into the static table, so they stay
  // valid for the program's life.
  for (const TemplateCase& c : kTemplates) {
    benchmark::RegisterBenchmark(c.name, BM_StatusPageTemplate, c)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
}

// Register runs during static initialization of this constant, before the benchmark runner starts,
// because these benchmarks are registered by calls rather than by the BENCHMARK macro.
const bool registered = (Register(), true);

}  // namespace
}  // namespace kalvex
