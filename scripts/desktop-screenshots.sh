#!/usr/bin/env bash
# Runs every screenshot program of the desktop windows under Xvfb; the PNGs land in
# <build>/artifacts/desktop/. Usage: scripts/desktop-screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
out="$build/artifacts/desktop"
mkdir -p "$out"
shopt -s nullglob
programs=("$build"/tests/forms/forms_*_screenshots)
[ ${#programs[@]} -eq 0 ] && exit 0
export QTWEBENGINE_DISABLE_SANDBOX=1  # WebEngine refuses its sandbox when run as root
XDG_DATA_HOME="$(realpath -m "$build")/artifacts/xdg-data"  # the windows' quick lists stay out of the home folder
export XDG_DATA_HOME
for program in "${programs[@]}"; do
  echo "Screenshots: $(basename "$program")"
  xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$out"
done
ls "$out"
