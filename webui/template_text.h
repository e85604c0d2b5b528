#pragma once
// Template text handling of the template engine: reading template files,
// turning templates into scripts, and the HTML form of the diagnostics.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvex {

// Reads a template or include file as text lines and joins them again with CR LF
// after every line. A byte-order mark selects UTF-8 or UTF-16 (LE/BE); without one
// the bytes are Windows-1252. Returns UTF-8. Raises Exception when it cannot be read.
std::string ReadTemplateFile(const std::string& path);

// Removes the characters up to U+0020 at both ends (blanks, line breaks, controls).
std::string TrimControls(std::string_view text);
std::string_view TrimControlsView(std::string_view text);

// True when no byte is from 0x80 up: the text is the same in UTF-8, Windows-1252 and ISO 8859-1.
bool IsAsciiText(std::string_view text);
// Utf8ToAnsi and AnsiToUtf8 that pass ASCII text, most of any page, through unchanged.
std::string TextToAnsi(std::string utf8);
void AppendAnsiAsUtf8(std::string& out, std::string_view ansi);

// Script text of a template: "?>" island "<?" pairs become write('...'); statements.
std::string ConvertTemplateToScript(std::string_view text);

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", CR LF -> "<br/>", TAB -> "<pre>\t</pre>".
std::string EscapeDiagnostics(std::string_view text);

// EscapeDiagnostics over a text given in pieces, without joining them first: the
// result equals EscapeDiagnostics of the pieces joined (a CR LF pair may span two pieces).
class DiagnosticsEscaper {
 public:
  void Reserve(size_t size) { out_.reserve(size); }
  void Append(std::string_view text);
  std::string Take() {
    pending_cr_ = false;
    return std::move(out_);
  }

 private:
  std::string out_;
  bool pending_cr_ = false;
};

// The text's lines, split at CR LF, LF or CR.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace kalvex
