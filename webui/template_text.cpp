/*
 * Turns template files into script text and diagnostics into HTML. ReadTemplateFile reads the raw
 * bytes, decodes them to UTF-8 by byte-order mark or as ANSI, then ends every line with CR LF.
 * ConvertTemplateToScript turns the literal text between "?>" and "<?" into write statements.
 * DiagnosticsEscaper escapes text piece by piece and carries a trailing CR across pieces. The
 * ASCII tests scan eight bytes at a time, so pure ASCII text skips every conversion.
 */
#include "webui/template_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/text/text_convert.h"

namespace kalvex {

namespace {

std::string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // A trailing odd byte has no partner and is dropped: the little-endian bytes 41 00 42 give only
  // "A".
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto hi = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
    auto lo = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
    units.push_back(static_cast<char16_t>((hi << 8) | lo));
  }
  return Utf16ToUtf8(units);
}

std::string DecodeFile(std::string&& file) {
  std::string_view bytes = file;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    // With the mark removed, ASCII content is already valid UTF-8, so it is returned in place
    // without a copy.
    if (IsAsciiText(bytes)) return std::move(file.erase(0, 3));
    // Malformed sequences become U+FFFD, so the text handed on is always UTF-8.
    return Utf16ToUtf8(Utf8ToUtf16(bytes));
  }
  if (bytes.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(bytes.substr(2), true);
  if (IsAsciiText(bytes)) return std::move(file);
  // Without a mark, text with any byte from 0x80 up is taken as ANSI and converted.
  return AnsiToUtf8(bytes);
}

// The next CR or LF from `at`, or the text's size.
size_t LineEnd(std::string_view text, size_t at) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // LF is searched over the rest of the text, and CR only up to that LF, so LF-only text is not
  // scanned twice to its end.
  const auto* lf = static_cast<const char*>(std::memchr(begin + at, '\n', end - begin - at));
  const char* stop = lf ? lf : end;
  const auto* cr = static_cast<const char*>(std::memchr(begin + at, '\r', stop - begin - at));
  return static_cast<size_t>((cr ? cr : stop) - begin);
}

// Every line ends in CR LF afterwards, the last one included; CR, LF and CR LF all end a line.
std::string JoinLinesWithCrLf(std::string_view text) {
  std::string joined;
  joined.reserve(text.size() + text.size() / 16 + 2);
  for (size_t at = 0; at < text.size();) {
    size_t end = LineEnd(text, at);
    joined.append(text, at, end - at);
    joined += "\r\n";
    // The last line has no terminator; stopping here keeps one CR LF after it. Text ending in a
    // break, such as "a\n", leaves through the loop condition instead and gives "a\r\n" with no
    // extra empty line.
    if (end == text.size()) break;
    // CR LF counts as one break; a lone CR or LF moves on by one byte.
    at = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return joined;
}

[[noreturn]] void RaiseUnreadable(const std::string& path) {
  throw Exception("Cannot read file \"" + path + "\"");
}

std::string ReadFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Exception("Cannot open file \"" + path + "\". No such file or directory");
  struct stat info {};
  // A folder opens like a file here but reads as nothing.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    RaiseUnreadable(path);
  }
  std::string bytes;
  // One byte more than the file holds, so reading up to the end needs no second buffer.
  bytes.resize(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096);
  size_t used = 0;
  for (;;) {
    // When the buffer is full it doubles and reading goes on, for files that grow or report a size
    // of 0.
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      RaiseUnreadable(path);
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  ::close(fd);
  bytes.resize(used);
  return bytes;
}

bool IsIslandSpecial(char c) { return c == '\'' || c == '\r' || c == '\n' || c == '\t'; }

// Whether a byte of `word` equals `c`: the word-at-a-time zero-byte test.
uint64_t HasByte(uint64_t word, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  // Bytes equal to c become zero after the XOR; the subtract-and-mask result is nonzero exactly
  // when some byte of x is zero.
  return (x - kOnes) & ~x & (kOnes << 7);
}

// The position of the next quote, CR, LF or TAB from `at`, or npos. Eight bytes at a time.
size_t NextIslandSpecial(std::string_view island, size_t at) {
  for (; at + 8 <= island.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, island.data() + at, sizeof word);
    if (HasByte(word, '\'') | HasByte(word, '\r') | HasByte(word, '\n') | HasByte(word, '\t'))
      break;
  }
  // The word loop skips only words with no special byte; this loop finds the exact position in the
  // word where it stopped, and in a tail shorter than eight bytes.
  for (; at < island.size(); ++at)
    if (IsIslandSpecial(island[at])) return at;
  return std::string_view::npos;
}

// write('...'); with quotes doubled and CR, LF and TAB written as character codes.
void AppendIslandStatement(std::string& script, std::string_view island) {
  script += "\r\nwrite('";
  size_t at = 0;
  for (;;) {
    size_t special = NextIslandSpecial(island, at);
    script.append(island, at, special == std::string_view::npos ? special : special - at);
    if (special == std::string_view::npos) break;
    // Each special byte closes the string, adds a character code and reopens it: "a", TAB, "b"
    // becomes write('a'#9'b'); and a quote is doubled, so "it's" becomes write('it''s');.
    switch (island[special]) {
      case '\'':
        script += "''";
        break;
      case '\r':
        script += "'#13'";
        break;
      case '\n':
        script += "'#10'";
        break;
      default:
        script += "'#9'";
        break;
    }
    at = special + 1;
  }
  script += "');";
}

}  // namespace

bool IsAsciiText(std::string_view text) {
  const char* at = text.data();
  const char* end = at + text.size();
  for (; end - at >= 8; at += 8) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; at < end; ++at) {
    if (static_cast<unsigned char>(*at) >= 0x80) return false;
  }
  return true;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  // Empty text gives no lines, and a break at the end opens no empty last line: "a\r\nb\n" gives
  // "a" and "b", while "\n\n" gives two empty lines.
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
  return JoinLinesWithCrLf(DecodeFile(ReadFileBytes(path)));
}

std::string_view TrimControlsView(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return text.substr(first, last - first);
}

std::string TrimControls(std::string_view text) { return std::string(TrimControlsView(text)); }

std::string TextToAnsi(std::string utf8) {
  if (IsAsciiText(utf8)) return utf8;
  return Utf8ToAnsi(utf8);
}

void AppendAnsiAsUtf8(std::string& out, std::string_view ansi) {
  if (IsAsciiText(ansi))
    out += ansi;
  else
    out += AnsiToUtf8(ansi);
}

std::string ConvertTemplateToScript(std::string_view text) {
  // Everything before the first "<?" and after the last "?>" is dropped, and what remains is
  // trimmed. For example, "<?a?>Hi<?b?>" leaves "a?>Hi<?b". Its island "Hi" turns the script into
  // "a", then CR LF and write('Hi');, then "b".
  size_t open = text.find("<?");
  if (open != std::string_view::npos) text.remove_prefix(open + 2);
  size_t close = text.rfind("?>");
  if (close != std::string_view::npos) text = TrimControlsView(text.substr(0, close));
  std::string script;
  script.reserve(text.size() + text.size() / 4);
  size_t at = 0;
  for (;;) {
    size_t island_start = text.find("?>", at);
    if (island_start == std::string_view::npos) break;
    size_t island_end = text.find("<?", island_start + 2);
    if (island_end == std::string_view::npos) break;  // a closing marker without an opening one
    script.append(text, at, island_start - at);
    std::string_view island = text.substr(island_start + 2, island_end - island_start - 2);
    if (!island.empty()) AppendIslandStatement(script, island);
    at = island_end + 2;
  }
  script.append(text, at);
  return script;
}

void DiagnosticsEscaper::Append(std::string_view text) {
  if (text.empty()) return;
  // A lone CR that ended the previous piece was written raw. An LF at the start of this piece
  // completes the pair, so the break is written over that CR.
  if (pending_cr_ && !text.empty() && text.front() == '\n') {
    out_.back() = '<';  // the CR left at the end of the last piece starts this pair
    out_ += "br/>";
    text.remove_prefix(1);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '&':
        out_ += "&amp;";
        break;
      case '<':
        out_ += "&lt;";
        break;
      case '>':
        out_ += "&gt;";
        break;
      case '\t':
        out_ += "<pre>\t</pre>";
        break;
      case '\r':
        // A CR with no LF after it in the same piece is kept as it is; if it ends the piece, the
        // next Append may still turn it into a break.
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          out_ += "<br/>";
          ++i;
        } else {
          out_ += c;
        }
        break;
      default:
        out_ += c;
    }
  }
  // This flag is read only by the next Append; Take clears it, so a reused escaper starts fresh.
  pending_cr_ = !text.empty() && text.back() == '\r';
}

std::string EscapeDiagnostics(std::string_view text) {
  DiagnosticsEscaper escaper;
  escaper.Append(text);
  return escaper.Take();
}

}  // namespace kalvex
