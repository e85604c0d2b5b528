/*
 * Drives the compile and run of one script. AddFunction parses a host declaration at once into
 * functions_, and AddRegisteredVariable records a name and a type name. Compile empties the
 * earlier state, calls the import and compile events (which make the registrations), hands the
 * registrations to the code generator, parses Script, and records each global's slot and type
 * kind. Execute applies the limits, resets the machine, lets OnExecute set variables and runs
 * routine 0. The SetVar calls and GetVariable reach globals by name through the recorded slots.
 */
#include "script/ps_script.h"

#include "platform/base/errors.h"
#include "platform/text/text_compare.h"
#include "script/codegen.h"
#include "script/lexer.h"
#include "script/parser.h"
#include "script/types.h"

namespace kalvex {

using script::TypeKind;

struct TPSScript::PendingFunction {
  script::ProcHeading heading;
  script::HostFunction fn;
};

TPSScript::TPSScript() = default;
TPSScript::~TPSScript() = default;

void TPSScript::AddFunction(std::string_view declaration, script::HostFunction fn) {
  // Cleared on each call, so an error reports this declaration's first message and not an earlier
  // one's.
  host_diag_.Clear();
  script::Lexer lexer(declaration, host_diag_, nullptr, false);
  script::Parser parser(lexer, host_diag_, script::ParserOptions{}, &host_arena_);
  script::ProcHeading heading(&host_arena_);
  // CompileAbort only ends the parse; the error itself is left in host_diag_ and checked below.
  try {
    heading = parser.parseHeadingOnly();
  } catch (const script::CompileAbort&) {
  }
  if (host_diag_.HasErrors()) {
    throw Exception("Invalid function declaration '" + std::string(declaration) +
                    "': " + host_diag_.Messages().front().text);
  }
  functions_.push_back(PendingFunction{std::move(heading), std::move(fn)});
}

void TPSScript::AddRegisteredVariable(std::string_view name, std::string_view type_name) {
  // Entries past variable_count_ are reused before the vector grows, so their string storage
  // survives a recompile.
  if (variable_count_ == variables_.size()) variables_.emplace_back();
  variables_[variable_count_].first = name;
  variables_[variable_count_].second = type_name;
  ++variable_count_;
}

const std::vector<script::CompilerMessage>& TPSScript::CompilerMessages() const {
  return diag_.Messages();
}

bool TPSScript::Compile() {
  compiled_ = false;
  // The machine and the program stay, emptied, with their storage for the new compile.
  if (vm_) vm_->Clear();
  diag_.Clear();
  // Registrations are dropped here and made again by the events below, so each compile sees only
  // the current ones.
  functions_.clear();
  host_arena_.Reset();  // the headings that held its nodes are gone
  variable_count_ = 0;
  slots_.clear();
  slot_kinds_.clear();
  if (program_)
    program_->Clear();
  else
    program_ = std::make_unique<script::Program>();
  if (OnExecImport) OnExecImport(*this);
  if (OnCompImport) OnCompImport(*this);
  if (OnCompile) OnCompile(*this);

  script::CodeGenerator gen(diag_, *program_);
  script::IncludeResolver resolve = [this](const std::string& name) {
    std::string text;
    if (!OnNeedFile || !OnNeedFile(name, text)) return std::optional<std::string>();
    return std::optional<std::string>(std::move(text));
  };
  try {
    // The program takes the functions over: the list is only read again by the next compile.
    gen.ReserveHostNames(functions_.size() + variable_count_);
    for (auto& f : functions_) gen.DeclareHostFunction({f.heading, std::move(f.fn)});
    for (size_t i = 0; i < variable_count_; ++i)
      gen.DeclareHostVariable({variables_[i].first, variables_[i].second}, {});
    script::Lexer lexer(Script, diag_, resolve, UsePreProcessor, Defines);
    arena_.Reset();
    script::StringPool strings;
    script::Parser parser(lexer, diag_, script::ParserOptions{AllowNoBegin, AllowNoEnd}, &arena_,
                          &strings);
    script::ProgramAst ast = parser.parseProgram();
    gen.Generate(ast);
  } catch (const script::CompileAbort&) {
  } catch (const script::PreprocessorError& e) {
    throw Exception(e.what());
  }
  if (diag_.HasErrors()) return false;
  // Slots are recorded only on success; after a failed compile slots_ stays empty, so variable()
  // knows no name.
  slots_ = std::move(gen.GlobalSlots());
  for (const auto& [name, slot] : slots_) {
    // slot_kinds_ is indexed by slot number and grown to the largest slot seen; slots 0 and 4 give
    // a size of 5, the entries between staying 0.
    if (static_cast<int>(slot_kinds_.size()) <= slot) slot_kinds_.resize(slot + 1);
    slot_kinds_[slot] = static_cast<int>(gen.GlobalType(slot)->kind);
  }
  // Made once, against program_, which later compiles empty in place instead of replacing, so the
  // machine's program stays the same object.
  if (!vm_) vm_ = std::make_unique<script::VM>(*program_);
  compiled_ = true;
  return true;
}

bool TPSScript::Execute() {
  exec_error_ = script::ExecError();
  if (!compiled_) {
    exec_error_.message = "Script is not compiled";
    return false;
  }
  vm_->SetLimits(Limits);
  vm_->Reset();
  // OnExecute comes after Reset, so the values the host sets there are written to the machine as
  // reset for this run.
  if (OnExecute) OnExecute(*this);
  if (vm_->Run(0)) return true;
  exec_error_ = vm_->Error();
  return false;
}

script::Value* TPSScript::variable(std::string_view name) const {
  if (vm_) {
    // Searched from the end, so for a name listed more than once the last entry wins; names are
    // compared with SameText.
    for (auto it = slots_.rbegin(); it != slots_.rend(); ++it)
      if (SameText(it->first, name)) return &vm_->Globals()[it->second];
  }
  throw Exception("Unknown variable '" + std::string(name) + "'");
}

void TPSScript::SetVarValue(std::string_view name, const script::Value& value) {
  script::Value* v = variable(name);
  // The slot is recovered from the pointer's offset into the globals.
  int slot = static_cast<int>(v - vm_->Globals().data());
  auto kind = static_cast<TypeKind>(slot_kinds_[slot]);
  bool fits = false;
  switch (kind) {
    case TypeKind::Int:
    case TypeKind::Bool:
    case TypeKind::Char:
    case TypeKind::Enum:
      // Booleans, chars and enums are held as Int values, so only an Int fits them.
      fits = value.kind() == script::Value::Int;
      break;
    case TypeKind::Float:
      // An Int is accepted for a Float variable and converted by AsFloat below; 3 is stored as
      // 3.0.
      fits = value.kind() == script::Value::Float || value.kind() == script::Value::Int;
      break;
    case TypeKind::String:
      fits = value.kind() == script::Value::Str;
      break;
    case TypeKind::Class:
      fits = value.kind() == script::Value::Obj;
      break;
    default:
      // Any other type kind needs an Agg value.
      fits = value.kind() == script::Value::Agg;
      break;
  }
  if (!fits) throw Exception("Type mismatch for variable '" + std::string(name) + "'");
  *v = kind == TypeKind::Float ? script::Value::F(value.AsFloat()) : value;
}

void TPSScript::SetVarInt(std::string_view name, int64_t value) {
  SetVarValue(name, script::Value::I(value));
}
void TPSScript::SetVarFloat(std::string_view name, double value) {
  SetVarValue(name, script::Value::F(value));
}
void TPSScript::SetVarString(std::string_view name, std::string_view value) {
  SetVarValue(name, script::Value::S(value));
}
void TPSScript::SetVarBool(std::string_view name, bool value) {
  // A Boolean is stored as the Int 1 or 0, matching what SetVarValue accepts for Bool.
  SetVarValue(name, script::Value::I(value ? 1 : 0));
}

script::Value TPSScript::GetVariable(std::string_view name) const { return *variable(name); }

}  // namespace kalvex
