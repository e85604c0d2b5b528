// kalvexreg QUERY|ADD|DELETE <KEY> [options]: the registry store from the command
// line, with the arguments and output of Windows' reg.exe.

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_path.h"

namespace kalvex {
namespace {

// One message serves every lookup that finds no key or value, matching reg.exe's wording.
constexpr const char* kNotFound =
    "The system was unable to find the specified registry key or value.";

// Carries the exact text that Run prints after "ERROR: "; the helpers throw it to end a command
// with a chosen message.
struct Failure {
  std::string message;
};

struct Command {
  std::string operation;
  // The default is replaced by ParseKey, which either sets a root or throws.
  HKEY root = HKEY_LOCAL_MACHINE;
  std::string root_name;
  std::string path;  // below the root, without leading or trailing backslash
  std::optional<std::string> value_name;
  std::optional<std::string> type;
  std::optional<std::string> data;
  bool force = false;
};

// Compares case-insensitively with strcasecmp, so "QUERY", "query" and "Query" all match.
bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

void ParseKey(const std::string& text, Command& command) {
  static const std::pair<const char*, HKEY> kRoots[] = {
      {"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKCR", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
  };
  static const std::map<HKEY, const char*> kLongNames = {{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                                                         {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                                                         {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"}};
  // The text is split at its first backslash: "hkcu\Software\App" gives root "hkcu" and below
  // "Software\App", and text with no backslash names the root key itself.
  size_t split = text.find('\\');
  std::string root = text.substr(0, split);
  std::string below = split == std::string::npos ? "" : text.substr(split + 1);
  std::optional<KeyPath> names = SplitKeyPath("\\" + below);
  // The root must match one of the names ignoring case and the rest must split into a path;
  // failing either check gives "Invalid key name.".
  for (const auto& [name, key] : kRoots) {
    if (Same(root, name) && names) {
      command.root = key;
      // The long root name is kept for output whichever spelling was typed, so "HKCU" is shown as
      // HKEY_CURRENT_USER.
      command.root_name = kLongNames.at(key);
      command.path = JoinKeyPath(*names);
      return;
    }
  }
  throw Failure{"Invalid key name."};
}

// The value of an option, taken from the next argument.
void TakeOption(std::optional<std::string>& slot, const std::vector<std::string>& args, size_t& i) {
  // A repeated option, or an option that ends the argument list without its value, is a syntax
  // error.
  if (slot || i + 1 >= args.size()) throw Failure{"Invalid syntax."};
  slot = args[++i];
}

// args[0] is the operation and args[1] the key; every later argument must be an option, and the
// operation itself is checked only in Run.
Command Parse(const std::vector<std::string>& args) {
  if (args.size() < 2) throw Failure{"Invalid syntax."};
  Command command;
  command.operation = args[0];
  ParseKey(args[1], command);
  for (size_t i = 2; i < args.size(); ++i) {
    std::string option = args[i];
    if (option.size() < 2 || (option[0] != '/' && option[0] != '-')) {
      throw Failure{"Invalid syntax."};
    }
    // Rewriting the leading '-' to '/' lets "-v" and "/v" be handled alike.
    option[0] = '/';
    if (Same(option, "/v")) {
      TakeOption(command.value_name, args, i);
    } else if (Same(option, "/t")) {
      TakeOption(command.type, args, i);
    } else if (Same(option, "/d")) {
      TakeOption(command.data, args, i);
    } else if (Same(option, "/f") && !command.force) {
      command.force = true;
    } else {
      throw Failure{"Invalid syntax."};
    }
  }
  return command;
}

std::string KeyLine(const Command& command) {
  return command.path.empty() ? command.root_name : command.root_name + "\\" + command.path;
}

// Writes two upper-case hex digits per byte with no separators, so bytes 0x0A and 0xFF become
// "0AFF".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Builds one reg.exe-style line: four spaces, the name, four spaces, the type, four spaces and the
// data; the empty name is shown as "(Default)".
std::string ValueLine(const TRegistry& reg, const std::string& name) {
  std::string shown = name.empty() ? "(Default)" : name;
  char dword[16];
  switch (reg.GetDataType(name)) {
    case TRegDataType::rdString:
      return "    " + shown + "    REG_SZ    " + reg.ReadString(name);
    case TRegDataType::rdExpandString:
      return "    " + shown + "    REG_EXPAND_SZ    " + reg.ReadString(name);
    case TRegDataType::rdInteger:
      // The integer is printed as unsigned lower-case hex without padding, so -1 appears as
      // 0xffffffff.
      std::snprintf(dword, sizeof dword, "0x%x", static_cast<uint32_t>(reg.ReadInteger(name)));
      return "    " + shown + "    REG_DWORD    " + dword;
    case TRegDataType::rdBinary:
      return "    " + shown + "    REG_BINARY    " + Hex(reg.ReadBinaryData(name));
    // A type that is not listed above is reported as not found.
    case TRegDataType::rdUnknown:
      break;
  }
  throw Failure{kNotFound};
}

// The value's name as it was first written.
std::string StoredName(const TRegistry& reg, const std::string& name) {
  // Names are matched ignoring case, so "/v path" finds a value stored as "Path" and prints it
  // under its stored spelling.
  for (const std::string& stored : reg.GetValueNames()) {
    if (Same(stored, name.c_str())) return stored;
  }
  throw Failure{kNotFound};
}

int Query(const Command& command) {
  if (command.type || command.data || command.force) throw Failure{"Invalid syntax."};
  // Process access is set to read-only before the TRegistry is constructed.
  RegistryHive::SetProcessAccess(HiveAccess::kReadOnly);
  TRegistry reg(command.root);
  if (!reg.OpenKeyReadOnly("\\" + command.path)) throw Failure{kNotFound};
  // The output is built in one string and printed only at the end, so a failure partway through
  // prints nothing to stdout.
  std::string out = "\n" + KeyLine(command) + "\n";
  if (command.value_name) {
    out += ValueLine(reg, StoredName(reg, *command.value_name)) + "\n\n";
  } else {
    // With no /v, every value is listed, then a blank line, then each subkey under its full path.
    for (const std::string& name : reg.GetValueNames()) out += ValueLine(reg, name) + "\n";
    out += "\n";
    for (const std::string& name : reg.GetKeyNames()) out += KeyLine(command) + "\\" + name + "\n";
  }
  std::cout << out;
  return 0;
}

// Asks on the terminal, as reg.exe does without /f.
bool Confirmed(const Command& command, const std::string& question) {
  // With /f no question is asked; without it any answer other than y or yes ends the command, so
  // this returns only true.
  if (command.force) return true;
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  // At end of input the answer stays empty and counts as No.
  std::getline(std::cin, answer);
  if (Same(answer, "y") || Same(answer, "yes")) return true;
  throw Failure{"The operation was cancelled by the user."};
}

int32_t ParseDword(const std::string& text) {
  // Only "0x" or "0X" followed by at least one digit counts as hex; a bare "0x" fails the digit
  // check below.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string digits = hex ? text.substr(2) : text;
  const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  // At most ten digits are accepted, which keeps stoull far from its own overflow: ten hex digits
  // reach only 2^40.
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of(allowed) != std::string::npos) {
    throw Failure{"Invalid syntax. Specify valid numeric value for '/d'."};
  }
  unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
  // Numbers past 32 bits are rejected: "4294967295" is accepted, "4294967296" is not.
  if (value > UINT32_MAX) throw Failure{"Invalid syntax. Specify valid numeric value for '/d'."};
  // Bits are kept through the unsigned cast, so 4294967295 is stored as -1 and "0x1F" as 31.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The value an ADD writes, checked before anything is written.
struct NewValue {
  TRegDataType type;
  std::string text;
  int32_t dword = 0;
};

NewValue ParseNewValue(const Command& command) {
  // Without /t the type is REG_SZ, and without /d the data is empty; any type other than the three
  // listed here is a syntax error.
  std::string type = command.type.value_or("REG_SZ");
  std::string data = command.data.value_or("");
  if (Same(type, "REG_SZ")) return {TRegDataType::rdString, data};
  if (Same(type, "REG_EXPAND_SZ")) return {TRegDataType::rdExpandString, data};
  if (Same(type, "REG_DWORD")) return {TRegDataType::rdInteger, "", ParseDword(data)};
  throw Failure{"Invalid syntax."};
}

// Chooses the writer by the type ParseNewValue settled on, with REG_SZ as the fall-through.
void WriteValue(TRegistry& reg, const std::string& name, const NewValue& value) {
  if (value.type == TRegDataType::rdInteger) {
    reg.WriteInteger(name, value.dword);
  } else if (value.type == TRegDataType::rdExpandString) {
    reg.WriteExpandString(name, value.text);
  } else {
    reg.WriteString(name, value.text);
  }
}

int Add(const Command& command) {
  // /t or /d without /v is rejected because there would be no value to receive them.
  if (!command.value_name && (command.type || command.data)) throw Failure{"Invalid syntax."};
  // Only HKEY_CLASSES_ROOT may be named by its root alone here; any other root needs a path below
  // it.
  if (command.path.empty() && command.root != HKEY_CLASSES_ROOT) throw Failure{"Invalid key name."};
  std::optional<NewValue> value;
  // The value is parsed before the key is opened, so bad data leaves the hive unchanged.
  if (command.value_name) value = ParseNewValue(command);
  TRegistry reg(command.root);
  // The key is opened with the flag true here; Delete passes false.
  if (!reg.OpenKey("\\" + command.path, true)) throw Failure{"Access is denied."};
  if (value) {
    // The overwrite question is asked only when a value of that name already exists.
    if (reg.ValueExists(*command.value_name)) {
      Confirmed(command, "Value " + *command.value_name + " exists, overwrite");
    }
    try {
      WriteValue(reg, *command.value_name, *value);
    } catch (const Exception&) {
      throw Failure{"Access is denied."};
    }
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int Delete(const Command& command) {
  if (command.type || command.data) throw Failure{"Invalid syntax."};
  TRegistry reg(command.root);
  if (command.value_name) {
    // A missing key and a missing value both give the not-found message before any question is
    // asked.
    if (!reg.OpenKey("\\" + command.path, false) || !reg.ValueExists(*command.value_name)) {
      throw Failure{kNotFound};
    }
    Confirmed(command, "Delete the registry value " + *command.value_name);
    if (!reg.DeleteValue(*command.value_name)) throw Failure{"Access is denied."};
  } else {
    // A bare root cannot be deleted.
    if (command.path.empty()) throw Failure{"Invalid key name."};
    if (!reg.KeyExists("\\" + command.path)) throw Failure{kNotFound};
    Confirmed(command, "Permanently delete the registry key " + KeyLine(command));
    if (!reg.DeleteKey("\\" + command.path)) throw Failure{"Access is denied."};
  }
  std::cout << "The operation completed successfully.\n";
  return 0;
}

constexpr const char* kUsage =
    "kalvexreg QUERY <KEY> [/v name]\n"
    "kalvexreg ADD <KEY> [/v name] [/t REG_SZ|REG_EXPAND_SZ|REG_DWORD] [/d data] [/f]\n"
    "kalvexreg DELETE <KEY> [/v name] [/f]\n"
    "  KEY: HKLM\\path, HKCU\\path or HKCR\\path (or HKEY_LOCAL_MACHINE\\ ...)\n";

// Returns the process exit code: 0 after a successful command or when help is shown, 1 otherwise.
int Run(const std::vector<std::string>& args) {
  // With nothing to do, the usage is the answer; it says how to ask for it.
  if (args.empty()) {
    std::cout << kUsage;
    return 1;
  }
  // The help flags are looked for anywhere and compared exactly, before parsing, so "query HKLM
  // /?" prints the usage and exits 0.
  for (const char* help : {"/?", "-?", "-h", "--help"}) {
    if (std::find(args.begin(), args.end(), help) != args.end()) {
      std::cout << kUsage;
      return 0;
    }
  }
  try {
    Command command = Parse(args);
    if (Same(command.operation, "query")) return Query(command);
    if (Same(command.operation, "add")) return Add(command);
    if (Same(command.operation, "delete")) return Delete(command);
    // Any operation other than the three above is a syntax error.
    throw Failure{"Invalid syntax."};
  } catch (const Failure& failure) {
    std::cerr << "ERROR: " << failure.message << "\n";
  } catch (const Exception& error) {
    // Exceptions of other types are not caught here and leave Run uncaught.
    std::cerr << "ERROR: " << error.Message() << "\n";
  }
  return 1;
}

}  // namespace
}  // namespace kalvex

int main(int argc, char** argv) {
  // argv[0] is the program name, so the arguments start at argv + 1.
  return kalvex::Run(std::vector<std::string>(argv + 1, argv + argc));
}
