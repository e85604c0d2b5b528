#!/usr/bin/env bash
# Fails when a program carries code of the service library: any function that the
# library defines (strong text symbols; inline and template code is weak and may be
# shared through common headers). Usage: service_code_check.sh <program> <service library>
set -euo pipefail
program=$1
library=$2

defined() { nm --defined-only "$1" 2>/dev/null | awk '$2 == "T" { print $3 }' | sort -u; }

program_symbols="$(defined "$program")"
[[ -n "$program_symbols" ]] || { echo "$program has no symbols to check" >&2; exit 1; }
shared="$(comm -12 <(echo "$program_symbols") <(defined "$library"))"
if [[ -n "$shared" ]]; then
  echo "$program carries service code:" >&2
  c++filt <<<"$shared" | head -20 >&2 || true
  exit 1
fi
