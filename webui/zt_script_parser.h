#pragma once
// The template engine: turns an HTML template with "<?" script "?>" islands into a
// script, compiles and runs it with the host functions Write, WriteLn and
// OutputBuffer, and hands back the page it wrote and an HTML diagnostics text.
// Strings here are UTF-8; the script itself works in Windows-1252. A compiled template
// is run again, without reading and compiling it anew, while the template and every
// include file it read or looked for are unchanged. OnImportFunctionVariables,
// OnCompImport and OnExecImport run only when it compiles: set them before the first
// page. A changed list of include paths compiles anew.
// Not safe for concurrent use: one AssignTemplate / Compile / GetOutput pass at a time.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/ps_script.h"
#include "webui/template_file_set.h"
#include "webui/web_browser.h"

namespace kalvex {

class TZtScriptParser {
 public:
  using TCompImportEvent = std::function<void(TZtScriptParser& sender, TPSScript& compiler)>;
  using TExecImportEvent = std::function<void(TZtScriptParser& sender, TPSScript& executer)>;
  using TScriptEvent = std::function<void(TPSScript& script)>;

  TZtScriptParser();
  ~TZtScriptParser();
  TZtScriptParser(const TZtScriptParser&) = delete;
  TZtScriptParser& operator=(const TZtScriptParser&) = delete;

  // Empties the output buffer and remembers the template's full path.
  void AssignTemplate(const std::string& TemplateFile);
  // Reads, converts, compiles and runs the template; returns the diagnostics text.
  // Raises Exception when the template or an include file cannot be read.
  std::string Compile();
  // Compile without the diagnostics text: CompileResult builds it when first asked,
  // so a caller that shows only the page does not pay for it. Raises as Compile does.
  void Render();
  // The diagnostics text of the last Compile or Render (empty when it raised).
  const std::string& CompileResult();
  const std::string& GetOutput() const { return FOutputBuffer; }
  // Lets go of the page and of what its diagnostics would be built from; the compiled
  // template stays.
  void ReleaseOutput();
  // Compiles and runs the template and shows the page in `AWebBrowser` through a temporary file.
  void RenderToWB(IWebBrowser& AWebBrowser, bool WaitTillReady, bool debug);
  // 8-bit text with every UTF-16 unit from U+0080 up as "&#xHHHH;".
  static std::string ConvertUniCodeToHTML(const std::string& AUnicodeString);

  TScriptEvent OnImportFunctionVariables;  // registers further host functions and variables
  TScriptEvent OnBindVariables;            // sets the registered variables before the run
  TCompImportEvent OnCompImport;
  TExecImportEvent OnExecImport;
  std::vector<std::string>& IncludePaths() { return FIncludePaths; }
  // Opens a file in the desktop's default program (the "debug" view of RenderToWB).
  std::function<void(const std::string& path)> OnShellOpen;
  // Limits for every run, so a faulty template can neither hang nor exhaust the service.
  script::ExecLimits& Limits() { return FPSScript->Limits; }
  const std::vector<std::string>& TempFiles() const { return FTempFiles; }

 private:
  // The last compile: what it read and gave, and the files it depends on.
  struct CompiledTemplate {
    std::string template_file;
    std::vector<std::string> include_paths;
    TemplateFileSet files;
    std::string script_text;            // the converted template
    std::vector<std::string> messages;  // the compiler's messages, UTF-8
    bool compiled = false;
  };

  // Compiles the template unless the last compile of it is still current; whether it compiled.
  bool CompileIfChanged();
  void ScriptOnCompile(TPSScript& script);
  bool ScriptNeedFile(const std::string& name, std::string& text);
  // Records a path the compile under way depends on.
  void Look(const std::string& path);
  void appendMessages(std::string& result, const std::vector<std::string>& messages) const;
  void appendMessageLines(std::string& result, const std::vector<std::string>& messages,
                          const std::string& script_text) const;

  // What the diagnostics text is made of, kept until CompileResult asks for it.
  struct PendingResult {
    std::string status;  // banner, messages and the compile and run lines
    std::shared_ptr<const CompiledTemplate> compiled;
    std::string output;             // the output buffer as the run left it
    bool output_in_buffer = false;  // output is still FOutputBuffer, not yet taken over
    std::string messages;           // the message list with the script lines
  };

  std::unique_ptr<TPSScript> FPSScript;
  std::vector<std::string> FTempFiles;
  std::string FTemplateFile;
  std::string FCompileResult;
  std::unique_ptr<PendingResult> FPendingResult;
  std::shared_ptr<const CompiledTemplate> FCompiled;
  TemplateFileSet* FLooking = nullptr;  // where the compile under way records its files
  std::vector<std::string> FIncludePaths;
  std::string FOutputBuffer;
};

}  // namespace kalvex
