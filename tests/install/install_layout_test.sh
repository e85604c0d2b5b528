#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user gets: the layout,
# the systemd units `kalvexsvc -INSTALL` writes, the installed service started as its
# unit says on the sample machine and read by the installed tools, with --desktop the
# installed TELMORA_KALVEX started from the prefix against it, and -UNINSTALL.
# Usage: install_layout_test.sh <build folder> <source folder> [--desktop]
set -euo pipefail

build="$(cd "$1" && pwd)"
source_dir="$(cd "$2" && pwd)"
desktop="${3:-}"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kalvex-install-XXXXXX")"
chmod 0755 "$scratch"
prefix="$scratch/prefix"
service_pid=""
desktop_pid=""
# The build's install manifest names the last real install; this one must not replace it.
manifest="$build/install_manifest.txt"
if [[ -f "$manifest" ]]; then cp -p "$manifest" "$scratch/install_manifest.txt"; fi
# kalvexsvc_free_port; sourcing only defines functions.
# shellcheck source-path=SCRIPTDIR/../.. source=tests/webui/browser/kalvexsvc_scratch.sh
. "$source_dir/tests/webui/browser/kalvexsvc_scratch.sh"

# shellcheck disable=SC2317 # run by the trap
cleanup() {
  if [[ -n "$desktop_pid" ]]; then kill -KILL "$desktop_pid" 2>/dev/null || true; fi
  if [[ -n "$service_pid" ]]; then kill -KILL "$service_pid" 2>/dev/null || true; fi
  if [[ -f "$scratch/install_manifest.txt" ]]; then
    cp -p "$scratch/install_manifest.txt" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_file() { [[ -f "$prefix/$1" ]] || fail "$1 is not installed"; }
expect_program() { [[ -f "$prefix/$1" && -x "$prefix/$1" ]] || fail "$1 is not an installed program"; }
expect_absent() { [[ ! -e "$prefix/$1" ]] || fail "$1 is installed but belongs to the build only"; }
finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "install layout: all checks passed"
  exit 0
}

# Width and height of a PNG, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }

# Polls for at most `tries` tenths of a second until the command succeeds.
eventually() {
  local tries="$1"
  shift
  for ((i = 0; i < tries; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  "$@"
}

# --- the layout -----------------------------------------------------------------
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; finish; }

service_dir="lib/kalvex"
expect_program "$service_dir/kalvexsvc"
expect_file "$service_dir/smartattributes.dat"
for lang in EN DE FR IT ES; do expect_file "$service_dir/data/$lang/status.tpl"; done
expect_file "$service_dir/data/templates/status_page.inc"
expect_file "$service_dir/data/remote/style.css"
expect_absent "$service_dir/data/machines"
expect_absent "$service_dir/data/desktop"
[[ -z "$(find "$prefix/$service_dir/data" -name 'TELMORA_KALVEX_*.html')" ]] ||
  fail "the desktop program's help pages are in the service's data"
for tool in kalvexreg kalvexdrives kalvexpwdigest; do expect_program "bin/$tool"; done

desktop_dir="$service_dir/desktop"
if [[ "$desktop" == "--desktop" ]]; then
  expect_program "$desktop_dir/TELMORA_KALVEX"
  expect_file "$desktop_dir/libkalvex_browser_view.so"
  expect_program "$desktop_dir/kalvex_browser_check"
  diff -r -x '*.qm' "$source_dir/data/desktop" "$prefix/$desktop_dir/Data" >/dev/null ||
    fail "$desktop_dir/Data differs from data/desktop"
  while IFS= read -r ts; do
    expect_file "$desktop_dir/Data/$(basename "$ts" .ts).qm"
  done < <(find "$source_dir/translations" -name '*.ts')
  while IFS= read -r page; do
    expect_file "$desktop_dir/$(basename "$page")"
  done < <(find "$source_dir/data" -name 'TELMORA_KALVEX_*.html' -o -name 'TELMORA_KALVEX_*.css')
  # Every file a help page links to by a relative name lies beside it.
  while IFS= read -r page; do
    while IFS= read -r linked; do
      expect_file "$desktop_dir/$linked"
    done < <(grep -oE '(href|src)="[^"#:]+' "$page" | sed 's/^[a-z]*="//')
  done < <(find "$prefix/$desktop_dir" -maxdepth 1 -name 'TELMORA_KALVEX_*.html')
  [[ -L "$prefix/bin/TELMORA_KALVEX" &&
    "$(readlink -f "$prefix/bin/TELMORA_KALVEX")" == "$(readlink -f "$prefix/$desktop_dir/TELMORA_KALVEX")" ]] ||
    fail "bin/TELMORA_KALVEX is not a link to the program"
  entry="$prefix/share/applications/telmora-kalvex.desktop"
  expect_file "share/applications/telmora-kalvex.desktop"
  for line in "[Desktop Entry]" "Type=Application" "Name=TELMORA KALVEX" \
    "Exec=\"$prefix/$desktop_dir/TELMORA_KALVEX\"" "Icon=telmora-kalvex" "Categories=System;Monitor;" \
    "StartupWMClass=TELMORA KALVEX" "Name[de]=TELMORA KALVEX"; do
    grep -qxF -- "$line" "$entry" 2>/dev/null || fail "the desktop entry lacks the line $line"
  done
  for key in GenericName Keywords; do
    grep -qE "^$key=.+" "$entry" 2>/dev/null || fail "the desktop entry has no $key"
  done
  desktop-file-validate "$entry" >"$scratch/entry.log" 2>&1 ||
    fail "the desktop entry is not valid: $(cat "$scratch/entry.log")"
  expect_file "share/icons/hicolor/scalable/apps/telmora-kalvex.svg"
  for size in 48 128; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/telmora-kalvex.png"
    [[ -f "$icon" && "$(png_size "$icon")" == "${size}x${size}" ]] ||
      fail "no ${size}x${size} icon at $icon"
  done
else
  expect_absent "$desktop_dir"
  expect_absent "share/applications/telmora-kalvex.desktop"
fi

# A staged install (DESTDIR, as packagers do) lists every file in the manifest by its
# installed path, the link and the desktop entry included.
if [[ "$desktop" == "--desktop" ]]; then
  DESTDIR="$scratch/stage" cmake --install "$build" --prefix /opt/kalvex >"$scratch/stage.log" ||
    fail "the staged install failed"
  for installed in /opt/kalvex/bin/TELMORA_KALVEX /opt/kalvex/share/applications/telmora-kalvex.desktop; do
    grep -qxF "$installed" "$build/install_manifest.txt" || fail "the manifest lacks $installed"
  done
  ! grep -qF "$scratch/stage" "$build/install_manifest.txt" ||
    fail "the manifest names staging paths"
fi

# Nothing installed leads back into the build or source tree: no link, no text
# file and no program's search path names them.
while IFS= read -r link; do
  [[ "$(readlink -f "$link")" == "$prefix"/* ]] || fail "$link points outside the prefix"
done < <(find "$prefix" -type l)
while IFS= read -r file; do
  if grep -Iq . "$file" && grep -qF -e "$build" -e "$source_dir" "$file"; then
    fail "$file names the build or source tree"
  fi
done < <(find "$prefix" -type f)
while IFS= read -r program; do
  if readelf -d "$program" 2>/dev/null | grep -E 'RPATH|RUNPATH' | grep -qF -e "$build" -e "$source_dir"; then
    fail "$program searches libraries in the build tree"
  fi
done < <(find "$prefix" -type f -perm -u+x)

# --- the service installed with systemd units -----------------------------------
unset JOURNAL_STREAM
export KALVEX_SYSTEM_REGISTRY="$scratch/registry/system"
export KALVEX_USER_REGISTRY="$scratch/registry/user"
export KALVEX_RUN_DIR="$scratch/run"
export KALVEX_SYSTEMD_DIR="$scratch/systemd"
export KALVEX_STATE_DIR="$scratch/state"
# -INSTALL adds its group to copies of the account files, not to this machine's.
export KALVEX_GROUP_PREFIX="$scratch/accounts"
mkdir -p "$KALVEX_GROUP_PREFIX/etc"
for file in group gshadow passwd shadow login.defs; do
  cp "/etc/$file" "$KALVEX_GROUP_PREFIX/etc/" 2>/dev/null || true
done
units="$KALVEX_SYSTEMD_DIR"
svc="$prefix/$service_dir/kalvexsvc"
installed_files="$(find "$prefix" -type f | sort)"

output="$("$svc" -INSTALL 2>&1)" || fail "kalvexsvc -INSTALL failed: $output"
[[ "$output" == "Service installed successfully" ]] || fail "kalvexsvc -INSTALL printed: $output"
for unit in TELMORAKALVEXSVC.service TELMORAKALVEXSVC.socket; do
  [[ -f "$units/$unit" ]] || fail "no unit $unit"
done
[[ -L "$units/multi-user.target.wants/TELMORAKALVEXSVC.service" ]] ||
  fail "the service unit is not enabled"
[[ -L "$units/sockets.target.wants/TELMORAKALVEXSVC.socket" ]] || fail "the socket unit is not enabled"
exec_start="$(sed -n 's/^ExecStart=//p' "$units/TELMORAKALVEXSVC.service" 2>/dev/null)"
[[ "$exec_start" == "\"$svc\"" ]] || fail "the unit starts $exec_start, not the installed $svc"
for line in "Documentation=https://www.orvanta.com" "After=network-online.target" \
  "Wants=network-online.target" "Restart=on-failure"; do
  grep -qx -- "$line" "$units/TELMORAKALVEXSVC.service" || fail "the service unit lacks $line"
done
grep -q '^kalvex:' "$KALVEX_GROUP_PREFIX/etc/group" || fail "-INSTALL made no group kalvex"
if ((failures > 0)); then finish; fi

# The Remote Monitor on a free port, set with the installed tools: its pages come
# from the templates beside the installed service.
# From a random start, so that parallel runs seldom meet, and below the range of ports
# the kernel gives outgoing connections: a port another test's client holds there is
# not seen by the probe, and the service could not bind it.
port="$(kalvexsvc_free_port "$(shuf -i 20000-32000 -n 1)")"
password="install-test"
settings='HKLM\Software\Orvanta\TELMORA\Kalvex\ServiceKeys'
digest="$(printf '%s' "$password" | "$prefix/bin/kalvexpwdigest")"
[[ -n "$port" ]] || fail "no free port for the Remote Monitor"
while read -r name data; do
  "$prefix/bin/kalvexreg" add "$settings" /v "$name" /t REG_SZ /d "$data" /f >/dev/null ||
    fail "kalvexreg cannot set $name"
done <<VALUES
WebInterfaceActive True
WebInterfacePW $digest
WebInterfacePort $port
VALUES

# One HTTP/1.0 request to the Remote Monitor; prints the whole answer.
http_get() {
  local auth
  auth="$(printf 'user:%s' "$password" | base64)"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  timeout 10 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" &&
    printf "GET %s HTTP/1.0\r\nHost: localhost\r\nAuthorization: Basic %s\r\n\r\n" "$2" "$3" >&3 &&
    cat <&3' http_get "$port" "$1" "$auth"
}

# Started as ExecStart says (the scratch path holds no character the unit escapes).
program="${exec_start#\"}"
program="${program%\"}"
KALVEX_MACHINE="$source_dir/data/machines/sample.json" "$program" >"$scratch/service.log" 2>&1 &
service_pid=$!

drives="$("$prefix/bin/kalvexdrives" 60 2>&1)" || fail "kalvexdrives: $drives"
numbers="$(awk 'NR > 1 { printf "%s ", $1 }' <<<"$drives")"
[[ "$numbers" == "0 1 3 4 " ]] || fail "the installed service lists drives \"$numbers\", not 0 1 3 4: $drives"

model="$(awk 'NR == 2 { print $2 }' <<<"$drives")"
page="$(http_get /)" || true
[[ "$page" == "HTTP/1.1 200"* && -n "$model" && "$page" == *"$model"* ]] ||
  fail "the Remote Monitor's status page of the installed service: ${page:0:300}"
page="$(http_get /style.css)" || true
[[ "$page" == "HTTP/1.1 200"* ]] || fail "the Remote Monitor serves no style.css: ${page:0:300}"

# The installed desktop program, started from the prefix as a user starts it (without
# a display: offscreen), shows its main window with the service's drives; SIGTERM
# ends it as closing does, and its settings are then in the user's registry.
if [[ "$desktop" == "--desktop" ]]; then
  home="$scratch/home"
  mkdir -p "$home/run" && chmod 0700 "$home/run"
  HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" KALVEX_MAKER_HOST=127.0.0.1:1 \
    QT_QPA_PLATFORM=offscreen KALVEX_READY_FILE="$home/ready" \
    "$prefix/bin/TELMORA_KALVEX" >"$scratch/desktop.log" 2>&1 &
  desktop_pid=$!
  if eventually 300 test -f "$home/ready"; then
    kill -TERM "$desktop_pid"
    desktop_status=0
    wait "$desktop_pid" || desktop_status=$?
    desktop_pid=""
    ((desktop_status == 0)) || fail "the installed TELMORA_KALVEX ended with $desktop_status"
    quick_list="$home/data/applications/telmora-kalvex-tasks.desktop"
    for number in 0 1 3 4; do
      grep -q -- "-show$number" "$quick_list" 2>/dev/null ||
        fail "drive $number is not in the installed program's quick list"
    done
    for line in "TryExec=$prefix/$desktop_dir/TELMORA_KALVEX" "NoDisplay=true"; do
      grep -qxF -- "$line" "$quick_list" 2>/dev/null || fail "the quick list lacks the line $line"
    done
    [[ ! -e "$home/data/applications/telmora-kalvex.desktop" ]] ||
      fail "the quick list shadows the installed menu entry"
    desktop-file-validate "$quick_list" >"$scratch/quick_list.log" 2>&1 ||
      fail "the quick list is not a valid desktop entry: $(cat "$scratch/quick_list.log")"
    "$prefix/bin/kalvexreg" query 'HKCU\Software\Orvanta\TELMORA\KALVEX' /v VisibleDrives \
      >/dev/null 2>&1 || fail "the installed TELMORA_KALVEX saved no settings"
  else
    kill -KILL "$desktop_pid" 2>/dev/null || true
    wait "$desktop_pid" 2>/dev/null || true
    desktop_pid=""
    fail "the installed TELMORA_KALVEX showed no main window: $(tail -5 "$scratch/desktop.log")"
  fi
fi

kill -TERM "$service_pid"
eventually 100 bash -c "! kill -0 $service_pid 2>/dev/null" || fail "the service did not stop on SIGTERM"
status=0
wait "$service_pid" || status=$?
service_pid=""
[[ "$status" == 0 ]] || fail "the service ended with exit code $status"
if grep -q "attribute names and explanations stay blank" "$scratch/service.log"; then
  fail "the installed service found no attribute database beside itself"
fi

# The service wrote its state to the state folder, readable by itself only, and
# nothing into the installed tree.
[[ -d "$KALVEX_STATE_DIR" ]] || fail "the service made no state folder $KALVEX_STATE_DIR"
[[ "$(find "$prefix" -type f | sort)" == "$installed_files" ]] ||
  fail "the service wrote into the installed tree: $(diff <(echo "$installed_files") <(find "$prefix" -type f | sort))"
if [[ "$desktop" == "--desktop" ]] && ! compgen -G "$KALVEX_STATE_DIR/*.dat" >/dev/null; then
  fail "no drive log in the state folder"
fi
while IFS= read -r file; do
  fail "$file is not readable by the service only"
done < <(find "$KALVEX_STATE_DIR" -type f ! -perm 0600)

output="$("$svc" -UNINSTALL 2>&1)" || fail "kalvexsvc -UNINSTALL failed: $output"
[[ "$output" == "Service uninstalled successfully" ]] || fail "kalvexsvc -UNINSTALL printed: $output"
[[ ! -e "$units/TELMORAKALVEXSVC.service" && ! -e "$units/TELMORAKALVEXSVC.socket" ]] ||
  fail "-UNINSTALL left units behind"
grep -q '^kalvex:' "$KALVEX_GROUP_PREFIX/etc/group" || fail "-UNINSTALL removed the group kalvex"
if ((failures > 0)); then cat "$scratch/service.log" >&2; fi
finish
