#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (30 s by
# default, FUZZ_SECONDS to change it). A crash, leak or hang fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -DKALVEX_BENCH=OFF >/dev/null

# target name, then the folders of sample inputs it starts from
fuzz_targets=(
  "script_fuzz tests/script/cases"
  "com_frame_fuzz"
)
for entry in "${fuzz_targets[@]}"; do
  read -r target seeds <<<"$entry"
  cmake --build "$dir" --target "$target" -j "$(nproc)" >/dev/null
  binary=$(find "$dir" -type f -name "$target" -perm -u+x | head -n 1)
  corpus="$dir/corpus/$target"
  mkdir -p "$corpus"
  echo "Fuzzing $target for ${seconds}s"
  "$binary" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/" "$corpus" $seeds 2>&1 | tail -n 12
done
