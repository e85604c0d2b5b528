/*
 * Builds the text of a plain mail message and parses address fields for SMTP. ComposeMailText
 * assembles headers and body. For each part it uses IsPlainAscii to choose between sending the
 * text as it is and encoding it in Base64, and it turns every line break into CR LF. The address
 * helpers strip control characters, so nothing taken from a header field can break an SMTP command
 * line. DotStuffed is a separate step, applied to the composed text for the DATA phase.
 */
#include "platform/system/mail_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kalvex {

namespace {

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text) {
    // Accepts printable ASCII plus CR, LF and tab. DEL and every byte of 128 or more fail, so any
    // non-ASCII UTF-8 text fails.
    if (c >= 127 || (c < 32 && c != '\r' && c != '\n' && c != '\t')) return false;
  }
  return true;
}

std::string WithoutControls(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // Drops every byte below 32 and DEL, including CR, LF and tab, so the result is a single line.
    // Bytes of 128 or more are kept.
    if (c >= 32 && c != 127) out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Any line break becomes CR LF.
std::string CrLfLines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // CR LF counts as one break, while a lone CR or a lone LF each become CR LF; "a\rb\n" gives
      // "a\r\nb\r\n".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Base64Lines(std::string_view bytes) {
  const std::string encoded = Base64Encode(bytes);
  std::string out;
  // 76 characters per line, and every line, the last included, ends in CR LF. An empty input gives
  // an empty result.
  for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
  return out;
}

std::string HeaderText(std::string_view text) {
  const std::string single = WithoutControls(text);
  // IsPlainAscii lets tab, CR and LF through, but WithoutControls drops them. So the subject goes
  // out as it is only when it is printable ASCII on one line. Otherwise the whole original text
  // becomes one encoded word.
  if (IsPlainAscii(text) && single == text) return single;
  return "=?UTF-8?B?" + Base64Encode(text) + "?=";
}

std::string DateHeader() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  // tm_gmtoff is in seconds east of UTC. For example, -16200 s is -270 min, which is written as
  // -0430.
  const long offset = t.tm_gmtoff / 60;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[t.tm_wday],
                t.tm_mday, kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return buf;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // n is the number of real bytes in this group; only the last group can have 1 or 2.
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    unsigned v = 0;
    for (size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    // n bytes yield n+1 significant characters, and '=' fills the rest; one byte "M" gives "TQ==".
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t pos = 0;
  while ((pos = text.find_first_not_of(" \t", pos)) != std::string_view::npos) {
    // When there is no later blank, npos is clamped to the end of the text.
    const size_t end = std::min(text.find_first_of(" \t", pos), text.size());
    words.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

std::string MailAddress(std::string_view entry) {
  // rfind makes the last bracket pair win, so "A <x> <b@c>" gives b@c. Without a '>' after the
  // last '<', the whole entry is kept.
  const size_t open = entry.rfind('<');
  const size_t close = entry.rfind('>');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open)
    entry = entry.substr(open + 1, close - open - 1);
  return TrimBlanks(WithoutControls(entry));
}

std::vector<std::string> SplitAddressList(std::string_view list) {
  std::vector<std::string> addresses;
  size_t start = 0;
  // The <= makes the loop run once more for the last entry, even when it is empty after a trailing
  // comma or the list is empty. Empty results are dropped.
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    std::string address = MailAddress(list.substr(start, comma - start));
    if (!address.empty()) addresses.push_back(std::move(address));
    start = comma + 1;
  }
  return addresses;
}

std::string ComposeMailText(const MailMessage& m) {
  const bool plainBody = IsPlainAscii(m.Body);
  // From and To are only stripped of control characters, never encoded, so each stays on one
  // header line.
  std::string text = "From: " + WithoutControls(m.Sender) + "\r\n";
  text += "To: " + WithoutControls(m.Recipients) + "\r\n";
  text += "Subject: " + HeaderText(m.Subject) + "\r\n";
  text += "Date: " + DateHeader() + "\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=utf-8\r\n";
  // The empty line ends the headers.
  text += std::string("Content-Transfer-Encoding: ") + (plainBody ? "7bit" : "base64") + "\r\n\r\n";
  if (plainBody) {
    text += CrLfLines(m.Body);
    // Guarantees the text ends in CR LF; a body "hi" becomes "hi\r\n".
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
  } else {
    // Line breaks are normalized before encoding, so the decoded body also has CR LF lines.
    text += Base64Lines(CrLfLines(m.Body));
  }
  return text;
}

std::string DotStuffed(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // Only a '.' at the very start or right after LF is doubled; "a\r\n.b" becomes "a\r\n..b".
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = c == '\n';
  }
  return out;
}

}  // namespace kalvex
