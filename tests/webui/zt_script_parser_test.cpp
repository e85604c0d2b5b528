/*
 * Runs TZtScriptParser end to end against real files. Each test gets a temporary folder with lang,
 * inc1 and inc2 subfolders, writes templates and includes into it, and checks the output, the HTML
 * diagnostics Compile returns, the debugger lines, the hooks and the include lookup. Templates mix
 * script between <? and ?> with page text, and the expectations show how that text is handled. A
 * fake browser stands in for IWebBrowser so RenderToWB can be checked without a display.
 */
#include "webui/zt_script_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "script/objects.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

// Each test's folder sits under the system temp directory and is named by process id and test
// name, so concurrent runs and separate tests never share files; TearDown removes it with
// everything in it.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kalvex_engine_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "lang");
    fs::create_directories(dir_ / "inc1");
    fs::create_directories(dir_ / "inc2");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode keeps CR LF line ends as written. The temporary ofstream is flushed and closed at
  // the end of the statement, before the returned path is used.
  std::string Put(const std::string& rel, const std::string& text) {
    std::ofstream(dir_ / rel, std::ios::binary) << text;
    return (dir_ / rel).string();
  }
  // Always writes lang/page.tpl, so includes put under lang sit beside the template. Only the
  // output is returned, not the diagnostics Compile gives.
  std::string Render(TZtScriptParser& e, const std::string& tpl) {
    e.AssignTemplate(Put("lang/page.tpl", tpl));
    e.Compile();
    return e.GetOutput();
  }
  fs::path dir_;
};

TEST_F(Engine, HostFunctionsWriteToTheBuffer) {
  TZtScriptParser e;
  // WriteLn appends CR LF, and OutputBuffer holds what was written so far, so the last Write
  // echoes "x\r\ny" inside brackets.
  EXPECT_EQ("x\r\ny[x\r\ny]",
            Render(e, "<?WriteLn('x'); Write('y'); Write('[' + OutputBuffer + ']');?>"));
}

TEST_F(Engine, IslandsBecomePageTextAndOuterTextIsDropped) {
  TZtScriptParser e;
  // Text before the first <? and after the last ?> is dropped, while the CR LF and <li> text
  // between islands is written once per loop pass, giving two items.
  std::string tpl =
      "ignored<?\r\nvar i: Integer;\r\nfor i := 1 to 2 do begin?>\r\n<li><?Write(IntToStr(i));?>"
      "</li><? end; ?>ignored too";
  EXPECT_EQ("\r\n<li>1</li>\r\n<li>2</li>", Render(e, tpl));
}

TEST_F(Engine, SecondCompileAppendsUntilAssignTemplate) {
  TZtScriptParser e;
  e.AssignTemplate(Put("lang/page.tpl", "<?Write('a');?>"));
  e.Compile();
  // Compile does not clear the output: two runs give "aa", and only AssignTemplate resets it.
  e.Compile();
  EXPECT_EQ("aa", e.GetOutput());
  e.AssignTemplate(Put("lang/page.tpl", "<?Write('a');?>"));
  EXPECT_EQ("", e.GetOutput());
}

TEST_F(Engine, DiagnosticsOfASuccessfulRun) {
  TZtScriptParser e;
  // The expectation shows that the compiled text and the output are HTML-escaped in the
  // diagnostics, so '<' appears as &lt;.
  e.AssignTemplate(Put("lang/page.tpl", "<?Write('a<b');?>"));
  EXPECT_EQ(
      "<br/>QERN ENGINE V 1.5 - template engine<br/>Compiling...<br/>Compiled succesfully<br/>"
      "Succesfully executed<br/><br/>-------- COMPILED TEXT: ---------<br/>Write('a&lt;b');"
      "<br/><br/>-------- OUTPUT: ---------<br/>a&lt;b---------- CompilerMessages: ----------<br/>",
      e.Compile());
}

TEST_F(Engine, DiagnosticsOfACompileError) {
  TZtScriptParser e;
  e.AssignTemplate(Put("lang/page.tpl", "<?var x: Integer;\r\nx := 'a' & 1;\r\n?>text<?\?>"));
  std::string d = e.Compile();
  EXPECT_EQ("", e.GetOutput());
  EXPECT_EQ(
      "<br/>QERN ENGINE V 1.5 - template engine<br/>Compiling...<br/>Compiler: [Error] (2:10): "
      "Invalid character '&amp;'<br/>27<br/>Compiler: [Error] (2:12): ';' expected but integer "
      "constant found<br/>Compiling failed<br/><br/>-------- COMPILED TEXT: ---------<br/>"
      "var x: Integer;<br/>x := 'a' &amp; 1;<br/><br/>write('text');<br/><br/>-------- OUTPUT: "
      "---------<br/>---------- CompilerMessages: ----------<br/>[Error] (2:10): Invalid "
      "character '&amp;': x := 'a' &amp; 1;<br/>[Error] (2:12): ';' expected but integer "
      "constant found: x := 'a' &amp; 1;<br/>",
      d);
}

// Render leaves the diagnostics for later: asked for, they are those Compile gives.
TEST_F(Engine, RenderThenCompileResultEqualsCompile) {
  // The three templates cover a success, a compile error and a run-time error. Each is compiled by
  // one engine and rendered by another, and both diagnostics and output must match.
  for (const std::string tpl :
       {"<?Write('ok');?>", "<?x := ;?>", "<?Write(IntToStr(1 div 0));?>"}) {
    TZtScriptParser compiled;
    compiled.AssignTemplate(Put("lang/page.tpl", tpl));
    const std::string expected = compiled.Compile();
    TZtScriptParser rendered;
    rendered.AssignTemplate(Put("lang/page.tpl", tpl));
    rendered.Render();
    EXPECT_EQ(expected, rendered.CompileResult()) << tpl;
    EXPECT_EQ(compiled.GetOutput(), rendered.GetOutput()) << tpl;
  }
}

TEST_F(Engine, DebuggerOutputMarksTheLineOfEachMessage) {
  TZtScriptParser e;
  e.AssignTemplate(Put("lang/page.tpl", "<?var unused: Integer;\r\n\r\nWrite('x');?>"));
  // DebugOutputCapture collects the debug-output lines sent while it lives. The hint makes the
  // engine mark the script line it points at.
  DebugOutputCapture capture;
  e.Compile();
  EXPECT_EQ(
      (std::vector<std::string>{
          "QERN ENGINE V. 1.5 - template engine", "Compiling Script ...", "Compiled sucessfully!",
          "CompilerMessages:", "[Hint] (1:5): Variable 'unused' never used",
          "!!! ERROR OR WARNING IN THIS LINE -> var unused: Integer;", "Write('x');"}),
      capture.Lines());
}

TEST_F(Engine, RunTimeErrorKeepsEarlierOutputAndNamesPosition) {
  TZtScriptParser e;
  // The division by zero ends the run after "before" was written, so "after" never is.
  std::string d = Render(e, "<?var z: Integer;?>before<?z := 0; z := 5 div z;?>after<?\?>");
  EXPECT_EQ("before", e.GetOutput());
  // The output is checked first because this second Compile appends to it; only its diagnostics
  // are searched.
  EXPECT_NE(std::string::npos, e.Compile().find("Compiled succesfully<br/>Division by zero at 0."));
}

TEST_F(Engine, HostFunctionErrorEndsTheRunWithItsText) {
  TZtScriptParser e;
  // A host procedure that throws ends the run: what was written before stays, Write('b') is
  // skipped, and the exception's text becomes the run-time message.
  e.OnImportFunctionVariables = [](TPSScript& s) {
    s.AddFunction("procedure Fail;", [](script::HostArgs&) -> script::Value {
      throw Exception(
          "Gr\xC3\xBC\xC3\x9F"
          "e");
    });
  };
  e.AssignTemplate(Put("lang/page.tpl", "<?Write('a'); Fail; Write('b');?>"));
  std::string d = e.Compile();
  EXPECT_EQ("a", e.GetOutput());
  EXPECT_NE(std::string::npos, d.find("Compiled succesfully<br/>Gr\xC3\xBC\xC3\x9F"
                                      "e at 0."))
      << d;
}

TEST_F(Engine, MessageBeyondTheScriptLinesGetsNoScriptLine) {
  TZtScriptParser e;
  // The error sits on the include's third line, beyond the one-line template script, so the
  // message names the include file and is followed by no script line.
  Put("lang/bad.inc", "\r\n\r\nx := ;");
  e.AssignTemplate(Put("lang/page.tpl", "<?{$I bad.inc}?>"));
  std::string d = e.Compile();
  EXPECT_NE(std::string::npos,
            d.find("CompilerMessages: ----------<br/>[Error] bad.inc(3:6): Expression expected but "
                   "';' found<br/>"))
      << d;
}

TEST_F(Engine, RunawayTemplateStopsAtTheStepLimit) {
  TZtScriptParser e;
  // max_steps caps the steps one run may take, so the endless loop ends with a run-time message
  // instead of hanging the test.
  e.Limits().max_steps = 1000;
  e.AssignTemplate(Put("lang/page.tpl", "<?while True do Write('');?>"));
  EXPECT_NE(std::string::npos, e.Compile().find("Script step limit exceeded at 0."));
}

TEST_F(Engine, IncludeFromTemplateFolderFirstThenLastIncludePathWins) {
  TZtScriptParser e;
  // The second path has a trailing slash, so both forms are exercised. a.inc exists in lang and
  // inc1, and the copy beside the template wins. b.inc exists only in inc1 and inc2, and inc2,
  // added last, wins. lang/a.inc has no islands, so its text is script inserted as is.
  e.IncludePaths().push_back((dir_ / "inc1").string());
  e.IncludePaths().push_back((dir_ / "inc2").string() + "/");
  Put("inc1/a.inc", "<?Write('inc1-a');?>");
  Put("inc1/b.inc", "<?Write('inc1-b');?>");
  Put("inc2/b.inc", "<?Write('inc2-b');?>");
  Put("lang/a.inc", "Write('own-a');");
  EXPECT_EQ("own-a inc2-b", Render(e, "<?{$I a.inc} Write(' '); {$I b.inc}?>"));
}

// Sets the file's modification time back to the second `seconds` ago.
void DateBack(const fs::path& path, int seconds) {
  // Uses the file clock so the result compares directly with what last_write_time reports.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

// A page is rendered from a compile kept from the last page only while no file it read or
// looked for has changed; each case has a folder and an engine of its own.
TEST_F(Engine, ChangedTemplateOrIncludeIsSeenByTheNextPage) {
  // Every case starts from a template writing "tpl-" and including inc/part.inc, which writes
  // "inc". The first change keeps the template's size and time; the others lengthen the include,
  // add one in lang that shadows it, or replace it by rename.
  struct Case {
    const char* change;
    void (*apply)(const fs::path& folder);
    const char* page;  // the next page after the change
  } cases[] = {
      {"none", [](const fs::path&) {}, "tpl-inc"},
      {"template, same size and time",
       [](const fs::path& f) {
         auto time = fs::last_write_time(f / "lang/page.tpl");
         std::ofstream(f / "lang/page.tpl") << "<?Write('TPL-'); {$I part.inc}?>";
         fs::last_write_time(f / "lang/page.tpl", time);
       },
       "TPL-inc"},
      {"include, longer",
       [](const fs::path& f) { std::ofstream(f / "inc/part.inc") << "<?Write('include');?>"; },
       "tpl-include"},
      {"include now also beside the template",
       [](const fs::path& f) { std::ofstream(f / "lang/part.inc") << "<?Write('own');?>"; },
       "tpl-own"},
      {"include replaced by a new file",
       [](const fs::path& f) {
         std::ofstream(f / "inc/new.inc") << "<?Write('new');?>";
         fs::rename(f / "inc/new.inc", f / "inc/part.inc");
       },
       "tpl-new"},
  };
  // Each engine keeps its own compile between renders, so every case needs its own instance at a
  // fixed address.
  std::vector<std::unique_ptr<TZtScriptParser>> engines;
  for (size_t i = 0; i < std::size(cases); ++i) {
    fs::path folder = dir_ / ("case" + std::to_string(i));
    fs::create_directories(folder / "lang");
    fs::create_directories(folder / "inc");
    std::ofstream(folder / "lang/page.tpl") << "<?Write('tpl-'); {$I part.inc}?>";
    std::ofstream(folder / "inc/part.inc") << "<?Write('inc');?>";
    // Dated back, so the case that rewrites the template and restores its time restores an old
    // time rather than a recent one.
    DateBack(folder / "lang/page.tpl", 100);
    engines.push_back(std::make_unique<TZtScriptParser>());
    engines.back()->IncludePaths().push_back((folder / "inc").string());
  }
  // Files changed in the last two seconds are never trusted to be unchanged: wait them out.
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3200)); };
  // AssignTemplate before each Render resets the output, so each call returns just that page.
  auto render = [&](size_t i) {
    engines[i]->AssignTemplate((dir_ / ("case" + std::to_string(i)) / "lang/page.tpl").string());
    engines[i]->Render();
    return engines[i]->GetOutput();
  };
  settle();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Two identical pages before the change; the second comes from the kept compile.
    EXPECT_EQ(render(i), "tpl-inc") << cases[i].change;
    EXPECT_EQ(render(i), "tpl-inc") << cases[i].change;  // the kept compile
    cases[i].apply(dir_ / ("case" + std::to_string(i)));
  }
  // Rendered right after the changes, while the changed files are still recent.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(render(i), cases[i].page) << cases[i].change << ", not yet settled";
  settle();
  // After the wait the pages must stay the same, so nothing from before the change comes back.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(render(i), cases[i].page) << cases[i].change;
}

TEST_F(Engine, IncludeIslandsBecomeWrites) {
  TZtScriptParser e;
  // Text between islands in an include becomes a write as in the template, so "mid" lands between
  // the brackets.
  Put("lang/part.inc", "<?Write('[');?>mid<?Write(']');?>");
  EXPECT_EQ("[mid]", Render(e, "<?{$INCLUDE part.inc}?>"));
}

TEST_F(Engine, MissingTemplateOrIncludeRaises) {
  TZtScriptParser e;
  // A missing template, a missing include and an include that includes itself all make Compile
  // throw rather than return diagnostics.
  e.AssignTemplate((dir_ / "lang/none.tpl").string());
  EXPECT_THROW(e.Compile(), Exception);
  e.AssignTemplate(Put("lang/page.tpl", "<?{$I none.inc}?>"));
  EXPECT_THROW(e.Compile(), Exception);
  Put("lang/loop.inc", "{$I loop.inc}");
  e.AssignTemplate(Put("lang/page.tpl", "<?{$I loop.inc}?>"));
  EXPECT_THROW(e.Compile(), Exception);
}

TEST_F(Engine, HooksRunInOrderAndBindHostVariables) {
  TZtScriptParser e;
  std::vector<std::string> order;
  // The sender passed to the hook must be the engine itself; the final check fixes the order in
  // which the four hooks run.
  e.OnExecImport = [&](TZtScriptParser& sender, TPSScript&) {
    EXPECT_EQ(&sender, &e);
    order.push_back("exec-import");
  };
  e.OnCompImport = [&](TZtScriptParser&, TPSScript&) { order.push_back("comp-import"); };
  e.OnImportFunctionVariables = [&](TPSScript& s) {
    order.push_back("functions");
    // Variables registered here get their values in OnBindVariables, which runs after this hook.
    s.AddRegisteredVariable("deviceName", "String");
    s.AddRegisteredVariable("DeviceCount", "Integer");
    s.AddFunction("function Twice(n: Integer): Integer;",
                  [](script::HostArgs& a) { return script::Value::I(a.Int(0) * 2); });
  };
  e.OnBindVariables = [&](TPSScript& s) {
    order.push_back("bind");
    // The one byte above 0x7F comes out as two UTF-8 bytes, so host strings are converted like
    // template text.
    s.SetVarString("deviceName", "Disk \xE4");
    s.SetVarInt("DeviceCount", 21);
  };
  EXPECT_EQ("Disk \xC3\xA4 42",
            Render(e, "<?Write(deviceName + ' ' + IntToStr(Twice(DeviceCount)));?>"));
  EXPECT_EQ((std::vector<std::string>{"exec-import", "comp-import", "functions", "bind"}), order);
}

TEST_F(Engine, UnicodeTextPassesAsWindows1252) {
  TZtScriptParser e;
  // With a byte-order mark the text is read as UTF-8, and one character of the page text comes out
  // as '?'.
  EXPECT_EQ(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC ?",
      Render(e,
             "\xEF\xBB\xBF<?Write('Gr\xC3\xBC\xC3\x9F"
             "e');?> \xE2\x82\xAC \xE2\x98\x83<?\?>"));
  // Without a byte-order mark the file is Windows-1252.
  EXPECT_EQ("\xC3\xA4", Render(e, "<?Write('\xE4');?>"));
}

TEST_F(Engine, EnginesKeepTheirOwnBuffers) {
  // b's OutputBuffer does not see a's "A": each engine writes to a buffer of its own.
  TZtScriptParser a, b;
  a.AssignTemplate(Put("lang/a.tpl", "<?Write('A');?>"));
  b.AssignTemplate(Put("lang/b.tpl", "<?Write('B' + OutputBuffer);?>"));
  a.Compile();
  b.Compile();
  EXPECT_EQ("A", a.GetOutput());
  EXPECT_EQ("B", b.GetOutput());
}

// Each UTF-16 code unit from 0x80 up becomes &#x plus four uppercase hex digits, so a character
// beyond 0xFFFF gives two escapes. Bytes below 0x80, '<' included, pass unchanged.
TEST(ConvertUniCodeToHTML, EscapesEveryUnitFrom0x80) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr&#x00FC;&#x00DF;e"},
      {"", ""},
      {"plain <a>", "plain <a>"},
      {"\xE2\x82\xAC", "&#x20AC;"},
      {"\xF0\x9F\x98\x80", "&#xD83D;&#xDE00;"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, TZtScriptParser::ConvertUniCodeToHTML(c.in));
}

// Records each navigation and wait, and reports the page as complete at once.
class FakeBrowser : public IWebBrowser {
 public:
  void Navigate(const std::string& url) override { urls.push_back(url); }
  bool WaitUntilComplete(int timeout_ms) override {
    waits.push_back(timeout_ms);
    return true;
  }
  std::vector<std::string> urls;
  std::vector<int> waits;
};

TEST_F(Engine, RenderToWBShowsTheOutputThroughATemporaryFile) {
  FakeBrowser browser;
  std::string file;
  {
    // The engine lives in a block so its destructor runs before the check that its temporary file
    // is gone.
    TZtScriptParser e;
    std::vector<std::string> opened;
    e.OnShellOpen = [&](const std::string& path) { opened.push_back(path); };
    e.AssignTemplate(Put("lang/page.tpl", "<?Write('\xE4');?>"));
    e.RenderToWB(browser, true, true);
    ASSERT_EQ(1u, e.TempFiles().size());
    file = e.TempFiles()[0];
    EXPECT_EQ(".html", fs::path(file).extension());
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ("\xEF\xBB\xBF\xC3\xA4", content.str());
    EXPECT_EQ(std::vector<std::string>{"file://" + file}, browser.urls);
    EXPECT_EQ(std::vector<int>{999999}, browser.waits);
    EXPECT_EQ(std::vector<std::string>{file}, opened);
    e.AssignTemplate(Put("lang/page.tpl", "<?var x: Integer;?>"));
    // With both flags false there is no wait, and the second file holds the diagnostics rather
    // than the empty output.
    e.RenderToWB(browser, false, false);
    EXPECT_EQ(1u, browser.waits.size());
    std::ifstream second(e.TempFiles()[1], std::ios::binary);
    std::stringstream diag;
    diag << second.rdbuf();
    EXPECT_NE(std::string::npos, diag.str().find("Succesfully executed"));
  }
  // The temporary files are deleted when their engine is destroyed.
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace kalvex
