#!/usr/bin/env bash
# Fixed-versus-random timing test of decapsulation for every KEM, on the
# code path the CPU selects (tests/hardening/ct_timing.cpp).  Not part of
# the test command: timing needs a quiet machine, and its answer is a
# statistic.
#
#   tools/ct-timing.sh [ID...]
#
# Prints, per KEM, the largest |t| of Welch's test between a fixed valid
# ciphertext and tampered ones (all measurements and cropped below
# percentiles), and the median cycles of each class.  |t| above 4.5 is
# worth a look, well above 10 is a leak.  ZELM_CT_TIMING_N sets the
# measurements per KEM (default 200000); ZELM_CT_TIMING_CPU pins the run to
# one CPU with taskset (default: the last one).  Builds with the system
# compiler in build-ct-timing.
set -eu -o pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
dir=build-ct-timing
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release > /dev/null
fi
cmake --build "$dir" -j"${ZELM_JOBS:-2}" --target zelm-ct-timing > "$dir/build.log" 2>&1 ||
  { tail -30 "$dir/build.log"; exit 1; }
cpu=${ZELM_CT_TIMING_CPU:-$(( $(nproc) - 1 ))}
pin=()
command -v taskset > /dev/null && pin=(taskset -c "$cpu")
"${pin[@]}" "$dir/tests/hardening/zelm-ct-timing" "$@"
