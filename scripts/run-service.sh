#!/usr/bin/env bash
# Runs the service in the foreground on the shipped sample machine, with settings,
# registration and sockets in a scratch folder that is removed at the end. Installs
# what is missing, builds build/release, switches the Remote Monitor on (port
# $KALVEX_PORT, default 27018, with a demo password printed below), lists the drives
# the service found and prints the environment another terminal needs to reach it.
# Ctrl+C stops the service.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
port="${KALVEX_PORT:-27018}"

if ! [[ "$port" =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "KALVEX_PORT must be a TCP port number (1-65535), not \"$port\"." >&2
  exit 2
fi
# Another server on the port would answer the URL printed below in the service's place.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "Port $port is taken by another program, so the Remote Monitor could not listen on it." >&2
  echo "Choose a free port, for example: KALVEX_PORT=27019 $0" >&2
  exit 1
fi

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
if kill -0 "$pid" 2>/dev/null && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "Remote Monitor: http://localhost:$port/  (any user name, password: $password)"
else
  echo "The Remote Monitor is not listening on port $port; the service's messages above say why."
fi
cat <<TEXT

To reach this service from another terminal (kalvexdrives, kalvexreg), set first:
  export KALVEX_SYSTEM_REGISTRY='$KALVEX_SYSTEM_REGISTRY'
  export KALVEX_USER_REGISTRY='$KALVEX_USER_REGISTRY'
  export KALVEX_RUN_DIR='$KALVEX_RUN_DIR'
  $drives
Press Ctrl+C to stop the service.
TEXT
wait "$pid"
