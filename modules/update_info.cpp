/*
 * Parses update-information text in two passes. ReadSections turns lines into sections of
 * lower-cased keys. ParseUpdateInfo then requires an [Update] section with a version, reads
 * [File1], [File2] and so on consecutively, and rejects any other section. Numbers are read with
 * from_chars and must use up the whole text. Versions are split on dots into unsigned lists;
 * CompareVersions pads the shorter list with zeros and compares the lists element by element.
 * Relative file URLs are resolved against the information file's own address with QUrl.
 */
#include "modules/update_info.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <sstream>

#include <QString>
#include <QUrl>

#include "platform/base/errors.h"
#include "platform/text/text_compare.h"

namespace kalvex {
namespace {

using Section = std::map<std::string, std::string>;  // lower-case key -> value

// Lines are counted from 1 for messages; a repeated key inside a section keeps its last value,
// while a repeated section name raises.
std::map<std::string, Section> ReadSections(const std::string& text) {
  std::map<std::string, Section> sections;
  Section* current = nullptr;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = Trim(line);
    // Comment markers are tested after trimming, so indented comments are skipped too.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const size_t equals = line.find('=');
    // The bracket test comes first, so "[a=b]" is read as a section name rather than as a key.
    if (line.front() == '[' && line.back() == ']') {
      const std::string name = LowerCase(Trim(line.substr(1, line.size() - 2)));
      if (sections.count(name)) throw Exception("Update information: section [" + name + "] twice");
      current = &sections[name];
    } else if (current != nullptr && equals != std::string::npos && equals > 0) {
      (*current)[LowerCase(Trim(line.substr(0, equals)))] = Trim(line.substr(equals + 1));
    } else {
      throw Exception("Update information: line " + std::to_string(number) + " not understood");
    }
  }
  return sections;
}

const std::string& Required(const Section& section, const std::string& section_name,
                            const std::string& key) {
  auto found = section.find(key);
  // A key with an empty value counts as missing.
  if (found == section.end() || found->second.empty())
    throw Exception("Update information: [" + section_name + "] has no " + key);
  return found->second;
}

template <typename Number>
Number ParseNumber(const std::string& text, int base, const std::string& what) {
  Number value{};
  // Trailing characters fail as well; for example "12ab" stops at "a", and "-1" is rejected for
  // the unsigned types.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size())
    throw Exception("Update information: " + what + " \"" + text + "\" is not valid");
  return value;
}

std::string ResolveUrl(const std::string& url, const std::string& infoUrl) {
  const QUrl base(QString::fromStdString(infoUrl));
  return base.resolved(QUrl(QString::fromStdString(url))).toString().toStdString();
}

TUpdateFile ReadFile(const Section& section, const std::string& name, const std::string& infoUrl) {
  TUpdateFile file;
  file.URL = ResolveUrl(Required(section, name, "url"), infoUrl);
  file.Size = ParseNumber<uint64_t>(Required(section, name, "size"), 10, "size");
  const std::string& crc = Required(section, name, "crc32");
  // The length test is needed because from_chars would also accept fewer digits, such as "1a2b".
  if (crc.size() != 8) throw Exception("Update information: CRC32 \"" + crc + "\" is not valid");
  file.CRC32 = ParseNumber<uint32_t>(crc, 16, "CRC32");
  file.Target = Required(section, name, "target");
  auto description = section.find("description");
  if (description != section.end()) file.Description = description->second;
  return file;
}

std::vector<unsigned> SplitVersion(const std::string& version) {
  std::vector<unsigned> numbers;
  size_t start = 0;
  for (;;) {
    const size_t dot = version.find('.', start);
    // When no dot is left, substr takes the rest; an empty part, as in "1..2" or "2.", fails the
    // parse. "2.10.3" gives {2, 10, 3}.
    numbers.push_back(ParseNumber<unsigned>(version.substr(start, dot - start), 10, "version"));
    if (dot == std::string::npos) return numbers;
    start = dot + 1;
  }
}

bool ParseFlag(const Section& section) {
  auto found = section.find("restart");
  // Only "1" means true; any other value, such as "true", raises.
  if (found == section.end() || found->second == "0") return false;
  if (found->second == "1") return true;
  throw Exception("Update information: Restart \"" + found->second + "\" is not 0 or 1");
}

}  // namespace

TUpdateInfo ParseUpdateInfo(const std::string& text, const std::string& infoUrl) {
  const std::map<std::string, Section> sections = ReadSections(text);
  auto update = sections.find("update");
  if (update == sections.end()) throw Exception("Update information: no [Update] section");
  TUpdateInfo info;
  info.Version = Required(update->second, "Update", "version");
  // The result is discarded: the call only rejects a malformed version now, before CompareVersions
  // meets it.
  SplitVersion(info.Version);
  info.Restart = ParseFlag(update->second);
  // Reading stops at the first gap; with [File1] and [File3], only File1 is read and the count
  // check below raises.
  for (size_t n = 1; sections.count("file" + std::to_string(n)); ++n) {
    const std::string name = "file" + std::to_string(n);
    info.Files.push_back(ReadFile(sections.at(name), name, infoUrl));
  }
  // Passes only when the sections are exactly [Update] plus the files that were read.
  if (info.Files.size() + 1 != sections.size())
    throw Exception("Update information: sections other than [Update] and [File1]..[FileN]");
  return info;
}

int CompareVersions(const std::string& a, const std::string& b) {
  std::vector<unsigned> left = SplitVersion(a);
  std::vector<unsigned> right = SplitVersion(b);
  const size_t count = std::max(left.size(), right.size());
  // Padding makes "1.2" equal to "1.2.0"; "1.10" is newer than "1.9" because 10 > 9.
  left.resize(count);
  right.resize(count);
  return left < right ? -1 : (left == right ? 0 : 1);
}

}  // namespace kalvex
