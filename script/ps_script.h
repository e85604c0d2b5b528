#pragma once
// The script component: compiles Pascal Script text with host functions and
// host-registered variables, runs it and reports messages and run-time errors.
// Script text, string values and messages are 8-bit text (Windows-1252).

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "script/diagnostics.h"
#include "script/host_args.h"
#include "script/node_arena.h"
#include "script/program.h"
#include "script/value.h"
#include "script/vm.h"

namespace kalvex {

class TPSScript {
 public:
  TPSScript();
  ~TPSScript();
  TPSScript(const TPSScript&) = delete;
  TPSScript& operator=(const TPSScript&) = delete;

  std::string Script;
  bool UsePreProcessor = false;
  bool AllowNoBegin = false;  // icAllowNoBegin: statements may stand outside a main "begin"
  bool AllowNoEnd = false;    // icAllowNoEnd: the closing "end." may be left out
  std::set<std::string> Defines;
  script::ExecLimits Limits;

  // Events, in the order Compile calls them; then OnExecute as a run starts.
  std::function<void(TPSScript&)> OnExecImport;
  std::function<void(TPSScript&)> OnCompImport;
  std::function<void(TPSScript&)> OnCompile;  // registers functions and variables
  std::function<void(TPSScript&)> OnExecute;  // sets the registered variables
  // Gives the text of an include file; false when there is none.
  std::function<bool(const std::string& name, std::string& text)> OnNeedFile;

  // Registers a host function by its declaration, e.g.
  // "function Format(const Format: string; const Args: array of const): string;".
  // Raises kalvex::Exception for a declaration that does not parse.
  void AddFunction(std::string_view declaration, script::HostFunction fn);
  // Registers a global variable of a named type ("Integer", "String", "TStringList" ...).
  void AddRegisteredVariable(std::string_view name, std::string_view type_name);

  // Compiles Script. False when it has errors (see CompilerMessages). Raises
  // kalvex::Exception when the pre-processor fails (an include found nowhere).
  bool Compile();
  const std::vector<script::CompilerMessage>& CompilerMessages() const;
  // Runs the compiled program. False after a run-time error.
  bool Execute();
  std::string ExecErrorToString() const { return exec_error_.message; }
  int ExecErrorProcNo() const { return exec_error_.proc; }
  int ExecErrorByteCodePosition() const { return exec_error_.position; }

  // Values of registered or script variables; for OnExecute and after a run.
  // Raise kalvex::Exception for an unknown name or a value of the wrong kind.
  void SetVarInt(std::string_view name, int64_t value);
  void SetVarFloat(std::string_view name, double value);
  void SetVarString(std::string_view name, std::string_view value);
  void SetVarBool(std::string_view name, bool value);
  void SetVarValue(std::string_view name, const script::Value& value);
  script::Value GetVariable(std::string_view name) const;

  // The compiled program, for diagnostics and tests.
  const script::Program* CompiledProgram() const { return program_.get(); }

 private:
  struct PendingFunction;
  script::Value* variable(std::string_view name) const;

  script::Diagnostics diag_;
  script::NodeArena arena_;        // the syntax tree of the compile under way
  script::NodeArena host_arena_;   // the types in the headings of functions_
  script::Diagnostics host_diag_;  // messages of the declaration AddFunction reads
  std::vector<PendingFunction> functions_;
  std::vector<std::pair<std::string, std::string>> variables_;
  size_t variable_count_ = 0;  // entries of variables_ in use; the rest keep their room
  std::unique_ptr<script::Program> program_;
  std::unique_ptr<script::VM> vm_;
  std::vector<std::pair<std::string, int>> slots_;
  std::vector<int> slot_kinds_;
  bool compiled_ = false;
  script::ExecError exec_error_;
};

}  // namespace kalvex
