# Shared by run-service.sh and run-desktop.sh: builds the given targets, then starts
# kalvexsvc in the background on the shipped sample machine with settings,
# registration and sockets in a scratch folder, the Remote Monitor switched on at
# $port with a demo password ($password). `stop_sample_service` ends it and removes
# the folder; the caller traps it. Source it; it sets root, build, svc and pid.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/release"
port=27018

start_sample_service() {
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kalvexsvc kalvexreg kalvexdrives attribute_database "$@"

  scratch="$(mktemp -d -t kalvex-demo-XXXXXX)"
  chmod 0755 "$scratch"
  export KALVEX_SYSTEM_REGISTRY="$scratch/system"
  export KALVEX_USER_REGISTRY="$scratch/user"
  export KALVEX_RUN_DIR="$scratch/run"
  export KALVEX_MACHINE="$root/data/machines/sample.json"

  local reg="$build/platform/registry/tools/kalvexreg"
  local settings='HKLM\Software\Orvanta\TELMORA\Kalvex\ServiceKeys'
  svc="$build/service/kalvexsvc"

  # The service switches the system's disk counters on under this key; it must exist.
  "$reg" add 'HKLM\SYSTEM\CurrentControlSet\Services\PerfDisk\Performance' /f >/dev/null
  # The Remote Monitor keeps the MD5 digest of its password (upper-case hexadecimal).
  password="demo-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')"
  local digest
  digest="$(printf '%s' "$password" | md5sum | cut -c1-32 | tr 'a-f' 'A-F')"
  "$reg" add "$settings" /v WebInterfaceActive /t REG_SZ /d True /f >/dev/null
  "$reg" add "$settings" /v WebInterfacePW /t REG_SZ /d "$digest" /f >/dev/null
  "$reg" add "$settings" /v WebInterfacePort /t REG_SZ /d "$port" /f >/dev/null
  "$svc" -REGSERVER

  "$svc" &
  pid=$!
}

stop_sample_service() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
