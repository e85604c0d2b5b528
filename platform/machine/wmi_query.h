#pragma once
// The WMI query facility: a WQL text against a namespace of the local computer,
// answered as a table of texts. Row 0 holds the property names; every further row
// one instance. Integer arrays come as decimal elements joined by "|", booleans as
// "True"/"False", null as "NULL", references as object paths. Understands
// "SELECT * FROM <class> [WHERE <cond> [AND <cond>]...]" where a condition is
// <property> = <literal> or <property> LIKE <pattern> ("%" matches any run);
// keywords, class and property names without regard to case. Classes:
// root\CIMV2: Win32_DiskDrive, Win32_LogicalDiskToPartition;
// root\WMI: MSStorageDriver_FailurePredictData, MSStorageDriver_FailurePredictThresholds.
// The data come from CurrentMachine().

#include <string>
#include <vector>

namespace kalvex {

using WmiTable = std::vector<std::vector<std::string>>;

// Runs the query on computer "." (the only one there is) and returns the number of
// instances; `table` receives the names row and one row per instance (the names row
// alone when nothing matched). A query it cannot parse, an unknown namespace or class
// raises Exception with WMI's text for it.
int WmiQuery(const std::string& computer, const std::string& nameSpace, const std::string& wql,
             WmiTable& table);

}  // namespace kalvex
