/*
 * Answers one WQL query against the current machine. It checks the computer and namespace, parses
 * the text, binds each condition to a property of the named class, reads only the drives the
 * conditions can select, and fills a table. The table's first row holds the property names and
 * each later row one matching instance. Conditions all have to hold, and a NULL value never
 * satisfies one.
 */
#include "platform/machine/wmi_query.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/base/errors.h"
#include "platform/machine/machine_source.h"
#include "platform/machine/wmi_classes.h"
#include "platform/machine/wql_match.h"
#include "platform/machine/wql_parser.h"

namespace kalvex {
namespace {

struct BoundCondition {
  const WmiProperty* property;
  const WqlCondition* condition;
};

void CheckComputer(const std::string& computer) {
  // Only the local machine is answered; any other name fails as an unreachable remote server
  // would.
  if (computer.empty() || computer == "." || WqlSameText(computer, "localhost") ||
      WqlSameText(computer, WmiComputerName())) {
    return;
  }
  throw Exception("The RPC server is unavailable: " + computer);
}

// "root\CIMV2" or "root\WMI" in any letter case and with either slash.
std::string CanonicalNamespace(const std::string& nameSpace) {
  // For example, "Root/Wmi" becomes "root\WMI".
  std::string path = nameSpace;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  for (const char* known : {"root\\CIMV2", "root\\WMI"}) {
    if (WqlSameText(path, known)) return known;
  }
  throw Exception("Invalid namespace: " + nameSpace);
}

const WmiProperty* FindProperty(const WmiClass& wmiClass, const std::string& name) {
  for (const WmiProperty& property : wmiClass.properties) {
    if (WqlSameText(property.name, name)) return &property;
  }
  return nullptr;
}

std::vector<BoundCondition> Bind(const WmiClass& wmiClass, const WqlQuery& query) {
  std::vector<BoundCondition> bound;
  for (const WqlCondition& condition : query.conditions) {
    const WmiProperty* property = FindProperty(wmiClass, condition.property);
    if (!property) {
      throw Exception("Invalid query: " + std::string(wmiClass.name) + " has no property " +
                      condition.property);
    }
    // Bound conditions point into query, which must outlive them. An unknown property throws
    // before any drive is read.
    bound.push_back({property, &condition});
  }
  return bound;
}

std::optional<int64_t> ToInteger(const std::string& text) {
  int64_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool Equals(WmiKind kind, const std::string& value, const WqlLiteral& literal) {
  switch (kind) {
    case WmiKind::IntegerArray:
      return false;
    case WmiKind::Integer: {
      std::optional<int64_t> wanted =
          literal.kind == WqlLiteralKind::Boolean ? std::nullopt : ToInteger(literal.text);
      std::optional<int64_t> actual = ToInteger(value);
      return wanted && actual && *wanted == *actual;
    }
    case WmiKind::Boolean:
      // A string literal is compared as text against "True" or "False"; a Boolean literal compares
      // truth values.
      if (literal.kind == WqlLiteralKind::String) return WqlSameText(value, literal.text);
      return literal.kind == WqlLiteralKind::Boolean && (value == "True") == (literal.integer != 0);
    default:
      return literal.kind != WqlLiteralKind::Boolean && WqlSameText(value, literal.text);
  }
}

bool Holds(const BoundCondition& bound, const WmiInstance& instance) {
  WmiValue value = bound.property->get(instance);
  // A NULL value fails every condition, so "Size = 0" never selects a drive without a medium,
  // whose Size is NULL.
  if (value.isNull) return false;
  const WqlCondition& condition = *bound.condition;
  if (condition.op == WqlOperator::Like) {
    return bound.property->kind != WmiKind::IntegerArray &&
           WqlLike(value.text, condition.value.text);
  }
  return Equals(bound.property->kind, value.text, condition.value);
}

void Intersect(WmiDriveNarrowing& numbers, WmiDriveNarrowing more) {
  // An empty optional means no constraint, while an empty vector means nothing can match, and
  // stays empty.
  if (!more) return;
  if (!numbers) {
    numbers = std::move(more);
    return;
  }
  std::vector<int> both;
  // Both lists are ascending, as set_intersection requires: {1,2,3} with {2,5} gives {2}.
  std::set_intersection(numbers->begin(), numbers->end(), more->begin(), more->end(),
                        std::back_inserter(both));
  *numbers = std::move(both);
}

// The drives whose instances the conditions can select; every drive when none narrows them.
std::vector<int> CandidateDrives(const WmiClass& wmiClass,
                                 const std::vector<BoundCondition>& conditions) {
  WmiDriveLookup lookup;
  WmiDriveNarrowing numbers;
  if (wmiClass.drives) Intersect(numbers, wmiClass.drives(lookup));
  for (const BoundCondition& bound : conditions) {
    if (bound.property->narrow)
      Intersect(numbers, bound.property->narrow(*bound.condition, lookup));
  }
  // No narrowing at all means every drive of the machine is read.
  return numbers ? std::move(*numbers) : CurrentMachine().DriveNumbers();
}

// Only the drives a query can select are read, so one drive's query costs the same on
// any number of drives.
std::vector<MachineDrive> ReadDrives(const std::vector<int>& numbers) {
  MachineSource& machine = CurrentMachine();
  std::vector<MachineDrive> drives;
  drives.reserve(numbers.size());
  for (int number : numbers) {
    // A narrowed number with no drive, such as Index = 99, is silently dropped.
    if (std::optional<MachineDrive> drive = machine.Drive(number)) {
      drives.push_back(std::move(*drive));
    }
  }
  return drives;
}

std::vector<std::string> Row(const WmiClass& wmiClass, const WmiInstance& instance) {
  std::vector<std::string> row;
  row.reserve(wmiClass.properties.size());
  for (const WmiProperty& property : wmiClass.properties) {
    row.push_back(property.get(instance).text);
  }
  return row;
}

}  // namespace

int WmiQuery(const std::string& computer, const std::string& nameSpace, const std::string& wql,
             WmiTable& table) {
  CheckComputer(computer);
  std::string canonicalNamespace = CanonicalNamespace(nameSpace);
  WqlQuery query = ParseWql(wql);
  const WmiClass* wmiClass = FindWmiClass(query.className);
  if (!wmiClass || canonicalNamespace != wmiClass->nameSpace) {
    throw Exception("Invalid class: " + query.className);
  }
  std::vector<BoundCondition> conditions = Bind(*wmiClass, query);
  std::vector<MachineDrive> drives = ReadDrives(CandidateDrives(*wmiClass, conditions));
  // Any previous contents are replaced; row 0 is the header.
  table.assign(1, {});
  for (const WmiProperty& property : wmiClass->properties) table[0].push_back(property.name);
  // The instances point into drives, which lives until the loop ends.
  for (const WmiInstance& instance : wmiClass->instances(drives)) {
    bool matches = true;
    for (const BoundCondition& bound : conditions) matches = matches && Holds(bound, instance);
    if (matches) table.push_back(Row(*wmiClass, instance));
  }
  // The count excludes the header row, so no match returns 0.
  return static_cast<int>(table.size() - 1);
}

}  // namespace kalvex
