# shellcheck shell=bash disable=SC2154  # $root and $build belong to the sourcing script
# Sourced by the browser and load checks and by the demo scripts: runs the built
# kalvexsvc on the sample machine with its registry, registration and sockets in a
# scratch folder, and the Remote Monitor on a local port with a known password.
# Sourcing only defines functions.
#
# The functions that start the service need $build (a build folder holding
# service/kalvexsvc and the tools) and $root (the sources).
# kalvexsvc_start sets $scratch, $svc_pid, $svc_port, $svc_password, $svc_log.
# kalvexsvc_stop stops the service and removes the scratch folder; call it on EXIT.
# kalvexsvc_stop_checked also fails when the service did not end cleanly.

# Installs the Debian packages named as arguments (none: nothing to do).
kalvex_apt_install() {
  [ $# -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: $*"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@"
}

# Prints the first port from $1 upwards that nothing listens on.
kalvexsvc_free_port() {
  local port=$1
  while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
    port=$((port + 1))
  done
  echo "$port"
}

# Prints the status line the server at 127.0.0.1:$1 answers for "GET /" without credentials.
kalvexsvc_probe() {
  local line=""
  exec 3<>"/dev/tcp/127.0.0.1/$1" || return 1
  printf 'GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
  IFS= read -r -t 5 line <&3 || true
  exec 3<&- 3>&-
  printf '%s\n' "${line%$'\r'}"
}

# Readies a scratch folder for kalvexsvc on port $1: exports the KALVEX_* variables
# that put its registry, registration, sockets and units there and name the sample
# machine, switches the Remote Monitor on at that port with a new password
# "$2-<random>" and registers the automation class. $2 also names the folder.
# Sets $scratch, $svc_port and $svc_password.
kalvexsvc_prepare() {
  local svc="$build/service/kalvexsvc"
  local reg="$build/platform/registry/tools/kalvexreg"
  local pwdigest="$build/platform/text/tools/kalvexpwdigest"
  local keys='HKLM\Software\Orvanta\TELMORA\Kalvex\ServiceKeys'
  for program in "$svc" "$reg" "$pwdigest"; do
    [ -x "$program" ] || { echo "$program is not built" >&2; return 1; }
  done
  scratch="$(mktemp -d -t "kalvex-$2-XXXXXX")"
  chmod 0755 "$scratch"
  export KALVEX_SYSTEM_REGISTRY="$scratch/system"
  export KALVEX_USER_REGISTRY="$scratch/user"
  export KALVEX_RUN_DIR="$scratch/run"
  export KALVEX_SYSTEMD_DIR="$scratch/systemd"
  export KALVEX_STATE_DIR="$scratch/state"
  export KALVEX_MACHINE="$root/data/machines/sample.json"
  svc_port=$1
  svc_password="$2-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')"
  # The Remote Monitor keeps the digest of its password, made by kalvexpwdigest.
  local digest
  digest="$(printf '%s' "$svc_password" | "$pwdigest")"
  "$reg" add "$keys" /v WebInterfaceActive /t REG_SZ /d True /f >/dev/null
  "$reg" add "$keys" /v WebInterfacePW /t REG_SZ /d "$digest" /f >/dev/null
  "$reg" add "$keys" /v WebInterfacePort /t REG_SZ /d "$svc_port" /f >/dev/null
  "$svc" -REGSERVER
}

# Starts kalvexsvc with the Remote Monitor on the first free port from $1 (default
# 27118), its output in $svc_log, and waits until the Remote Monitor answers.
kalvexsvc_start() {
  kalvexsvc_prepare "$(kalvexsvc_free_port "${1:-27118}")" check
  svc_log="$scratch/kalvexsvc.log"
  "$build/service/kalvexsvc" >"$svc_log" 2>&1 &
  svc_pid=$!
  kalvexsvc_wait_ready
}

# Waits until the Remote Monitor refuses a request without credentials, which shows
# that it listens and has the configured password.
kalvexsvc_wait_ready() {
  local status=""
  for _ in $(seq 1 100); do
    if ! kill -0 "$svc_pid" 2>/dev/null; then
      echo "kalvexsvc ended early; its output:" >&2
      cat "$svc_log" >&2
      return 1
    fi
    status="$(kalvexsvc_probe "$svc_port" 2>/dev/null || true)"
    case "$status" in
      "HTTP/1."?" 401"*) return 0 ;;
      "") sleep 0.1 ;;
      *) echo "port $svc_port answered \"$status\" instead of 401" >&2; return 1 ;;
    esac
  done
  echo "the Remote Monitor did not answer on port $svc_port; kalvexsvc output:" >&2
  cat "$svc_log" >&2
  return 1
}

# Sets $svc_exit to the service's exit status (137 when it had to be killed).
kalvexsvc_stop() {
  svc_exit=0
  if [ -n "${svc_pid:-}" ]; then
    kill -TERM "$svc_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$svc_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$svc_pid" 2>/dev/null || true
    wait "$svc_pid" 2>/dev/null || svc_exit=$?
  fi
  svc_pid=""
  [ -n "${scratch:-}" ] && rm -rf "$scratch"
  scratch=""
}

kalvexsvc_stop_checked() {
  local log
  log="$(cat "$svc_log" 2>/dev/null || true)"
  kalvexsvc_stop
  [ "$svc_exit" -eq 0 ] && return 0
  echo "kalvexsvc ended with status $svc_exit; its output:" >&2
  printf '%s\n' "$log" >&2
  return 1
}
