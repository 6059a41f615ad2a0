#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of
# seconds (default 60) on a copy of its seed corpus. Any crash, sanitizer
# report, leak or time-out makes the script fail.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZELKOR_FUZZ_BUILD:-$root/build-fuzz}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZELKOR_FUZZ=ON -DZELKOR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_source fuzz_command_line fuzz_symbol_file \
  fuzz_source_and_include
for target in source command_line symbol_file source_and_include; do
  work="$build/fuzz/run-$target"
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  cp -r "$root/fuzz/corpus/$target/." "$work/corpus/"
  echo "== fuzz_$target for ${seconds}s =="
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
    2>"$work/log" || { tail -50 "$work/log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/log" || true
done
