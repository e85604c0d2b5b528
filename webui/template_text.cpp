#include "webui/template_text.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "platform/text_convert.h"

namespace kalvex {

namespace {

std::string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto hi = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
    auto lo = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
    units.push_back(static_cast<char16_t>((hi << 8) | lo));
  }
  return Utf16ToUtf8(units);
}

std::string DecodeFile(std::string_view bytes) {
  // Malformed sequences become U+FFFD, so the text handed on is always UTF-8.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return Utf16ToUtf8(Utf8ToUtf16(bytes.substr(3)));
  if (bytes.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(bytes.substr(2), true);
  return AnsiToUtf8(bytes);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t at = 0;
  for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out += to;
  }
  out.append(text, at);
  text = std::move(out);
}

std::string IslandStatement(std::string_view island) {
  std::string stmt = "write('";
  for (char c : island) {
    if (c == '\'') stmt += '\'';
    stmt += c;
  }
  stmt += "');";
  ReplaceAll(stmt, "\r", "'#13'");
  ReplaceAll(stmt, "\n", "'#10'");
  ReplaceAll(stmt, "\t", "'#9'");
  return "\r\n" + stmt;
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(at));
      break;
    }
    lines.emplace_back(text.substr(at, end - at));
    at = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

std::string ReadTemplateFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Cannot open file \"" + path + "\". No such file or directory");
  // A folder opens like a file here but reads as nothing.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw Exception("Cannot read file \"" + path + "\"");
  std::stringstream buf;
  buf << in.rdbuf();
  if (in.bad()) throw Exception("Cannot read file \"" + path + "\"");
  std::string joined;
  for (const std::string& line : SplitLines(DecodeFile(buf.str()))) {
    joined += line;
    joined += "\r\n";
  }
  return joined;
}

std::string TrimControls(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return std::string(text.substr(first, last - first));
}

std::string ConvertTemplateToScript(std::string_view input) {
  std::string text(input);
  size_t open = text.find("<?");
  if (open != std::string::npos) text.erase(0, open + 2);
  size_t close = text.rfind("?>");
  if (close != std::string::npos) {
    text.erase(close);
    text = TrimControls(text);
  }
  std::string script;
  size_t at = 0;
  for (;;) {
    size_t island_start = text.find("?>", at);
    if (island_start == std::string::npos) break;
    size_t island_end = text.find("<?", island_start + 2);
    if (island_end == std::string::npos) break;  // a closing marker without an opening one after it
    script.append(text, at, island_start - at);
    std::string_view island(text.data() + island_start + 2, island_end - island_start - 2);
    if (!island.empty()) script += IslandStatement(island);
    at = island_end + 2;
  }
  script.append(text, at);
  return script;
}

std::string EscapeDiagnostics(std::string_view input) {
  std::string text(input);
  ReplaceAll(text, "&", "&amp;");
  ReplaceAll(text, "<", "&lt;");
  ReplaceAll(text, ">", "&gt;");
  ReplaceAll(text, "\r\n", "<br/>");
  ReplaceAll(text, "\t", "<pre>\t</pre>");
  return text;
}

}  // namespace kalvex
