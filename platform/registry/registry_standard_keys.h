#pragma once
// Keys that every Windows system has and that programs open without creating them
// (for example the disk counters' key the service switches on). A writable system
// hive receives the missing ones when a process first opens it, so a new hive
// looks like a real system's.

namespace kalvex {

class RegistryHive;

// Creates the standard keys the system hive at `hive`'s path lacks; does nothing for
// another hive or a read-only one. Raises HiveError when a key cannot be created.
void AddStandardKeys(RegistryHive& hive);

}  // namespace kalvex
