#!/usr/bin/env bash
# Runs the service in the foreground on the shipped sample machine, with settings,
# registration, sockets and state in a scratch folder that is removed at the end. Installs
# what is missing, builds build/release, switches the Remote Monitor on (port
# $KALVEX_PORT, default 27018, with a demo password printed below), lists the drives
# the service found and prints the environment another terminal needs to reach it.
# Ctrl+C stops the service.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib/sample-service.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/sample-service.sh"
# shellcheck disable=SC2119  # no targets beyond the service and its tools
start_sample_service
trap stop_sample_service EXIT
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
