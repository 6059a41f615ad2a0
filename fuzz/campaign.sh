#!/usr/bin/env bash
# A long fuzzing campaign: the four targets at once, each for the given number
# of seconds (default 1800) in libFuzzer's fork mode with the given number of
# worker processes per target (default 3). Unlike run.sh it goes on past a
# finding: crashes, time-outs and memory blow-ups are kept under
# $build/campaign/<target>/artifacts, and the corpus grown under
# $build/campaign/<target>/corpus is kept for the next campaign.
set -euo pipefail
seconds="${1:-1800}"
jobs="${2:-3}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZELKOR_FUZZ_BUILD:-$root/build-fuzz}"
targets=(source command_line symbol_file source_and_include)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZELKOR_FUZZ=ON -DZELKOR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null
pids=()
for target in "${targets[@]}"; do
  work="$build/campaign/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp -rn "$root/fuzz/corpus/$target/." "$work/corpus/"
  "$build/fuzz/fuzz_$target" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" \
    >"$work/log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for target in "${targets[@]}"; do
  work="$build/campaign/$target"
  echo "== fuzz_$target =="
  grep -E '^#[0-9]+: cov:' "$work/log" | tail -1 || true
  echo "artifacts: $(ls "$work/artifacts" | wc -l)"
  ls "$work/artifacts" | sed 's/^/  /'
done
exit "$status"
