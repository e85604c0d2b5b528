#!/usr/bin/env bash
# Checks the Remote Monitor in a real browser: starts the built kalvexsvc on the
# sample machine (scratch settings, a free port from 27118, a known password) and
# drives headless Chromium through the login, two drives' status pages and the
# drive picker. Screenshots go to <build>/artifacts/browser/. Installs Chromium and
# Python 3 when they are missing. Expects the build folder (default build/release,
# or $KALVEX_BUILD) to be built, as scripts/test.sh leaves it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KALVEX_BUILD:-$root/build/release}"
artifacts="$build/artifacts/browser"
chromium=/usr/bin/chromium

install_missing() {
  local missing=()
  [ -x "$chromium" ] || missing+=(chromium)
  command -v python3 >/dev/null || missing+=(python3)
  kalvex_apt_install "${missing[@]}"
}

# shellcheck source-path=SCRIPTDIR/.. source=tests/webui/browser/kalvexsvc_scratch.sh
. "$root/tests/webui/browser/kalvexsvc_scratch.sh"

install_missing
trap kalvexsvc_stop EXIT
trap 'exit 1' INT TERM
kalvexsvc_start 27118
echo "kalvexsvc (pid $svc_pid) serves the Remote Monitor on port $svc_port"

rm -rf "$artifacts"
mkdir -p "$artifacts"
status=0
timeout 50 python3 "$root/tests/webui/browser/status_page_check.py" --chromium "$chromium" \
  --port "$svc_port" --password "$svc_password" --artifacts "$artifacts" || status=$?
if ! kill -0 "$svc_pid" 2>/dev/null; then
  echo "FAILED: kalvexsvc ended during the browser checks" >&2
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "browser test FAILED (exit $status); kalvexsvc output:" >&2
  cat "$svc_log" >&2
  cp "$svc_log" "$artifacts/" 2>/dev/null || true
fi
kalvexsvc_stop_checked || status=1
exit "$status"
