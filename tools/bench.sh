#!/bin/sh
# Builds zelm-bench (Release) and writes the benchmark tables as Markdown.
#
#   tools/bench.sh [--out=FILE|-] [--budget=SECONDS] [zelm-bench arguments]
#
# --out: where the tables go (default bench/results.md; "-" for stdout).
# --budget: seconds aimed at per benchmark (default 1; 0.2 for a quick look).
# --portable: measures the portable code (as ZELM_FORCE_PORTABLE=1 does) and
# writes its table against the portable targets, by default to
# bench/results-portable.md.  Other arguments go to zelm-bench
# (--primitives, --schemes, --benchmark_filter=REGEX, ...); a filter should
# keep keccak_f1600/generic, from which the portable AIMer targets are
# computed.  The build directory is build-bench, or $ZELM_BENCH_BUILD.
# ZELM_FORCE_PORTABLE=1 measures the portable code, ZELM_FORCE_AVX2=1 the
# AVX2 code on CPUs with AVX-512VL.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELM_BENCH_BUILD:-$root/build-bench}
out=$root/bench/results.md
budget=1
out_given=0
for arg in "$@"; do
  case $arg in
    --out=*) out=${arg#--out=}; out_given=1 ;;
    --budget=*) budget=${arg#--budget=} ;;
    --portable) export ZELM_FORCE_PORTABLE=1 ;;
  esac
done
if [ "${ZELM_FORCE_PORTABLE:-0}" != 0 ] && [ $out_given = 0 ]; then
  out=$root/bench/results-portable.md
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target zelm-bench -j2 >/dev/null

# Pass every argument but ours to the benchmark.
for arg in "$@"; do
  shift
  case $arg in
    --out=*|--budget=*|--portable) ;;
    *) set -- "$@" "$arg" ;;
  esac
done

# The benchmark's own report goes to stderr; the tables to $out.
if [ "$out" = "-" ]; then
  tmp=$(mktemp)
  trap 'rm -f "$tmp"' EXIT
  "$build/bench/zelm-bench" --budget="$budget" --markdown="$tmp" "$@" >&2
  cat "$tmp"
else
  "$build/bench/zelm-bench" --budget="$budget" --markdown="$out" "$@" >&2
  echo "wrote $out" >&2
fi
