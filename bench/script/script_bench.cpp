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

struct Program {
  const char* name;
  const char* pascal;
  const char* lua;
};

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
};

void BM_Script(benchmark::State& state, const Program& p) {
  TPSScript ps;
  ps.AllowNoBegin = ps.AllowNoEnd = true;
  ps.OnCompile = [](TPSScript& s) { s.AddRegisteredVariable("Result", "Int64"); };
  ps.Script = p.pascal;
  if (!ps.Compile()) {
    state.SkipWithError(ps.CompilerMessages().front().MessageToString().c_str());
    return;
  }
  for (auto _ : state) {
    if (!ps.Execute()) state.SkipWithError(ps.ExecErrorToString().c_str());
    benchmark::DoNotOptimize(ps.GetVariable("Result").i());
  }
}

void BM_Lua(benchmark::State& state, const Program& p) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, p.lua) != LUA_OK) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
    benchmark::DoNotOptimize(lua_tointeger(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
}

// The data a status page shows: 2 drives, 22 attributes.
struct PageData {
  std::vector<script::Value> devices, attributes;
  PageData() {
    for (int d = 0; d < 2; ++d) {
      auto* l = new script::ScriptStringList();
      devices.push_back(script::Value::Heap(script::Value::Obj, l));
      l->host_owned = true;
      l->Add("id=" + std::to_string(d));
      l->Add("name=ACME Drive " + std::to_string(d));
      l->Add(d == 0 ? "active=selected=\"selected\"" : "active=");
    }
    for (int a = 0; a < 22; ++a) {
      auto* l = new script::ScriptStringList();
      attributes.push_back(script::Value::Heap(script::Value::Obj, l));
      l->host_owned = true;
      for (const char* key :
           {"id=", "name=Attribute ", "threshold=", "value=", "worst=", "raw=", "maxvalue=",
            "health=", "desc=Explanation of attribute ", "flags=CP", "image=health"})
        l->Add(std::string(key) + std::to_string(a));
    }
  }
};

struct TemplateCase {
  const char* name;
  const char* relative_path;
  bool diagnostics;  // Compile with the diagnostics text, or Render as the service does
};

void BM_StatusPageTemplate(benchmark::State& state, const TemplateCase& c) {
  PageData data;
  TZtScriptParser engine;
  engine.OnImportFunctionVariables = [&data](TPSScript& s) {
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
    s.AddFunction("function GetDevice(DeviceID:Integer):TStringList;",
                  [&data](script::HostArgs& a) { return data.devices.at(a.Int(0)); });
    s.AddFunction("function GetSmartAttributes(DeviceID:Integer):TStringList;",
                  [&data](script::HostArgs& a) { return data.attributes.at(a.Int(0)); });
  };
  engine.OnBindVariables = [&data](TPSScript& s) {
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
  std::string path = std::string(KALVEX_SOURCE_DIR) + c.relative_path;
  for (auto _ : state) {
    engine.AssignTemplate(path);
    if (c.diagnostics)
      engine.Compile();
    else
      engine.Render();
    if (engine.GetOutput().size() < 1000) state.SkipWithError("template did not render");
  }
}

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
  for (const TemplateCase& c : kTemplates) {
    benchmark::RegisterBenchmark(c.name, BM_StatusPageTemplate, c)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace kalvex
