// The host's side of the script component: registering functions and variables,
// setting and reading them, messages and run-time error details.

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/base/errors.h"
#include "platform/text/format_settings.h"
#include "script/builtins.h"
#include "script/objects.h"
#include "script/opcodes.h"
#include "script/ps_script.h"

namespace kalvex {
namespace {

using script::HostArgs;
using script::Value;

// Both hooks capture this, so they act on this Host's out and extra only. OnCompile calls extra on
// every compile, so extra must be set before Run.
struct Host {
  TPSScript ps;
  std::string out;
  Host() {
    ps.AllowNoBegin = ps.AllowNoEnd = ps.UsePreProcessor = true;
    ps.OnCompile = [this](TPSScript& s) {
      s.AddFunction("procedure Write(AText: string);", [this](HostArgs& a) {
        out += a.Str(0);
        return Value();
      });
      if (extra) extra(s);
    };
  }
  std::function<void(TPSScript&)> extra;
  // When Compile fails, Execute is not attempted and Run returns false.
  bool Run(const std::string& text) {
    ps.Script = text;
    return ps.Compile() && ps.Execute();
  }
};

// Twice writes a.Var(0), so the script's n changes from 21 to 42. Format gets the open array [n,
// 'x', 2.5] as a[1], which yields "42 x 2.50".
TEST(ScriptApi, HostFunctionsTakeValuesVarsAndOpenArrays) {
  Host h;
  h.extra = [](TPSScript& s) {
    s.AddFunction("procedure Twice(var n: Integer);", [](HostArgs& a) {
      a.Var(0) = Value::I(a.Int(0) * 2);
      return Value();
    });
    s.AddFunction("function Format(const Format: string; const Args: array of const): string;",
                  [](HostArgs& a) { return Value::S(script::ScriptFormat(a.Str(0), a[1])); });
  };
  ASSERT_TRUE(
      h.Run("var n: Integer; n := 21; Twice(n); Write(Format('%d %s %.2f', [n, 'x', 2.5]));"));
  EXPECT_EQ("42 x 2.50", h.out);
}

// Because the list is host_owned, the script's Free leaves both of its lines in place. A C++
// exception thrown by the host function fails the run, and its message becomes the execution error
// text.
TEST(ScriptApi, HostOwnedListsAreReadAndNeverFreedByTheScript) {
  Host h;
  auto* entry = new script::ScriptStringList();
  Value keep = Value::Heap(Value::Obj, entry);
  entry->host_owned = true;
  entry->Add("id=0");
  entry->Add("name=Disk");
  h.extra = [&keep](TPSScript& s) {
    s.AddFunction("function GetDevice(DeviceID:Integer):TStringList;", [&keep](HostArgs& a) {
      if (a.Int(0) != 0)
        throw Exception("List index out of bounds (" + std::to_string(a.Int(0)) + ")");
      return keep;
    });
  };
  // Values['name'] finds the line "name=Disk" and returns "Disk".
  ASSERT_TRUE(h.Run("Write(GetDevice(0).Values['name']); GetDevice(0).Free;"));
  EXPECT_EQ("Disk", h.out);
  EXPECT_EQ(2, entry->Count());
  // Any id other than 0 makes GetDevice throw, so this run fails with the index in the message.
  EXPECT_FALSE(h.Run("Write(GetDevice(3).Values['name']);"));
  EXPECT_EQ("List index out of bounds (3)", h.ps.ExecErrorToString());
  // Any C++ error a host function lets out is a run-time error the script may catch.
  h.extra = [](TPSScript& s) {
    s.AddFunction("procedure Boom;", [](HostArgs&) -> Value { throw std::out_of_range("boom"); });
  };
  h.out.clear();
  // ExceptionParam holds "boom", the what() text of the std::out_of_range, so the except branch
  // writes "caught boom".
  ASSERT_TRUE(h.Run("try Boom; except Write('caught ' + ExceptionParam); end;"));
  EXPECT_EQ("caught boom", h.out);
}

TEST(ScriptApi, RegisteredVariablesAreSetBeforeTheRunAndReadAfter) {
  Host h;
  h.extra = [](TPSScript& s) {
    s.AddRegisteredVariable("count", "Integer");
    s.AddRegisteredVariable("ratio", "Double");
    s.AddRegisteredVariable("name", "String");
    s.AddRegisteredVariable("flag", "Boolean");
  };
  // OnExecute sets the registered variables before the script body runs. "COUNT" still finds
  // count, because names ignore case. A string set on an Integer variable and a name that was
  // never registered both throw.
  h.ps.OnExecute = [](TPSScript& s) {
    s.SetVarInt("COUNT", 3);
    s.SetVarFloat("ratio", 0.5);
    s.SetVarString("name", "n");
    s.SetVarBool("flag", true);
    EXPECT_THROW(s.SetVarString("count", "x"), Exception);
    EXPECT_THROW(s.SetVarInt("nothing", 1), Exception);
  };
  ASSERT_TRUE(
      h.Run("var total: Integer; if flag then total := count * 2; "
            "Write(name + FloatToStr(ratio));"));
  EXPECT_EQ("n0.5", h.out);
  // flag is true, so total is count * 2 = 3 * 2 = 6. It is read back after the run.
  EXPECT_EQ(6, h.ps.GetVariable("total").i());
}

TEST(ScriptApi, BadDeclarationRaises) {
  TPSScript ps;
  // Malformed declarations throw at AddFunction itself, here a missing name and trailing text
  // after the parameter list.
  EXPECT_THROW(ps.AddFunction("function (x: Integer);", nullptr), Exception);
  EXPECT_THROW(ps.AddFunction("procedure P(x: Integer) extra", nullptr), Exception);
}

TEST(ScriptApi, MessagesCarryKindModuleLineColumnAndPosition) {
  Host h;
  // OnNeedFile returns true only for "inc.pas", and that file's text declares a variable that is
  // never used.
  h.ps.OnNeedFile = [](const std::string& name, std::string& text) {
    text = "var unusedInInclude: Integer;\r\n";
    return name == "inc.pas";
  };
  ASSERT_FALSE(h.Run("{$I inc.pas}\r\nvar a: Integer;\r\n  b := 1;"));
  const auto& m = h.ps.CompilerMessages();
  ASSERT_EQ(3u, m.size());  // the error, then the hints of both modules
  EXPECT_EQ(script::MessageKind::Error, m[0].kind);
  EXPECT_EQ(3, m[0].line);
  EXPECT_EQ(3, m[0].col);
  EXPECT_EQ(34, m[0].pos);
  EXPECT_EQ("[Error] (3:3): Unknown identifier 'b'", m[0].MessageToString());
  // Messages from the main module carry no module name. Messages from the include file are
  // prefixed with "inc.pas", as the second run shows.
  EXPECT_EQ("[Hint] (2:5): Variable 'a' never used", m[2].MessageToString());
  ASSERT_TRUE(h.Run("{$I inc.pas}\r\nWrite('');"));
  // In this run only the include file's hint remains, because the main module declares no
  // variables.
  ASSERT_EQ(1u, h.ps.CompilerMessages().size());
  EXPECT_EQ("[Hint] inc.pas(1:5): Variable 'unusedInInclude' never used",
            h.ps.CompilerMessages()[0].MessageToString());
}

TEST(ScriptApi, RunTimeErrorNamesProcedureAndPosition) {
  Host h;
  ASSERT_FALSE(
      h.Run("procedure A; begin end;\r\n"
            "procedure B(d: Integer); begin Write(IntToStr(10 div d)); end;\r\n"
            "A; B(0);"));
  EXPECT_EQ("Division by zero", h.ps.ExecErrorToString());
  EXPECT_EQ(2, h.ps.ExecErrorProcNo());
  // procs[2] is B, the second declared procedure after A, which matches ExecErrorProcNo.
  const script::ProcCode& proc = h.ps.CompiledProgram()->procs[2];
  EXPECT_EQ("B", proc.name);
  int pos = h.ps.ExecErrorByteCodePosition();
  ASSERT_GE(pos, 0);
  EXPECT_EQ(static_cast<int>(script::Op::DivI), proc.code[pos]);
  EXPECT_EQ(2, proc.LineAt(pos));
}

// The position counts the operands of every instruction before it, host calls' too.
TEST(ScriptApi, RunTimeErrorPositionAfterHostCalls) {
  Host h;
  h.extra = [](TPSScript& s) {
    s.AddFunction("function Same(a: Int64): Int64;", [](HostArgs& a) { return a[0]; });
  };
  ASSERT_FALSE(
      h.Run("procedure B(d: Int64); var x: Int64; begin x := Same(d);\r\n"
            "Write(IntToStr(10 div x)); end;\r\n"
            "B(0);"));
  // B is the only declared procedure, so it is procs[1].
  const script::ProcCode& proc = h.ps.CompiledProgram()->procs[1];
  int pos = h.ps.ExecErrorByteCodePosition();
  ASSERT_GE(pos, 0);
  // Checking the bound first keeps proc.code[pos] inside the code.
  ASSERT_LT(pos, static_cast<int>(proc.code.size()));
  EXPECT_EQ(static_cast<int>(script::Op::DivI), proc.code[pos]);
  EXPECT_EQ(2, proc.LineAt(pos));
}

TEST(ScriptApi, ExecuteWithoutCompileFails) {
  TPSScript ps;
  // Execute before any Compile fails with an error text instead of running.
  EXPECT_FALSE(ps.Execute());
  EXPECT_EQ("Script is not compiled", ps.ExecErrorToString());
}

TEST(ScriptApi, LimitsEndRunsThatWouldExhaustTheHost) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"var s: string; s := 'x'; while True do s := s + s;", "Out of memory: string too long"},
      {"var a: array of Integer; SetLength(a, 2000000000);", "Out of memory: array too long"},
      {"Write(StringOfChar('x', 1000000000));", "Out of memory: string too long"},
      {"var i: Integer; repeat i := i + 1; until False;", "Script step limit exceeded"},
      {"procedure P; begin P; end; P;", "Call depth limit exceeded"},
  };
  // Each case gets a fresh Host with small limits. With max_string at 1 << 20 = 1048576, the
  // doubling string passes that limit after about twenty doublings. StringOfChar's 1000000000
  // characters exceed it at once. The endless loop exceeds 100000 steps, and the self-call exceeds
  // a depth of 50.
  for (const Case& c : cases) {
    Host h;
    h.ps.Limits.max_steps = 100000;
    h.ps.Limits.max_string = 1 << 20;
    h.ps.Limits.max_call_depth = 50;
    EXPECT_FALSE(h.Run(c.script)) << c.script;
    EXPECT_EQ(c.error, h.ps.ExecErrorToString()) << c.script;
  }
}

TEST(ScriptApi, FileAccessCanBeSwitchedOff) {
  for (const char* script : {"var f: TFileStream; f := TFileStream.Create('/tmp/x', fmCreate);",
                             "var m: TMemoryStream; m := TMemoryStream.Create;"
                             " m.LoadFromFile('/etc/hostname');",
                             "var m: TMemoryStream; m := TMemoryStream.Create;"
                             " m.SaveToFile('/tmp/x');"}) {
    Host h;
    // With file_access off, creating a file stream, loading a memory stream and saving one all
    // fail with the same error text.
    h.ps.Limits.file_access = false;
    EXPECT_FALSE(h.Run(script)) << script;
    EXPECT_EQ("File access is not allowed here", h.ps.ExecErrorToString()) << script;
  }
}

TEST(ScriptApi, OverlyDeepNestingIsACompileErrorNotACrash) {
  // chain(n, op) is "1" followed by n copies of op and "1". For example, chain(2, "+") gives
  // "1+1+1".
  auto chain = [](int n, const std::string& op) {
    std::string e = "1";
    for (int i = 0; i < n; ++i) e += op + "1";
    return e;
  };
  struct Case {
    std::string expr;
    bool compiles;
  } cases[] = {
      {chain(100, "+"), true},
      {chain(5000, "+"), false},
      {chain(5000, "*"), false},
      {chain(5000, "="), false},
      {std::string(5000, '(') + "1" + std::string(5000, ')'), false},
      {std::string(5000, '-') + "1", false},
      {"Length(s" +
           [] {
             std::string e;
             for (int i = 0; i < 5000; ++i) e += "[1]";
             return e;
           }() +
           ")",
       false},
  };
  // 100 levels compile. Each 5000-deep form (binary operators, parentheses, unary minus, index
  // brackets) must fail compilation with "Nesting too deep" as the last message.
  for (const Case& c : cases) {
    Host h;
    h.ps.Script = "var s: string; n: Int64; n := " + c.expr + ";";
    // Only the first 20 characters are printed, which keeps failure output short.
    EXPECT_EQ(c.compiles, h.ps.Compile()) << c.expr.substr(0, 20);
    if (!c.compiles) {
      EXPECT_EQ("Nesting too deep", h.ps.CompilerMessages().back().text) << c.expr.substr(0, 20);
    }
  }
}

TEST(ScriptApi, CompiledProgramRunsAgainWithFreshGlobals) {
  Host h;
  // Executing twice prints "11" because n starts at 0 again on each run. A global that carried
  // over would print "12".
  ASSERT_TRUE(h.Run("var n: Integer; n := n + 1; Write(IntToStr(n));"));
  ASSERT_TRUE(h.ps.Execute());
  EXPECT_EQ("11", h.out);
}

TEST(ScriptApi, TypedConstantsAreTheSameOnEveryRun) {
  Host h;
  ASSERT_TRUE(
      h.Run("type TPoint = record X, Y: Integer; end;\r\n"
            "const Path: array[0..1] of TPoint = ((X: 1; Y: 2), (X: 3; Y: 4));\r\n"
            "with Path[1] do begin Write(IntToStr(X)); X := X + 10; end;"));
  ASSERT_TRUE(h.ps.Execute());
  EXPECT_EQ("33", h.out);
}

// A list given objects is let go of at the run's end; it is recorded for that once,
// however many objects it is given.
TEST(ScriptApi, ListsGivenObjectsAreRecordedOnce) {
  using script::MemberId;
  script::MemberContext ctx;
  Value list = script::CreateObject(&script::kTStringListClass);
  Value copy = script::CreateObject(&script::kTStringListClass);
  Value object = script::CreateObject(&script::kTStringListClass);
  // In all five rounds both list and copy receive objects, through AddObject and SetObjects on
  // list and through AddStrings and Assign into copy. Yet ctx records each list once, with list
  // first because it got objects first.
  for (int i = 0; i < 5; ++i) {
    Value add[] = {list, Value::S("line"), object};
    script::CallMember(MemberId::AddObject, add, 3, ctx);
    Value put[] = {list, Value::I(0), object};
    script::CallMember(MemberId::SetObjects, put, 3, ctx);
    for (MemberId id : {MemberId::AddStrings, MemberId::Assign}) {
      Value lines[] = {copy, list};
      script::CallMember(id, lines, 2, ctx);
    }
  }
  ASSERT_EQ(2u, ctx.holders.size());
  EXPECT_EQ(list.heap(), ctx.holders[0].heap());
  EXPECT_EQ(copy.heap(), ctx.holders[1].heap());
  // No run ends here, so the test drops the objects both lists hold by itself.
  for (Value* v : {&list, &copy}) static_cast<script::ScriptStringList*>(v->heap())->DropObjects();
}

// A host's list outlives the runs: each run that gives it objects lets go of them at its end.
TEST(ScriptApi, HostListsLetGoOfObjectsAfterEveryRun) {
  Host h;
  auto* entry = new script::ScriptStringList();
  Value keep = Value::Heap(Value::Obj, entry);
  entry->host_owned = true;
  h.extra = [&keep](TPSScript& s) {
    s.AddFunction("function Shared: TStringList;", [&keep](HostArgs&) { return keep; });
  };
  // Each run adds one line, so Count equals the run number. Every object slot is empty after the
  // run, while the lines stay in the list.
  for (int run = 1; run <= 3; ++run) {
    ASSERT_TRUE(h.Run("Shared.AddObject('x', TStringList.Create);")) << run;
    ASSERT_EQ(run, entry->Count());
    for (int i = 0; i < run; ++i) EXPECT_FALSE(entry->Object(i).heap()) << run << " " << i;
  }
}

// TParser reads numbers as Delphi's form files hold them, with '.', whatever the region.
TEST(ScriptApi, ParserFloatsIgnoreTheRegionalSeparator) {
  TFormatSettings saved = FormatSettings();
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  SetFormatSettings(comma);
  Host h;
  bool ran = h.Run(
      "var s: TStringStream; p: TParser;\r\n"
      "s := TStringStream.Create('1.5 2.25e1 7');\r\n"
      "p := TParser.Create(s);\r\n"
      "while p.Token <> toEOF do begin\r\n"
      "  Write(IntToStr(Round(p.TokenFloat * 100)) + ' '); p.NextToken; end;\r\n"
      "p.Free; s.Free;");
  std::string error = h.ps.ExecErrorToString();
  // The settings are restored before any ASSERT, because a failing ASSERT returns early and would
  // leave comma settings for later tests.
  SetFormatSettings(saved);
  ASSERT_TRUE(ran) << error;
  // 1.5 * 100 = 150, 2.25e1 = 22.5 gives 2250, and the integer 7 read as a float gives 700.
  EXPECT_EQ("150 2250 700 ", h.out);
}

}  // namespace
}  // namespace kalvex
