#!/usr/bin/env bash
# Measures the Remote Monitor under load: wrk with 16 connections for 10 s each
# against the status page, a static file through kalvexsvc, and the same file
# through nginx for comparison, with kalvexsvc's resident memory before, right after
# and 10 s after the status-page load; then hostile clients: the status page's median
# answer time while 1,000 idle and then 1,000 slow connections are held open, the
# service's memory per connection held at the request-head limit, and how long
# SIGTERM takes to end the service while 1,000 slow clients hang on; and floods that
# reopen what the service closes (bench/hostile/hostile_clients): the status page
# polled every 0.5 s under 6,000 idle, slow-head and slow-body connections with 1,024
# automation frames trickling beside them, and under 4,096 connections from 64
# addresses that each read the refusal of their request and keep their end open (every
# place held in its closing phase), and root's automation calls and the
# service's peak resident memory under 1,024 stalled frames of 1 MiB and under 1,024
# frames sent a byte a second (as the user nobody when run as root, so that they are an
# ordinary user's). Prints the figures; fails on any socket error, any answer other
# than 2xx, any page or call not answered under the floods, or a service that does
# not end cleanly. `--hostile` runs the hostile-client part only. Installs
# wrk, nginx and curl when missing and builds what it needs in build/release (or
# $KALVEX_BUILD). Not part of the test command: its figures depend on the machine
# and its load.
set -euo pipefail

# The figures are read and sorted with '.' before the decimals, whatever the caller's
# locale (curl writes its times so); the service keeps the caller's locale.
awk() { LC_ALL=C command awk "$@"; }
sort() { LC_ALL=C command sort "$@"; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KALVEX_BUILD:-$root/build/release}"
connections=16
threads=4
seconds=10
static=style.css
held=1000
hostile_only=0
[ "${1:-}" = "--hostile" ] && hostile_only=1

install_missing() {
  local missing=()
  if [ "$hostile_only" -eq 0 ]; then
    command -v wrk >/dev/null || missing+=(wrk)
    [ -x /usr/sbin/nginx ] || command -v nginx >/dev/null || missing+=(nginx)
  fi
  command -v curl >/dev/null || missing+=(curl)
  kalvex_apt_install "${missing[@]}"
}

# shellcheck source-path=SCRIPTDIR/.. source=tests/webui/browser/kalvexsvc_scratch.sh
. "$root/tests/webui/browser/kalvexsvc_scratch.sh"

work=""
nginx_pid=""
flood_pids=()
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  stop_floods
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

# kalvexsvc's resident memory in KiB.
service_rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$svc_pid/status"; }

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

# Opens $held connections to kalvexsvc (their descriptors in held_fds); each sends $1
# first (nothing when empty).
open_held() {
  held_fds=()
  local fd i
  for ((i = 0; i < held; i++)); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$svc_port"
    [ -n "$1" ] && printf '%s' "$1" >&"$fd"
    held_fds+=("$fd")
  done
}

close_held() {
  local fd
  for fd in "${held_fds[@]}"; do exec {fd}>&-; done
  held_fds=()
}

# Adds a header line to every held connection once a second, 8 times, in the background
# (sets $slow_pid); a connection the service has closed is skipped.
start_slow_lines() {
  (
    trap '' PIPE
    for ((round = 0; round < 8; round++)); do
      for fd in "${held_fds[@]}"; do { printf 'X-Slow: %d\r\n' "$round" >&"$fd"; } 2>/dev/null; done
      sleep 1
    done
  ) &
  slow_pid=$!
}

# Ends the background job $1.
stop_job() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

stop_slow_lines() { stop_job "$slow_pid"; }

# The median of 21 answer times of the authorised status page, in ms; fails unless each is 200.
page_median_ms() {
  local i times=()
  for i in $(seq 1 21); do
    times+=("$(curl -s -o /dev/null -m 60 -w '%{http_code} %{time_total}' -H "$auth" \
      "$service/?device=3")")
  done
  if printf '%s\n' "${times[@]}" | grep -qv '^200 '; then
    echo "FAILED: the status page was not answered with 200 under hostile clients" >&2
    return 1
  fi
  printf '%s\n' "${times[@]}" | awk '{print $2 * 1000}' | sort -n | awk 'NR == 11 {printf "%.1f", $1}'
}

# Sends SIGTERM and prints how long the service took to end, in ms (bounded at 30 s).
timed_term_ms() {
  local start end
  start=$(date +%s%N)
  kill -TERM "$svc_pid"
  for _ in $(seq 1 3000); do
    kill -0 "$svc_pid" 2>/dev/null || break
    sleep 0.01
  done
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The hostile-client figures; the last one stops the service.
measure_hostile() {
  local pad="" i baseline page_idle page_slow rss_held term_ms
  ulimit -n "$(ulimit -Hn)"
  page_median_ms >/dev/null || return 1  # warm the page cache and the allocator
  open_held ""
  page_idle="$(page_median_ms)" || return 1
  close_held
  open_held "GET / HTTP/1.1"$'\r\n'
  start_slow_lines
  page_slow="$(page_median_ms)" || return 1
  stop_slow_lines
  close_held
  sleep 1
  # Request heads just under the limits (99 lines of 300 bytes), never finished.
  for ((i = 0; i < 99; i++)); do pad+="X-Pad-$i: $(printf '%0290d' 0)"$'\r\n'; done
  baseline="$(service_rss_kb)"
  open_held "GET / HTTP/1.1"$'\r\n'"$pad"
  sleep 1
  rss_held="$(service_rss_kb)"
  close_held
  open_held "GET / HTTP/1.1"$'\r\n'
  start_slow_lines
  term_ms="$(timed_term_ms)"
  stop_slow_lines
  close_held
  hostile+=(
    "status page, $held idle connections held:  median $page_idle ms"
    "status page, $held slow connections held:  median $page_slow ms"
    "memory per connection at the head limit:  $(((rss_held - baseline) / held)) KiB ($baseline KiB -> $rss_held KiB)"
    "SIGTERM to exit, $held slow clients:      $term_ms ms"
  )
}

# Starts `hostile_clients $*` for at most 10 minutes in the background, as the user
# nobody when we are root; its count of opened connections goes to $work/flood-$1.
start_flood() {
  local as_other=()
  [ "$(id -u)" -eq 0 ] && as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  "${as_other[@]}" "$flood_tool" "$1" "$2" "$3" 600 >"$work/flood-$1" &
  flood_pids+=($!)
}

stop_floods() {
  local pid
  for pid in "${flood_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${flood_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  flood_pids=()
}

# Polls the authorised status page $1 times, one poll every 0.5 s; prints the median
# answer time in ms and the number of polls not answered with 200.
poll_pages() {
  local i line failed=0 times=()
  for ((i = 0; i < $1; i++)); do
    line="$(curl -s -o /dev/null -m 10 -w '%{http_code} %{time_total}' -H "$auth" \
      "$service/?device=3" || true)"
    case "$line" in
      "200 "*) times+=("${line#200 }") ;;
      *) failed=$((failed + 1)) ;;
    esac
    sleep 0.5
  done
  printf '%s\n' "${times[@]:-0}" | awk '{print $1 * 1000}' | sort -n |
    awk -v failed="$failed" '{t[NR] = $1} END {printf "%.1f %d", t[int((NR + 1) / 2)], failed}'
}

# Samples the service's resident memory every 0.2 s in the background until
# stop_peak; stop_peak prints the peak in MB.
start_peak() {
  (
    peak=0
    while kill -0 "$svc_pid" 2>/dev/null; do
      now="$(service_rss_kb)"
      [ "$now" -gt "$peak" ] && peak=$now && echo "$peak" >"$work/peak"
      sleep 0.2
    done
  ) &
  peak_pid=$!
}

stop_peak() {
  stop_job "$peak_pid"
  awk '{printf "%.1f", $1 / 1024}' "$work/peak"
}

# Root's median call time in µs under the flood `$1` of 1,024 automation connections,
# with the service's peak memory; appends the figures to $hostile.
measure_call_flood() {
  local calls peak
  start_peak
  start_flood "$1" "$socket" 1024
  sleep 5
  calls="$("$flood_tool" calls 2000)" || { echo "FAILED: calls under $1 frames" >&2; calls=-1; }
  sleep 5
  stop_floods
  peak="$(stop_peak)"
  hostile+=("root's calls, 1,024 $1 frames:      median $calls µs (unloaded $calls_unloaded µs), service peak $peak MB, $(cat "$work/flood-$1") connections opened")
  [ "$calls" -ge 0 ]
}

# The status page polled every 0.5 s under the floods already started (their counts of
# opened connections in $work/flood-$2 ...), described as $1; appends the figures to
# $hostile and stops the floods; fails when a page was not answered.
measure_page_flood() {
  local what=$1 page_flood failed name opened=""
  shift
  sleep 5
  read -r page_flood failed < <(poll_pages 41)
  stop_floods
  for name in "$@"; do opened+="$(cat "$work/flood-$name") "; done
  hostile+=("status page every 0.5 s, $what: median $page_flood ms (unloaded $page_unloaded ms), $failed of 41 not answered, service peak $(stop_peak) MB, ${opened}connections opened")
  [ "$failed" -eq 0 ] || { echo "FAILED: pages not answered under $what" >&2; return 1; }
}

# The floods that reopen what the service closes.
measure_floods() {
  local failed status=0
  flood_tool="$build/bench/hostile/hostile_clients"
  socket="$("$flood_tool" socket)"
  ulimit -n "$(ulimit -Hn)"
  read -r page_unloaded failed < <(poll_pages 21)
  # The unloaded figure is the yardstick of the flood's; it must stand on every page.
  [ "$failed" -eq 0 ] || { echo "FAILED: $failed of 21 pages not answered unloaded" >&2; return 1; }
  calls_unloaded="$("$flood_tool" calls 2000)" || return 1
  start_peak
  start_flood http "$svc_port" 6000
  start_flood trickle "$socket" 1024
  measure_page_flood "6,000 reopened connections and 1,024 trickling frames" http || status=1
  start_peak
  start_flood closing "$svc_port" 4096
  measure_page_flood "4,096 refused connections held open from 64 addresses" closing || status=1
  measure_call_flood stalled || status=1
  measure_call_flood trickle || status=1
  return "$status"
}

install_missing
if [ ! -x "$build/service/kalvexsvc" ] || [ -z "${KALVEX_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kalvexsvc kalvexreg kalvexpwdigest \
    attribute_database hostile_clients
fi
trap cleanup EXIT
trap 'exit 1' INT TERM
work="$(mktemp -d -t kalvex-load-XXXXXX)"
chmod 0755 "$work"
kalvexsvc_start 27118
[ "$hostile_only" -eq 1 ] || start_nginx
write_counter
auth="Authorization: Basic $(printf 'anyone:%s' "$svc_password" | base64 -w0)"
service="http://127.0.0.1:$svc_port"

rates=()
hostile=()
status=0
if [ "$hostile_only" -eq 0 ]; then
  resident_idle_kb="$(service_rss_kb)"
  measure "status page (kalvexsvc)" "$service/?device=3" --latency -H "$auth" || status=1
  resident_loaded_kb="$(service_rss_kb)"
  sleep 10
  resident_after_kb="$(service_rss_kb)"
  measure "$static (kalvexsvc)" "$service/$static" -H "$auth" || status=1
  measure "$static (nginx)" "http://127.0.0.1:$nginx_port/$static" || status=1
fi
kill -0 "$svc_pid" 2>/dev/null || { echo "FAILED: kalvexsvc ended under load" >&2; status=1; }
measure_floods || status=1
measure_hostile || status=1
kalvexsvc_stop_checked || status=1

if [ "$hostile_only" -eq 0 ]; then
  echo
  echo "Request rates, $connections connections, ${seconds} s each:"
  printf '  %s\n' "${rates[@]}"
  awk -v idle="$resident_idle_kb" -v loaded="$resident_loaded_kb" -v after="$resident_after_kb" 'BEGIN {
    printf "kalvexsvc resident memory: %.1f MB before the status-page load,", idle / 1024
    printf " %.1f MB as it ends, %.1f MB 10 s later\n", loaded / 1024, after / 1024
  }'
fi
echo
echo "Hostile clients:"
printf '  %s\n' "${hostile[@]}"
exit "$status"
