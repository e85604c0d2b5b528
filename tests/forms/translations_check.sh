#!/usr/bin/env bash
# Fails when updating a translation from the sources would change what it holds: a
# text of the sources without a translation (new or read differently by the tool),
# or a translation whose text the sources no longer have.
# Usage: translations_check.sh <lupdate> <source root> <file.ts>...
set -euo pipefail
lupdate=$1
root=$2
shift 2
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
for ts in "$@"; do
  copy="$scratch/$(basename "$ts")"
  cp "$ts" "$copy"
  "$lupdate" -silent -locations none -I "$root" "$root/desktop" "$root/forms" "$root/modules" \
    -ts "$copy" >/dev/null 2>&1
  stale="$(grep -B2 -E 'type="(unfinished|vanished|obsolete)"' "$copy" || true)"
  if [[ -n "$stale" ]]; then
    echo "$ts does not match the sources' texts:" >&2
    echo "$stale" >&2
    status=1
  fi
done
exit $status
