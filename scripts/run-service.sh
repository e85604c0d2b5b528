#!/usr/bin/env bash
# Runs the service in the foreground on the shipped sample machine, with settings,
# registration and sockets in a scratch folder that is removed at the end. Installs
# what is missing, builds build/release, switches the Remote Monitor on (port 27018,
# a demo password printed below) and lists the drives the service found.
# Ctrl+C stops the service.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
port=27018

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target kalvexsvc kalvexreg kalvexdrives kalvexpwdigest \
  attribute_database

scratch="$(mktemp -d -t kalvex-demo-XXXXXX)"
chmod 0755 "$scratch"
export KALVEX_SYSTEM_REGISTRY="$scratch/system"
export KALVEX_USER_REGISTRY="$scratch/user"
export KALVEX_RUN_DIR="$scratch/run"
export KALVEX_MACHINE="$root/data/machines/sample.json"

reg="$build/platform/registry/tools/kalvexreg"
svc="$build/service/kalvexsvc"
drives="$build/service/tools/kalvexdrives"
settings='HKLM\Software\Orvanta\TELMORA\Kalvex\ServiceKeys'

# The service switches the system's disk counters on under this key; it must exist.
"$reg" add 'HKLM\SYSTEM\CurrentControlSet\Services\PerfDisk\Performance' /f >/dev/null
# The Remote Monitor keeps the digest of its password, made by kalvexpwdigest.
password="demo-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')"
digest="$(printf '%s' "$password" | "$build/platform/text/tools/kalvexpwdigest")"
"$reg" add "$settings" /v WebInterfaceActive /t REG_SZ /d True /f >/dev/null
"$reg" add "$settings" /v WebInterfacePW /t REG_SZ /d "$digest" /f >/dev/null
"$reg" add "$settings" /v WebInterfacePort /t REG_SZ /d "$port" /f >/dev/null
"$svc" -REGSERVER

"$svc" &
pid=$!
stop() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 0' INT TERM

echo "kalvexsvc is running (pid $pid) on $KALVEX_MACHINE"
"$drives" 30 || true
echo
echo "Remote Monitor: http://localhost:$port/  (any user name, password: $password)"
echo "Press Ctrl+C to stop the service."
wait "$pid"
