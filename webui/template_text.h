#pragma once
// Template text handling of the template engine: reading template files,
// turning templates into scripts, and the HTML form of the diagnostics.

#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

// Reads a template or include file as text lines and joins them again with CR LF
// after every line. A byte-order mark selects UTF-8 or UTF-16 (LE/BE); without one
// the bytes are Windows-1252. Returns UTF-8. Raises Exception when it cannot be read.
std::string ReadTemplateFile(const std::string& path);

// Removes the characters up to U+0020 at both ends (blanks, line breaks, controls).
std::string TrimControls(std::string_view text);

// Script text of a template: "?>" island "<?" pairs become write('...'); statements.
std::string ConvertTemplateToScript(std::string_view text);

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", CR LF -> "<br/>", TAB -> "<pre>\t</pre>".
std::string EscapeDiagnostics(std::string_view text);

// The text's lines, split at CR LF, LF or CR.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace kalvex
