/*
 * Turns a template file into a script, compiles it with host functions that write into
 * FOutputBuffer, runs it and collects status text and compiler messages for a diagnostics page.
 * CompileIfChanged keeps the last compile in FCompiled and reuses it while the template file, the
 * include paths and every file the compile looked at stay the same; ScriptNeedFile records those
 * files through FLooking while a compile is under way. Render leaves the pieces of the diagnostics
 * in FPendingResult, and CompileResult joins and escapes them only when first asked, then drops
 * them. RenderToWB writes the page to a temporary file, which the destructor deletes.
 */
#include "webui/zt_script_parser.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "health/file_bytes.h"
#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/shell/shell_execute.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"
#include "webui/temp_files.h"
#include "webui/template_text.h"

namespace kalvex {

namespace {

constexpr const char* kDebugBanner = "QERN ENGINE V. 1.5 - template engine";
constexpr const char* kResultBanner = "QERN ENGINE V 1.5 - template engine";
constexpr int kNavigateTimeoutMs = 999999;

// `name` in the folder of `file`; an absolute name stands for itself.
std::string BesideFile(const std::string& file, const std::string& name) {
  // A leading '/' counts as absolute; otherwise "inc.zt" beside "/t/page.html" gives "/t/inc.zt",
  // and a file with no slash leaves the name as it is.
  if (!name.empty() && name.front() == '/') return name;
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

}  // namespace

// Each event is forwarded through a lambda that tests the public member when it fires, so a
// handler set after construction is still used, provided it is set before the compile that needs
// it.
TZtScriptParser::TZtScriptParser() : FPSScript(std::make_unique<TPSScript>()) {
  FPSScript->UsePreProcessor = true;
  FPSScript->AllowNoBegin = true;
  FPSScript->AllowNoEnd = true;
  // Steps and call depth are capped so that a looping or deeply recursive template stops instead
  // of hanging the host.
  FPSScript->Limits.max_steps = 50'000'000;
  FPSScript->Limits.max_call_depth = 1000;
  FPSScript->OnExecImport = [this](TPSScript& s) {
    // The standard classes (TObject, TStrings, TStringList) are part of every run.
    if (OnExecImport) OnExecImport(*this, s);
  };
  FPSScript->OnCompImport = [this](TPSScript& s) {
    if (OnCompImport) OnCompImport(*this, s);
  };
  FPSScript->OnCompile = [this](TPSScript& s) { ScriptOnCompile(s); };
  FPSScript->OnExecute = [this](TPSScript& s) {
    if (OnBindVariables) OnBindVariables(s);
  };
  // Include requests from the preprocessor are resolved by ScriptNeedFile, which also records
  // every path it tries.
  FPSScript->OnNeedFile = [this](const std::string& name, std::string& text) {
    return ScriptNeedFile(name, text);
  };
  OnShellOpen = [](const std::string& path) { ShellOpen(path); };
}

TZtScriptParser::~TZtScriptParser() {
  // Browsers on Linux keep no history store the engine could clean, so only the files go.
  for (const std::string& path : FTempFiles) std::remove(path.c_str());
}

void TZtScriptParser::AssignTemplate(const std::string& TemplateFile) {
  // The diagnostics still to be built keep the page they describe.
  if (FPendingResult && FPendingResult->output_in_buffer) {
    FPendingResult->output.swap(FOutputBuffer);
    FPendingResult->output_in_buffer = false;
  }
  FOutputBuffer.clear();
  FTemplateFile = TemplateFile;
}

void TZtScriptParser::ScriptOnCompile(TPSScript& s) {
  s.AddFunction("procedure WriteLn(AText: string);", [this](script::HostArgs& a) {
    // The script passes Windows-1252 text; the buffer holds UTF-8, so every write is converted on
    // the way in.
    AppendAnsiAsUtf8(FOutputBuffer, a.Str(0));
    FOutputBuffer += "\r\n";
    return script::Value();
  });
  s.AddFunction("procedure Write(AText: string);", [this](script::HostArgs& a) {
    AppendAnsiAsUtf8(FOutputBuffer, a.Str(0));
    return script::Value();
  });
  s.AddFunction("function OutputBuffer():string;",
                [this](script::HostArgs&) { return script::Value::S(TextToAnsi(FOutputBuffer)); });
  if (OnImportFunctionVariables) OnImportFunctionVariables(s);
}

void TZtScriptParser::Look(const std::string& path) {
  if (FLooking) FLooking->Look(path);
}

// Every path looked at is recorded, found or not: a file appearing there later changes
// which one the include reads.
bool TZtScriptParser::ScriptNeedFile(const std::string& name, std::string& text) {
  std::string own = BesideFile(FTemplateFile, name);
  Look(own);
  // The template's own folder is tried first, and a hit there ends the search before any include
  // path is consulted.
  if (FileExists(own)) {
    text = TextToAnsi(ConvertTemplateToScript(ReadTemplateFile(own)));
    return true;
  }
  bool found = false;
  for (std::string folder : FIncludePaths) {
    // Adds a missing trailing slash so that both "inc" and "inc/" join to "inc/name".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    Look(folder + name);
    if (!FileExists(folder + name)) continue;
    text = TextToAnsi(ConvertTemplateToScript(ReadTemplateFile(folder + name)));
    found = true;  // a later folder that holds the file wins
  }
  return found;
}

std::string TZtScriptParser::Compile() {
  Render();
  return CompileResult();
}

bool TZtScriptParser::CompileIfChanged() {
  // The cache holds only while all three keys match: a different template, a changed include list,
  // or any looked-at file that appeared, vanished or changed forces a full re-read.
  if (FCompiled && FCompiled->template_file == FTemplateFile &&
      FCompiled->include_paths == FIncludePaths && FCompiled->files.Unchanged()) {
    return FCompiled->compiled;
  }
  // The old result is dropped first, so if reading the template throws, no stale compile is left
  // to be reused.
  FCompiled.reset();
  auto compiled = std::make_shared<CompiledTemplate>();
  compiled->template_file = FTemplateFile;
  compiled->include_paths = FIncludePaths;
  compiled->files.Look(FTemplateFile);
  compiled->script_text = ConvertTemplateToScript(ReadTemplateFile(FTemplateFile));
  FPSScript->Script = TextToAnsi(compiled->script_text);
  FLooking = &compiled->files;
  // The guard resets FLooking on every exit, including an exception from Compile, so that no later
  // Look call writes into a CompiledTemplate that is gone.
  struct StopLooking {
    TemplateFileSet*& looking;
    ~StopLooking() { looking = nullptr; }
  } stop{FLooking};
  compiled->compiled = FPSScript->Compile();
  for (const auto& m : FPSScript->CompilerMessages())
    compiled->messages.push_back(AnsiToUtf8(m.MessageToString()));
  FCompiled = std::move(compiled);
  return FCompiled->compiled;
}

void TZtScriptParser::Render() {
  OutputDebugString(kDebugBanner);
  OutputDebugString("Compiling Script ...");
  FCompileResult.clear();
  // The previous pending result is reused for its allocations; if anything below throws, this
  // local is destroyed, FPendingResult stays null and CompileResult returns the empty
  // FCompileResult.
  std::unique_ptr<PendingResult> pending = std::move(FPendingResult);
  if (!pending) pending = std::make_unique<PendingResult>();
  pending->output.clear();
  pending->messages.clear();
  pending->output_in_buffer = false;
  pending->compiled.reset();
  std::string& result = pending->status;
  result = std::string("\r\n") + kResultBanner + "\r\nCompiling...";

  bool compiled = CompileIfChanged();
  pending->compiled = FCompiled;
  const std::vector<std::string>& messages = FCompiled->messages;
  if (compiled) {
    OutputDebugString("Compiled sucessfully!");
    appendMessages(result, messages);
    result += "\r\nCompiled succesfully";
    // Execution runs even when the compile came from the cache, so each Render produces a fresh
    // page from the current bound variables.
    if (FPSScript->Execute()) {
      result += "\r\nSuccesfully executed";
    } else {
      result += "\r\n" + AnsiToUtf8(FPSScript->ExecErrorToString()) + " at " +
                std::to_string(FPSScript->ExecErrorProcNo()) + "." +
                std::to_string(FPSScript->ExecErrorByteCodePosition());
    }
  } else {
    OutputDebugString("Compiling failed ...");
    appendMessages(result, messages);
    result += "\r\nCompiling failed";
  }
  // The diagnostics read the page directly from FOutputBuffer rather than from a copy;
  // AssignTemplate or CompileResult ends that sharing.
  pending->output_in_buffer = true;
  appendMessageLines(pending->messages, messages, FCompiled->script_text);
  FPendingResult = std::move(pending);
}

void TZtScriptParser::ReleaseOutput() {
  FPendingResult.reset();
  // Swapping with an empty string frees the storage as well, which clear would keep.
  std::string().swap(FOutputBuffer);
  std::string().swap(FCompileResult);
}

const std::string& TZtScriptParser::CompileResult() {
  // After the first call the pending pieces are gone, so later calls return the text already
  // built.
  if (!FPendingResult) return FCompileResult;
  const PendingResult& p = *FPendingResult;
  std::string_view script = TrimControlsView(p.compiled->script_text);
  std::string_view output = TrimControlsView(p.output_in_buffer ? FOutputBuffer : p.output);
  DiagnosticsEscaper escaped;
  // A size estimate of twice the raw text plus slack for the fixed headings, reserved once so that
  // escaping does not reallocate repeatedly.
  escaped.Reserve(2 * (p.status.size() + script.size() + output.size() + p.messages.size()) + 128);
  escaped.Append(p.status);
  escaped.Append("\r\n\r\n-------- COMPILED TEXT: ---------\r\n");
  escaped.Append(script);
  escaped.Append("\r\n\r\n-------- OUTPUT: ---------\r\n");
  escaped.Append(output);
  escaped.Append("---------- CompilerMessages: ----------\r\n");
  escaped.Append(p.messages);
  FCompileResult = escaped.Take();
  FPendingResult.reset();
  return FCompileResult;
}

void TZtScriptParser::appendMessages(std::string& result,
                                     const std::vector<std::string>& messages) const {
  const auto& list = FPSScript->CompilerMessages();
  bool error_seen = false;
  for (size_t i = 0; i < list.size(); ++i) {
    result += "\r\nCompiler: " + messages[i];
    // Only the first error adds its position line; warnings and later errors add the message
    // alone.
    if (!error_seen && list[i].kind == script::MessageKind::Error) {
      error_seen = true;
      result += "\r\n" + std::to_string(list[i].pos);
    }
  }
}

void TZtScriptParser::appendMessageLines(std::string& result,
                                         const std::vector<std::string>& messages,
                                         const std::string& script_text) const {
  if (messages.empty()) return;
  std::vector<std::string> lines = SplitLines(script_text);
  const auto& list = FPSScript->CompilerMessages();
  OutputDebugString("CompilerMessages:");
  for (size_t i = 0; i < list.size(); ++i) {
    OutputDebugString(messages[i]);
    // For each message, the whole script is echoed to debug output, blank lines skipped, with the
    // line the message names marked.
    for (size_t n = 0; n < lines.size(); ++n) {
      std::string trimmed = TrimControls(lines[n]);
      if (trimmed.empty()) continue;
      if (static_cast<int>(n) + 1 == list[i].line)
        OutputDebugString("!!! ERROR OR WARNING IN THIS LINE -> " + trimmed);
      else
        OutputDebugString(trimmed);
    }
    result += messages[i];
    // Message lines are 1-based; a line of 0 or past the end adds the message without any script
    // text.
    if (list[i].line >= 1 && list[i].line <= static_cast<int>(lines.size()))
      result += ": " + TrimControls(lines[list[i].line - 1]);
    result += "\r\n";
  }
}

void TZtScriptParser::RenderToWB(IWebBrowser& AWebBrowser, bool WaitTillReady, bool debug) {
  std::string diagnostics = Compile();
  // A run that wrote nothing shows the diagnostics instead of an empty page.
  std::string page = FOutputBuffer.empty() ? diagnostics : FOutputBuffer;
  std::string name = std::filesystem::path(GetTempFile()).replace_extension(".html").string();
  name = ExpandLongPathName(GetUniqueFileName(name));
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("Cannot create file \"" + name + "\"");
    // The UTF-8 byte order mark lets the browser read the local file as UTF-8; the block closes
    // the file before navigation starts.
    out << "\xEF\xBB\xBF" << page;
  }
  // Recorded so the destructor removes the file, even though the browser may still show it.
  FTempFiles.push_back(name);
  std::string url = "file://" + name;
  AWebBrowser.Navigate(url);
  if (WaitTillReady) AWebBrowser.WaitUntilComplete(kNavigateTimeoutMs);
  if (debug && OnShellOpen) OnShellOpen(name);
}

std::string TZtScriptParser::ConvertUniCodeToHTML(const std::string& AUnicodeString) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t unit : Utf8ToUtf16(AUnicodeString)) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
      continue;
    }
    out += "&#x";
    // Four hex digits per unit, so U+00E9 becomes "&#x00E9;"; a character outside the BMP arrives
    // as two units and yields two entities.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
    out += ';';
  }
  return out;
}

}  // namespace kalvex
