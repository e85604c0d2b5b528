# shellcheck shell=bash disable=SC2034  # the variables it sets are for the sourcing script
# Shared by run-service.sh and run-desktop.sh: checks the port ($KALVEX_PORT, default
# 27018), builds the given targets, then starts kalvexsvc in the background on the
# shipped sample machine with settings, registration, sockets and state in a
# scratch folder of its own, the Remote Monitor switched on at $port with a demo
# password ($password). `stop_sample_service` ends it and removes the folder; the
# caller traps it. Source
# it; it sets root, build, port, svc, drives and pid. The scratch folder and the
# Remote Monitor's settings are made as for the browser and load checks.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/release"
port="${KALVEX_PORT:-27018}"

# shellcheck source-path=SCRIPTDIR/../.. source=tests/webui/browser/kalvexsvc_scratch.sh
. "$root/tests/webui/browser/kalvexsvc_scratch.sh"

check_sample_port() {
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
}

start_sample_service() {
  check_sample_port
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kalvexsvc kalvexreg kalvexdrives kalvexpwdigest \
    attribute_database "$@"

  kalvexsvc_prepare "$port" demo
  password="$svc_password"
  svc="$build/service/kalvexsvc"
  drives="$build/service/tools/kalvexdrives"
  "$svc" &
  pid=$!
}

stop_sample_service() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
