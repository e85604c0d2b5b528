#pragma once
// Installing a service with systemd: a service unit named after the service and,
// when clients may start it by connecting, a socket unit on that path. Units go
// to $KALVEX_SYSTEMD_DIR, else /etc/systemd/system; automatic start links them
// into the wants folders of multi-user.target and sockets.target.

#include <string>

namespace kalvex {

enum class TStartType { stAuto, stManual, stDisabled };

struct ServiceUnit {
  std::string name;         // "<name>.service" and "<name>.socket"
  std::string displayName;  // the units' Description
  std::string programPath;  // ExecStart
  TStartType startType = TStartType::stAuto;
  std::string socketPath;     // empty: no socket unit
  std::string documentation;  // the service unit's Documentation URL; empty: none
};

std::string SystemdUnitFolder();

// The units' texts. Raises Exception when a text cannot be put into a unit
// (a line break, or a relative program or socket path).
std::string ServiceUnitText(const ServiceUnit& unit);
std::string SocketUnitText(const ServiceUnit& unit);

// Writes the units and their links. Raises Exception "The specified service
// already exists" when the service unit is there already, or with the system's
// text when a file cannot be written (nothing is left half-installed then).
void InstallServiceUnits(const ServiceUnit& unit);
// Removes units and links. Raises Exception "The specified service does not
// exist as an installed service" when there is no service unit.
void UninstallServiceUnits(const std::string& name);

// Creates the system group when it does not exist yet, as packages create theirs (in
// the etc/ folder below $KALVEX_GROUP_PREFIX when that is set). Raises Exception when
// the group cannot be made.
void CreateSystemGroup(const std::string& name);

}  // namespace kalvex
