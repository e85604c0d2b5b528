#!/usr/bin/env bash
# Runs the service in the foreground on the shipped sample machine, with settings,
# registration and sockets in a scratch folder that is removed at the end. Installs
# what is missing, builds build/release, switches the Remote Monitor on (port 27018,
# a demo password printed below) and lists the drives the service found.
# Ctrl+C stops the service.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/sample-service.sh"
start_sample_service
trap stop_sample_service EXIT
trap 'exit 0' INT TERM

echo "kalvexsvc is running (pid $pid) on $KALVEX_MACHINE"
"$build/service/tools/kalvexdrives" 30 || true
echo
echo "Remote Monitor: http://localhost:$port/  (any user name, password: $password)"
echo "Press Ctrl+C to stop the service."
wait "$pid"
