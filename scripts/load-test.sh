#!/usr/bin/env bash
# Measures the Remote Monitor under load: wrk with 16 connections for 10 s each
# against the status page, a static file through kalvexsvc, and the same file
# through nginx for comparison. Prints the three request rates and kalvexsvc's
# resident memory before, right after and 10 s after the status-page load; fails on any
# socket error or any answer other than 2xx. Installs wrk and nginx when missing
# and builds what it needs in build/release (or $KALVEX_BUILD). Not part of the
# test command: its figures depend on the machine and its load.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KALVEX_BUILD:-$root/build/release}"
connections=16
threads=4
seconds=10
static=style.css

install_missing() {
  local missing=()
  command -v wrk >/dev/null || missing+=(wrk)
  [ -x /usr/sbin/nginx ] || command -v nginx >/dev/null || missing+=(nginx)
  kalvex_apt_install "${missing[@]}"
}

# shellcheck source-path=SCRIPTDIR/.. source=tests/webui/browser/kalvexsvc_scratch.sh
. "$root/tests/webui/browser/kalvexsvc_scratch.sh"

work=""
nginx_pid=""
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill -QUIT "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  kalvexsvc_stop
  [ -n "$work" ] && rm -rf "$work"
}

# Serves the static file from $work/www on a free port in the foreground of a
# background job; sets $nginx_port.
start_nginx() {
  local nginx
  nginx="$(command -v nginx || echo /usr/sbin/nginx)"
  mkdir -p "$work/www" "$work/nginx"
  cp "$root/data/remote/$static" "$work/www/"
  chmod -R a+rX "$work"
  nginx_port="$(kalvexsvc_free_port 28118)"
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 256; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
CONF
  "$nginx" -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 1 50); do
    [ -n "$(kalvexsvc_probe "$nginx_port" 2>/dev/null || true)" ] && return 0
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "nginx did not start:" >&2
  cat "$work/nginx/error.log" >&2
  return 1
}

# kalvexsvc's resident memory in MB.
resident_mb() {
  awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$svc_pid/status"
}

# Counts answers outside 2xx (wrk itself lets 3xx pass) and prints them at the end.
write_counter() {
  cat >"$work/count.lua" <<'LUA'
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) bad = 0 end
function response(status, headers, body)
  if status < 200 or status > 299 then bad = bad + 1 end
end
function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do total = total + thread:get("bad") end
  io.write(string.format("non-2xx answers: %d\n", total))
end
LUA
}

# Runs wrk against $2 (with the extra wrk arguments after it), prints its report
# and records the rate under the name $1; returns non-zero on any failed request.
measure() {
  local name=$1 url=$2
  shift 2
  local report
  report="$(wrk -t"$threads" -c"$connections" -d"${seconds}s" -s "$work/count.lua" "$@" "$url")"
  printf '== %s (%s)\n%s\n' "$name" "$url" "$report"
  rates+=("$(printf '%-34s %s requests/s' "$name:" \
    "$(awk '/^Requests\/sec:/ {print $2}' <<<"$report")")")
  if grep -q -E '^ *(Socket errors|Non-2xx or 3xx responses):' <<<"$report" ||
     ! grep -q '^non-2xx answers: 0$' <<<"$report"; then
    echo "FAILED: $name had failed requests" >&2
    return 1
  fi
}

install_missing
if [ ! -x "$build/service/kalvexsvc" ] || [ -z "${KALVEX_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kalvexsvc kalvexreg attribute_database
fi
trap cleanup EXIT
trap 'exit 1' INT TERM
work="$(mktemp -d -t kalvex-load-XXXXXX)"
kalvexsvc_start 27118
start_nginx
write_counter
auth="Authorization: Basic $(printf 'anyone:%s' "$svc_password" | base64 -w0)"
service="http://127.0.0.1:$svc_port"

rates=()
status=0
resident_idle="$(resident_mb)"
measure "status page (kalvexsvc)" "$service/?device=3" --latency -H "$auth" || status=1
resident_loaded="$(resident_mb)"
sleep 10
resident_after="$(resident_mb)"
measure "$static (kalvexsvc)" "$service/$static" -H "$auth" || status=1
measure "$static (nginx)" "http://127.0.0.1:$nginx_port/$static" || status=1
kill -0 "$svc_pid" 2>/dev/null || { echo "FAILED: kalvexsvc ended under load" >&2; status=1; }
kalvexsvc_stop_checked || status=1

echo
echo "Request rates, $connections connections, ${seconds} s each:"
printf '  %s\n' "${rates[@]}"
echo "kalvexsvc resident memory: $resident_idle MB before the status-page load," \
  "$resident_loaded MB as it ends, $resident_after MB 10 s later"
exit "$status"
