#!/usr/bin/env bash
# Benchmark of ZELKOR against the I/O floor and GNU as.
#
#   bench/run.sh [--zelkor PATH] [--work DIR] [--runs N] [--no-build] [--profile]
#
# Builds the Release binary in build-bench (unless --zelkor or --no-build),
# generates the benchmark sources (bench/generate.py) into the work directory
# (default /tmp/zelkor-bench), checks that every one assembles cleanly, and
# measures side by side:
#
#   1. zelkor on the largest program (x1: the full 2048-word ROM), writing
#      every output file (S19, LST, TAB, SYM):   cd x1 && zelkor BENCH
#   2. the I/O floor, cat of the same inputs into one file:
#      cd x1 && cat BENCH.ASC MACROS.INC BANK0.INC ... > cat.out
#   3. GNU as on a comparable source (2,048 .long lines, 150 KB):
#      cd gas && /usr/bin/as -o bench.o bench.s
#
# with wall times (hyperfine medians, or a loop of N runs reporting the median),
# instruction counts (valgrind --tool=callgrind, total Ir: repeatable) and peak
# memory (/usr/bin/time -v, maximum resident set size).  The sources of 4x, 16x
# and 64x the lines give the marginal cost per source byte and the scaling; a
# program of one %TYPE line gives the start-up cost.  The figures are printed
# against their targets and kept in the work directory (results.tsv,
# report.txt, and the callgrind.* profiles for callgrind_annotate).
#
# --profile also writes, from the same profiles, profile-startup.txt,
# profile-x1.txt and profile-x64.txt (cost by function, exclusive and
# inclusive) and profile-marginal.txt (the cost of a further source byte by
# function: x64 minus x1).
#
# Needs: python3, valgrind, /usr/bin/time (Debian package "time"), binutils;
# hyperfine is used when installed (Debian package "hyperfine").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=/tmp/zelkor-bench
zelkor=""
runs=30
build=1
profile=0
while [ $# -gt 0 ]; do
  case "$1" in
    --zelkor) zelkor=$2; build=0; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    --profile) profile=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

for tool in python3 valgrind callgrind_annotate /usr/bin/time /usr/bin/as; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

if [ -z "$zelkor" ]; then
  zelkor=$root/build-bench/zelkor
  if [ "$build" = 1 ]; then
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZELKOR_TESTS=OFF >/dev/null
    cmake --build "$root/build-bench" -j"$(nproc)" --target zelkor >/dev/null
  fi
fi
zelkor=$(cd "$(dirname "$zelkor")" && pwd)/$(basename "$zelkor")
[ -x "$zelkor" ] || { echo "no zelkor binary at $zelkor" >&2; exit 1; }

# Every measured command runs in the same small environment, with a fixed
# listing date: the environment's size and contents change the instruction
# count of the start-up, and the date changes the listing.
export SOURCE_DATE_EPOCH=0
clean=(env -i PATH=/usr/bin:/bin SOURCE_DATE_EPOCH=0)

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
dirty=$(git -C "$root" status --porcelain -- src 2>/dev/null | wc -l)
echo "== zelkor: $zelkor (commit $commit, $dirty changed file(s) under src/)"

echo "== generating and checking the sources in $work"
rm -rf "$work"
mkdir -p "$work"
python3 "$here/generate.py" "$work" --check "$zelkor" | tee "$work/sizes.txt"

inputs="BENCH.ASC MACROS.INC BANK0.INC BANK1.INC BANK2.INC BANK3.INC"
results=$work/results.tsv
: >"$results"
record() { printf '%s\t%s\n' "$1" "$2" >>"$results"; }

# Bytes of all the sources of a case (main file and include files).
bytes_of() { find "$work/$1" -maxdepth 1 \( -name '*.ASC' -o -name '*.INC' \) -exec cat {} + | wc -c; }

# --- instruction counts ------------------------------------------------------
callgrind_ir() { # dir outfile command...
  local dir=$1 out=$2
  shift 2
  if ! (cd "$dir" && "${clean[@]}" valgrind --tool=callgrind --callgrind-out-file="$out" "$@" \
    >/dev/null 2>&1); then
    echo "failed under callgrind (in $dir): $*" >&2
    exit 1
  fi
  awk '/^totals:/ {print $2}' "$out"
}

echo "== instruction counts (callgrind)"
for c in startup x1 x4 x16 x64; do
  ir=$(callgrind_ir "$work/$c" "$work/callgrind.$c" "$zelkor" BENCH) || exit 1
  record "ir.$c" "$ir"
  record "bytes.$c" "$(bytes_of $c)"
  printf '  zelkor %-8s %14s Ir\n' "$c" "$ir"
done
ir=$(callgrind_ir "$work/x1" "$work/callgrind.x1-nolist" "$zelkor" BENCH /NOLIST) || exit 1
record ir.x1-nolist "$ir"
printf '  zelkor %-8s %14s Ir  (x1 without the listing)\n' "/nolist" "$ir"
ir=$(callgrind_ir "$work/gas" "$work/callgrind.gas" /usr/bin/as -o bench.o bench.s) || exit 1
record ir.gas "$ir"
printf '  as     %-8s %14s Ir\n' gas "$ir"

# --- peak memory ---------------------------------------------------------------
peak_kib() { # dir command...
  local dir=$1
  shift
  (cd "$dir" && "${clean[@]}" /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {print $2+0}')
}

echo "== peak memory (/usr/bin/time -v)"
for c in startup x1 x64; do
  kib=$(peak_kib "$work/$c" "$zelkor" BENCH) || exit 1
  record "rss.$c" "$kib"
  printf '  zelkor %-8s %8s KiB\n' "$c" "$kib"
done
kib=$(peak_kib "$work/x1" sh -c "cat $inputs > cat.out") || exit 1
record rss.cat "$kib"
kib=$(peak_kib "$work/gas" /usr/bin/as -o bench.o bench.s) || exit 1
record rss.gas "$kib"
printf '  as     %-8s %8s KiB\n' gas "$kib"

# --- wall time ---------------------------------------------------------------------
# Medians in seconds.  hyperfine runs each command without a shell (-N); cat
# gets its output file through --output, so it, too, runs without a shell.
median_hyperfine() { # name dir outfile-or-null command
  local name=$1 dir=$2 output=$3 cmd=$4
  (cd "$dir" && "${clean[@]}" hyperfine -N --warmup 5 --runs "$runs" --output="$output" \
    --export-json "$work/hyperfine.$name.json" "$cmd" >/dev/null 2>&1)
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' \
    "$work/hyperfine.$name.json"
}

median_loop() { # name dir outfile-or-null command
  python3 - "$runs" "$2" "$3" $4 <<'EOF'
import os, statistics, subprocess, sys, time
runs, cwd, output, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
times = []
for i in range(runs + 5):
    with open(os.devnull if output == "null" else output, "wb") as out:
        t = time.perf_counter()
        subprocess.run(cmd, cwd=cwd, stdout=out, check=True,
                       env={"PATH": "/usr/bin:/bin", "SOURCE_DATE_EPOCH": "0"})
        t = time.perf_counter() - t
    if i >= 5:  # warm-up runs are not counted
        times.append(t)
print(statistics.median(times))
EOF
}

if command -v hyperfine >/dev/null; then
  median=median_hyperfine
  echo "== wall time (hyperfine, $runs runs after 5 warm-up runs, medians)"
else
  median=median_loop
  echo "== wall time (loop of $runs runs after 5 warm-up runs, medians; hyperfine not installed)"
fi
for c in x1 x64; do
  t=$($median "zelkor.$c" "$work/$c" null "$zelkor BENCH")
  record "wall.zelkor.$c" "$t"
  printf '  zelkor %-8s %10.3f ms\n' "$c" "$(python3 -c "print($t*1000)")"
  t=$($median "cat.$c" "$work/$c" "$work/$c/cat.out" "cat $inputs")
  record "wall.cat.$c" "$t"
  printf '  cat    %-8s %10.3f ms\n' "$c" "$(python3 -c "print($t*1000)")"
done
t=$($median as "$work/gas" null "/usr/bin/as -o bench.o bench.s")
record wall.as "$t"
printf '  as     %-8s %10.3f ms\n' gas "$(python3 -c "print($t*1000)")"

# --- report ------------------------------------------------------------------------------
python3 - "$results" <<'EOF' | tee "$work/report.txt"
import sys
r = {}
for line in open(sys.argv[1]):
    k, v = line.rstrip("\n").split("\t")
    r[k] = float(v)

def row(name, value, target, ok):
    print("  %-44s %18s   %-16s %s" % (name, value, target, "met" if ok else "NOT MET"))

ir1, ir64, ir0 = r["ir.x1"], r["ir.x64"], r["ir.startup"]
b1, b64 = r["bytes.x1"], r["bytes.x64"]
per_byte = (ir64 - ir1) / (b64 - b1)
scale = (ir64 - ir0) / (ir1 - ir0)
print()
print("== ZELKOR benchmark (largest program: x1, %d bytes of source)" % b1)
print("  %-44s %18s   %-16s %s" % ("figure", "value", "target", "verdict"))
row("instructions, largest program", "{:,.0f}".format(ir1), "<= 3,500,000", ir1 <= 3.5e6)
row("instructions vs GNU as (%s Ir)" % "{:,.0f}".format(r["ir.gas"]),
    "%.2fx" % (ir1 / r["ir.gas"]), "< 0.5x", ir1 / r["ir.gas"] < 0.5)
row("marginal instructions per source byte", "%.1f" % per_byte, "<= 25", per_byte <= 25)
row("wall time vs I/O floor (cat), x1",
    "%.2fx" % (r["wall.zelkor.x1"] / r["wall.cat.x1"]), "<= 2x",
    r["wall.zelkor.x1"] / r["wall.cat.x1"] <= 2)
row("peak memory, largest program", "%.2f MiB" % (r["rss.x1"] / 1024), "<= 8 MiB",
    r["rss.x1"] <= 8 * 1024)
row("64x lines: instructions above start-up", "%.1fx" % scale, "<= 66x", scale <= 66)
print()
print("  details")
print("    start-up (one %%TYPE line)     %14s Ir" % "{:,.0f}".format(ir0))
print("    x1 without the listing (/NOLIST) %12s Ir (the listing costs %.0f%%)"
      % ("{:,.0f}".format(r["ir.x1-nolist"]), 100 * (ir1 - r["ir.x1-nolist"]) / ir1))
for c in ("x1", "x4", "x16", "x64"):
    ir = r["ir." + c]
    print("    %-5s %10d bytes %16s Ir  %7.1f Ir/byte above start-up  %6.1fx x1"
          % (c, r["bytes." + c], "{:,.0f}".format(ir), (ir - ir0) / r["bytes." + c],
             (ir - ir0) / (ir1 - ir0)))
print("    wall x1:  zelkor %.3f ms, cat %.3f ms, as %.3f ms"
      % (r["wall.zelkor.x1"] * 1e3, r["wall.cat.x1"] * 1e3, r["wall.as"] * 1e3))
print("    wall x64: zelkor %.3f ms, cat %.3f ms (%.2fx)"
      % (r["wall.zelkor.x64"] * 1e3, r["wall.cat.x64"] * 1e3,
         r["wall.zelkor.x64"] / r["wall.cat.x64"]))
print("    peak memory: zelkor start-up %.2f MiB, x1 %.2f MiB, x64 %.2f MiB; cat %.2f MiB; as %.2f MiB"
      % (r["rss.startup"] / 1024, r["rss.x1"] / 1024, r["rss.x64"] / 1024,
         r["rss.cat"] / 1024, r["rss.gas"] / 1024))
EOF

if [ "$profile" = 1 ]; then
  shorten() {
    sed -e 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/string/g' \
      -e 's/std::basic_string_view<char, std::char_traits<char> >/string_view/g' \
      -e 's/zelkor::Context&/ctx/g' -e 's/ \[\/[^]]*\]$//' -e 's/  [^ :]*:/  /' | cut -c1-150
  }
  for c in startup x1 x64; do
    {
      echo "### exclusive cost by function, $c"
      callgrind_annotate --auto=no "$work/callgrind.$c" 2>/dev/null |
        sed -n '/file:function/,$p' | sed -n '3,42p' | shorten
      echo
      echo "### inclusive cost by function, $c"
      callgrind_annotate --auto=no --inclusive=yes "$work/callgrind.$c" 2>/dev/null |
        sed -n '/file:function/,$p' | sed -n '3,52p' | shorten
    } >"$work/profile-$c.txt"
  done
  # The share of each pass: a profile part is dumped after each pass.
  for c in x1 x64; do
    (cd "$work/$c" && "${clean[@]}" valgrind --tool=callgrind --dump-after='zelkor::runPass*' \
      --callgrind-out-file="$work/passes.$c" "$zelkor" BENCH >/dev/null 2>&1)
    {
      echo "### cost by pass, $c"
      awk '/^totals:/ {print $2}' "$work/passes.$c.1" "$work/passes.$c.2" "$work/passes.$c" |
        paste -sd' ' | awk '{t=$1+$2+$3; printf "start-up and pass 1 %d Ir (%.1f%%), pass 2 %d Ir (%.1f%%), end of run %d Ir (%.1f%%)\n", $1, 100*$1/t, $2, 100*$2/t, $3, 100*$3/t}'
      echo
    } >>"$work/profile-$c.txt"
  done
  extra=$(awk -F'\t' '$1=="bytes.x1"{a=$2} $1=="bytes.x64"{b=$2} END{print b-a}' "$results")
  python3 "$here/profile_diff.py" "$work/callgrind.x1" "$work/callgrind.x64" "$extra" \
    >"$work/profile-marginal.txt"
  echo "profiles: $work/profile-{startup,x1,x64,marginal}.txt"
fi
echo "results: $work/results.tsv, report: $work/report.txt"
