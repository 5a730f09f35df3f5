#!/usr/bin/env bash
# Hardening checks of zelm's native library, outside the R package build.
#
#   tools/hardening.sh [quick|long] [STEP...]
#
# Steps (all of them when none is named):
#   unit     buffer discipline, fault injection and threads tests (GoogleTest)
#   ct       constant-time check: zelm-ct under valgrind memcheck, every
#            report matched against tests/hardening/ct_known.txt
#   msan     constant-time check of the paths valgrind cannot run (AVX-512VL,
#            IFMA, GFNI): zelm-ct-msan, clang MemorySanitizer as a secret
#            tracker, on the default and the AVX2 paths; no report allowed,
#            and with declassification off reports must appear in the
#            vector code's rejection sampling
#   asan     the whole native suite (ctest) under AddressSanitizer +
#            UndefinedBehaviorSanitizer (clang, -DZELM_SANITIZE=ON)
#   fuzz     every libFuzzer target on every built variant, from a seed
#            corpus of valid outputs (same clang build as asan)
#   tsan     the threads test under ThreadSanitizer (clang)
#   symbols  installs the package into a temporary library and checks that
#            zelm.so exports R_init_zelm and nothing else of its own
#   rvalgrind  the testthat suite under R -d valgrind (long mode only unless
#            named): no memcheck error may involve zelm.so
#
# quick (the default) keeps CI to a few minutes: fuzzing ZELM_FUZZ_SECONDS
# (default 5) per target and variant, no R valgrind run.  long gives each
# target ZELM_FUZZ_TARGET_SECONDS (default 600) shared by its variants (at
# least 60 s each; ZELM_FUZZ_SECONDS sets a fixed time per variant instead),
# runs the constant-time check with more seeds and R under valgrind.
# ZELM_FUZZ_TARGETS picks fuzz targets (default: all four).
#
# Build directories: build-hardening (gcc, -DZELM_CT_VALGRIND: the client
# requests are no-ops outside valgrind, so the unit tests share the build),
# build-hardening-san (clang, ASan+UBSan, fuzz targets), build-hardening-tsan,
# build-hardening-msan (clang, MemorySanitizer, -DZELM_CT_MSAN).
# Fuzz corpora and logs go to build-hardening-san/fuzz-work.
# Needs: cmake, g++, clang-14 with libclang-rt-14-dev, valgrind, GoogleTest,
# OpenSSL, python3, and R for symbols/rvalgrind.
set -u -o pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
mode=quick
case "${1:-}" in quick|long) mode=$1; shift ;; esac
steps=("$@")
if [ ${#steps[@]} -eq 0 ]; then
  steps=(unit ct msan asan fuzz tsan symbols)
  [ "$mode" = long ] && steps+=(rvalgrind)
fi
if [ "$mode" = long ]; then fuzz_seconds=${ZELM_FUZZ_SECONDS:-600}; else fuzz_seconds=${ZELM_FUZZ_SECONDS:-5}; fi
jobs=${ZELM_JOBS:-2}
clang_cc=${ZELM_CLANG:-clang-14}
clang_cxx=${ZELM_CLANGXX:-clang++-14}

passed=0
failed=0
failures=()
note() { printf '== %s\n' "$*"; }
result() {  # name status
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); note "$1: ok"
  else failed=$((failed + 1)); failures+=("$1"); note "$1: FAILED"; fi
}

build() {  # dir target... (configure options in cfg_opts, compilers in cfg_env)
  local dir=$1; shift
  mkdir -p "$dir"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    env ${cfg_env[@]+"${cfg_env[@]}"} cmake -S . -B "$dir" "${cfg_opts[@]}" > "$dir/configure.log" 2>&1 ||
      { cat "$dir/configure.log"; return 1; }
  fi
  cmake --build "$dir" -j"$jobs" --target "$@" > "$dir/build.log" 2>&1 ||
    { tail -40 "$dir/build.log"; return 1; }
}

plain_dir=build-hardening
san_dir=build-hardening-san
tsan_dir=build-hardening-tsan
msan_dir=build-hardening-msan

plain_build() {
  cfg_env=()
  cfg_opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=-DZELM_CT_VALGRIND")
  build "$plain_dir" zelm-hardening zelm-hardening-threads zelm-ct zelm-fuzz-seeds
}

san_build() {
  cfg_env=(CC="$clang_cc" CXX="$clang_cxx")
  cfg_opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELM_SANITIZE=ON -DZELM_FUZZ=ON
            "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link")
  build "$san_dir" all
}

step_unit() {
  plain_build || return 1
  "$plain_dir/tests/hardening/zelm-hardening" --gtest_brief=1 &&
    "$plain_dir/tests/hardening/zelm-hardening-threads" --gtest_brief=1
}

step_ct() {
  plain_build || return 1
  local log="$plain_dir/ct-memcheck.log" seeds=(7000) path base
  note "constant-time check under memcheck (log: $log)"
  # Both code paths: what the CPU selects under valgrind (AVX2, BMI2,
  # PCLMUL; valgrind hides AVX-512) and the portable one.  long mode adds a
  # second set of seeds, which reaches other retry paths.
  [ "$mode" = long ] && seeds+=(50000)
  : > "$log"
  for path in default portable; do
    for base in "${seeds[@]}"; do
      if [ "$path" = portable ]; then
        ZELM_FORCE_PORTABLE=1 ZELM_CT_SEED_BASE=$base valgrind -q --error-limit=no --track-origins=yes \
          --fullpath-after= --num-callers=8 --log-file="$log.part" "$plain_dir/tests/hardening/zelm-ct" || return 1
      else
        ZELM_CT_SEED_BASE=$base valgrind -q --error-limit=no --track-origins=yes \
          --fullpath-after= --num-callers=8 --log-file="$log.part" "$plain_dir/tests/hardening/zelm-ct" || return 1
      fi
      cat "$log.part" >> "$log"
    done
  done
  rm -f "$log.part"
  python3 tests/hardening/ct_summary.py "$log" tests/hardening/ct_known.txt
}

msan_build() {
  local flags="-fsanitize=memory -fsanitize-recover=memory -fno-omit-frame-pointer -DZELM_CT_MSAN"
  # clang 16 and later check every argument and return value at once unless
  # told not to; the secrets travel through both.
  echo 'int main() { return 0; }' |
    "$clang_cxx" -fsanitize=memory -fno-sanitize-memory-param-retval -x c++ - -o /dev/null \
      > /dev/null 2>&1 && flags+=" -fno-sanitize-memory-param-retval"
  cfg_env=(CC="$clang_cc" CXX="$clang_cxx")
  cfg_opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELM_CT_MSAN=ON "-DCMAKE_CXX_FLAGS=$flags"
            "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=memory")
  build "$msan_dir" zelm-ct-msan
}

# Functions of the vector code whose rejection decisions are declassified:
# with declassification off each must be reported.
msan_declassified=(haetae_gauss_run_ifma haetae_eta_take_avx2 smaug_secret_from_stream_avx2)

step_msan() {
  msan_build || return 1
  local bin="$msan_dir/tests/hardening/zelm-ct-msan" seeds=(7000) path base log f status=0
  [ "$mode" = long ] && seeds+=(50000)
  # The path the CPU selects (AVX-512VL, IFMA, GFNI where present) and the
  # AVX2 one.  The portable path stays with memcheck (step ct): there the
  # sanitizer's shadow of products loses secrets (tests/hardening/README.md).
  for path in default avx2; do
    for base in "${seeds[@]}"; do
      log="$msan_dir/ct-msan-$path-$base.log"
      if [ "$path" = avx2 ]; then
        ZELM_FORCE_AVX2=1 ZELM_CT_SEED_BASE=$base "$bin" > "$log" 2>&1
      else
        ZELM_CT_SEED_BASE=$base "$bin" > "$log" 2>&1
      fi
      if [ $? -ne 0 ] || grep -q 'WARNING: MemorySanitizer' "$log"; then
        note "zelm-ct-msan on the $path path, seeds $base: FAILED (log: $log)"
        grep -v '^zelm-ct-msan: [0-9]* canaries' "$log" | grep -A14 -m1 -E 'WARNING|FAILED|: ' | head -30
        status=1
      else
        note "zelm-ct-msan on the $path path, seeds $base: $(grep -m1 canaries "$log"), no report"
      fi
    done
  done
  # Declassification off: the decisions the schemes reveal must show up.
  log="$msan_dir/ct-msan-no-declassify.log"
  ZELM_CT_NO_DECLASSIFY=1 "$bin" haetae-mode2 SMAUG-T128 NTRU+768 aimer-128f > "$log" 2>&1
  # The function of each report's innermost frame, without return type and
  # template arguments.
  grep -A1 'WARNING: MemorySanitizer' "$log" | sed -n 's/^ *#0 0x[0-9a-f]* in //p' |
    sed -e 's/(anonymous namespace):://g' -e 's/(.*//' -e 's/<[^<>]*>//g' -e 's/<[^<>]*>//g' -e 's/.* //' > "$log.functions"
  note "declassification off: $(wc -l < "$log.functions") reports, in"
  sort "$log.functions" | uniq -c | sort -rn | head -20
  local wanted=("${msan_declassified[@]}")
  # Without AVX-512VL and IFMA the Gaussian search runs its AVX2 twin.
  grep -qw avx512vl /proc/cpuinfo && grep -qw avx512ifma /proc/cpuinfo ||
    wanted[0]=haetae_gauss_run_avx2
  for f in "${wanted[@]}"; do
    grep -qx "$f" "$log.functions" || { note "no report in $f with declassification off"; status=1; }
  done
  return $status
}

step_asan() {
  san_build || return 1
  (cd "$san_dir" && ASAN_OPTIONS=detect_leaks=1 ctest -j"$jobs" --output-on-failure > ctest.log 2>&1)
  local rc=$?
  grep -E 'tests passed|tests failed|\(Failed\)|runtime error|ERROR: ' "$san_dir/ctest.log" | head -30
  return $rc
}

# One fuzz run; its summary line goes to $work/$t-$id.result.
fuzz_one() {  # work target id seconds
  local work=$1 t=$2 id=$3 seconds=$4
  local corpus="$work/corpus/$t/$id" log="$work/$t-$id.log" rc execs
  mkdir -p "$corpus"
  ZELM_FUZZ_ID="$id" ASAN_OPTIONS=detect_leaks=1 "$san_dir/tests/hardening/$t" \
    -max_total_time="$seconds" -print_final_stats=1 -timeout=60 -rss_limit_mb=4096 \
    -artifact_prefix="$work/$t-$id-" "$corpus" "$work/seeds/$t/$id" > "$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  {
    printf '%-18s %-14s %8s %12s %8s\n' "$t" "$id" "$seconds" "${execs:-?}" \
      "$([ $rc -eq 0 ] && echo ok || echo FAILED)"
    [ $rc -eq 0 ] || grep -E 'ERROR|SUMMARY|runtime error|deadly' "$log" | head -5
  } > "$work/$t-$id.result"
  return $rc
}

step_fuzz() {
  san_build || return 1
  plain_build || return 1
  local work="$san_dir/fuzz-work" status=0 t id runs=()
  rm -rf "$work/seeds" "$work"/*.result
  mkdir -p "$work"
  "$plain_dir/tests/hardening/zelm-fuzz-seeds" "$work/seeds" > "$work/seeds.log" 2>&1 ||
    { tail -20 "$work/seeds.log"; return 1; }
  # ZELM_JOBS runs at a time.
  for t in ${ZELM_FUZZ_TARGETS:-fuzz_verify fuzz_decapsulate fuzz_encapsulate fuzz_haetae}; do
    [ -x "$san_dir/tests/hardening/$t" ] || { note "$t not built"; status=1; continue; }
    local ids seconds=$fuzz_seconds
    ids=$(ls "$work/seeds/$t" 2>/dev/null)
    if [ "$mode" = long ] && [ -z "${ZELM_FUZZ_SECONDS:-}" ]; then
      # long: ZELM_FUZZ_TARGET_SECONDS (default 600) per target, shared by
      # its variants, at least a minute each.
      local n
      n=$(echo "$ids" | wc -w)
      seconds=$(( (${ZELM_FUZZ_TARGET_SECONDS:-600} + n - 1) / n ))
      [ "$seconds" -lt 60 ] && seconds=60
    fi
    for id in $ids; do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
      fuzz_one "$work" "$t" "$id" "$seconds" &
      runs+=("$t-$id")
    done
  done
  wait
  printf '%-18s %-14s %8s %12s %8s\n' target variant seconds executions result
  for r in "${runs[@]}"; do
    if [ -f "$work/$r.result" ]; then
      cat "$work/$r.result"
      grep -q ' ok$' "$work/$r.result" || status=1
    else
      echo "$r: no result"
      status=1
    fi
  done
  return $status
}

step_tsan() {
  cfg_env=(CC="$clang_cc" CXX="$clang_cxx")
  cfg_opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=-fsanitize=thread -g"
            "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread")
  build "$tsan_dir" zelm-hardening-threads || return 1
  TSAN_OPTIONS=halt_on_error=1 "$tsan_dir/tests/hardening/zelm-hardening-threads" --gtest_brief=1
}

# The package, copied without build products, installed into a temporary
# library (kept in $R_LIB_DIR for the following steps).
R_LIB_DIR=
install_package() {
  [ -n "$R_LIB_DIR" ] && return 0
  local tmp
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelm-hardening.XXXXXX")
  mkdir -p "$tmp/pkg/zelm" "$tmp/lib"
  tar --exclude='./build*' --exclude=./.git --exclude='*.o' --exclude='*.so' \
    --exclude='*.Rcheck' -cf - . | tar -xf - -C "$tmp/pkg/zelm"
  R CMD INSTALL --no-test-load --library="$tmp/lib" "$tmp/pkg/zelm" > "$tmp/install.log" 2>&1 ||
    { tail -30 "$tmp/install.log"; return 1; }
  R_LIB_DIR="$tmp/lib"
}

step_symbols() {
  install_package || return 1
  local so="$R_LIB_DIR/zelm/libs/zelm.so"
  local own
  own=$(nm -D --defined-only "$so" | awk '{print $NF}' |
        grep -vxE 'R_init_zelm|_init|_fini|_edata|_end|__bss_start' || true)
  nm -D --defined-only "$so" | grep -q ' R_init_zelm$' || { note "R_init_zelm is not exported"; return 1; }
  if [ -n "$own" ]; then
    note "zelm.so exports more than R_init_zelm:"
    echo "$own" | head -40
    return 1
  fi
  note "zelm.so exports R_init_zelm only"
}

# Documented command: the testthat suite under valgrind memcheck.  Errors in
# R itself are not ours; any error whose stack touches zelm.so fails.
step_rvalgrind() {
  install_package || return 1
  mkdir -p "$plain_dir"
  local log="$plain_dir/rvalgrind.log"
  R_LIBS="$R_LIB_DIR" R -d "valgrind --error-limit=no --track-origins=yes --log-file=$log" \
    --vanilla --quiet -e "testthat::test_dir('tests/testthat', package = 'zelm', load_package = 'installed', stop_on_failure = TRUE)" \
    > "$log.out" 2>&1
  local rc=$?
  tail -6 "$log.out"
  grep 'ERROR SUMMARY' "$log"
  python3 tests/hardening/vg_filter.py "$log" zelm.so || rc=1
  return $rc
}

for s in "${steps[@]}"; do
  case "$s" in
    unit|ct|msan|asan|fuzz|tsan|symbols|rvalgrind)
      note "step $s ($mode)"
      start=$(date +%s)
      "step_$s"
      rc=$?
      note "$s took $(( $(date +%s) - start )) s"
      result "$s" $rc ;;
    *) echo "unknown step: $s" >&2; exit 2 ;;
  esac
done
[ -n "$R_LIB_DIR" ] && rm -rf "$(dirname "$R_LIB_DIR")"
[ "$failed" -ne 0 ] && note "failed steps: ${failures[*]}"
echo "hardening: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
