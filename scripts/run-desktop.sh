#!/usr/bin/env bash
# Runs the desktop program TELMORA_KALVEX against kalvexsvc on the shipped sample
# machine, as scripts/run-service.sh starts it (scratch settings, Remote Monitor on
# port 27018 with a demo password printed below). Closing the window stops the
# service and removes its scratch folder.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib/sample-service.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/sample-service.sh"
start_sample_service TELMORA_KALVEX
trap stop_sample_service EXIT
trap 'exit 0' INT TERM

echo "kalvexsvc is running (pid $pid) on $KALVEX_MACHINE"
"$build/service/tools/kalvexdrives" 30 >/dev/null || true
echo "Remote Monitor: http://localhost:$port/  (any user name, password: $password)"
XDG_DATA_HOME="$scratch/data" "$build/forms/TELMORA_KALVEX" "$@"  # its quick list stays in the scratch folder
