#!/usr/bin/env bash
# Platform checks of zelm: the package and its known answers on the platforms
# R users install on, from one Debian machine.
#
#   tools/platforms.sh [STEP...]
#
# Steps (all of them when none is named):
#   mingw    MinGW-w64 x86_64 (Windows): every file of src/ compiled with the
#            flags R uses on Windows and those of src/Makevars.win, plus
#            -Wall -Wextra -pedantic, and the package DLL linked the way
#            R CMD INSTALL links it on Windows (a .def of the objects' global
#            symbols, -static-libgcc, R's import library, here a stub made
#            with dlltool for the R symbols the package uses), with
#            -Wl,--no-undefined from src/Makevars.win.  Every object, of the
#            package and of the Windows zelm-kat, is disassembled: an aligned
#            or non-temporal vector move on a ymm or zmm register fails the
#            step (GCC leaves 256-bit stack slots unaligned on Windows, and
#            such a move there faults).  Under wine, when it runs: the
#            records of all 16 variants replayed through a Windows zelm-kat
#            on the default, the AVX2 and the portable paths, with the
#            dispatch decisions printed for each, and the real OS random
#            source (BCryptGenRandom) drawn by a small Windows program.
#   aarch64  zelm-kat cross-built (Debian's cross compiler, static), the
#            random-source self-check and the records of all 16 variants
#            replayed under qemu user-mode emulation, on a CPU with the
#            SHA3 and PMULL instructions (-cpu max, which must choose the
#            SHA3 Keccak) and on one without SHA3 (-cpu cortex-a57), with
#            the dispatch decisions printed for each; the same with a
#            zelm-kat built by clang++-14 --target=aarch64-linux-gnu; and the
#            Keccak and sponge tests of tests/native/common, SMAUG-T's
#            product, NTRU+'s ring, HAETAE's and AIMer's arm64 twin tests
#            cross-built with GoogleTest's sources, run on both CPUs and with the portable switch
#            (without the test that starts child processes, which the
#            emulator cannot run).
#   s390x    zelm-kat cross-built (static), the random-source self-check
#            and the records of all 16 variants replayed under qemu on a
#            big-endian machine.
#   clang    clang++-14 with libc++ (the compiler and C++ library of Apple's
#            toolchain): every file of src/ with -Wall -Wextra -pedantic, and
#            the records replayed through a clang-built zelm-kat.
#   lto      the package installed with -flto -Wodr -Wlto-type-mismatch into
#            a temporary library; the testthat suite runs against it.
#
# Any compiler or linker warning fails its step, as does any record that
# differs.  The cross builds of zelm-kat use the small AES of the test
# support (no OpenSSL): zelm-rng-check runs it against the FIPS-197 example
# and the CTR_DRBG self-check value before the records.
#
# Build directory: build-platforms/ (one subdirectory per step; logs there).
# ZELM_JOBS (default 2) compiles at a time.  Needs: cmake, make, g++-mingw-w64-
# x86-64, g++-aarch64-linux-gnu, g++-s390x-linux-gnu, qemu-user, clang-14,
# libc++-14-dev, libc++abi-14-dev, googletest (its sources in
# /usr/src/googletest), R with testthat, and wine64 for the
# Windows runs (without it they are reported as not run; the rest still
# counts).
set -u -o pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=tools/lib/kat_replay.sh
. "$root/tools/lib/kat_replay.sh"

steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(mingw aarch64 s390x clang lto)
jobs=${ZELM_JOBS:-2}
out=$root/build-platforms
mkdir -p "$out"

passed=0
failed=0
failures=()
summary=()
note() { printf '== %s\n' "$*"; }

# Every C++ source of the package, relative to src/.
package_sources() { (cd src && find . -name '*.cpp' -type f | sed 's|^\./||' | LC_ALL=C sort); }

# Compiles each of the given files of src/ (relative paths) into OBJ_DIR with
# COMPILER and FLAGS, ZELM_JOBS at a time; the compiler's messages are
# collected in LOG.  Fails when a compile fails or anything was printed.
compile_sources() {  # obj_dir log compiler flags... -- files...
  local obj_dir=$1 log=$2 compiler=$3 f obj
  shift 3
  local flags=()
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  rm -rf "$obj_dir"
  mkdir -p "$obj_dir"
  for f in "$@"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    obj="$obj_dir/$(echo "${f%.cpp}" | tr / _).o"
    "$compiler" "${flags[@]}" -c "src/$f" -o "$obj" > "$obj.log" 2>&1 &
  done
  wait
  : > "$log"
  local missing=0
  for f in "$@"; do
    obj="$obj_dir/$(echo "${f%.cpp}" | tr / _).o"
    [ -f "$obj" ] || missing=1
    if [ -s "$obj.log" ]; then
      echo "--- src/$f" >> "$log"
      cat "$obj.log" >> "$log"
    fi
    rm -f "$obj.log"
  done
  if [ -s "$log" ] || [ $missing -ne 0 ]; then
    note "compiling failed or the compiler printed something:"
    head -n 60 "$log"
    return 1
  fi
}

# A zelm-kat and zelm-rng-check of the KAT-only CMake build (no OpenSSL, no
# GoogleTest) with the given compiler and extra configure options, built from
# clean so that every warning shows.  -O2, the level R builds packages with
# (-O3 makes the s390x compiler several times slower on the AIMer and SMAUG-T
# sources).
kat_build() {  # dir compiler cmake-options...
  local dir=$1 compiler=$2
  shift 2
  mkdir -p "$dir"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DZELM_KAT_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
      "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
      -DCMAKE_CXX_COMPILER="$compiler" "$@" > "$dir/configure.log" 2>&1 ||
      { cat "$dir/configure.log"; return 1; }
  fi
  cmake --build "$dir" --clean-first -j "$jobs" --target zelm-kat zelm-rng-check \
    > "$dir/build.log" 2>&1 ||
    { grep -E 'error|warning' "$dir/build.log" | head -n 40; tail -n 20 "$dir/build.log"; return 1; }
  if grep -E 'warning:' "$dir/build.log" > /dev/null; then
    note "the compiler warned:"
    grep -E -A3 'warning:' "$dir/build.log" | head -n 60
    return 1
  fi
}

# zelm-rng-check, then every record, through one runner (emulator or none).
replay_all() {  # label dir runner...
  local label=$1 dir=$2 check
  shift 2
  check=$("$@" "$dir/zelm-rng-check${exe:-}" 2>&1 | tr -d '\r')
  if [ "$check" != ok ]; then
    note "$label: random-source self-check failed: $check"
    return 1
  fi
  note "$label: random-source self-check ok (FIPS-197 AES-256, CTR_DRBG)"
  local lines rc
  lines=$(kat_replay "$label" "$dir/kat-out" "$@" "$dir/zelm-kat${exe:-}")
  rc=$?
  printf '%s\n' "$lines"
  matched=$(grep -c '^ok ' <<< "$lines")
  return $rc
}

# ---------------------------------------------------------------- mingw
# R's Windows build (etc/x64/Makeconf, share/make/winshlib.mk): C++17 as
# g++ -std=gnu++17 -I"$R_HOME/include" -DNDEBUG $PKG_CPPFLAGS -O2 -Wall
# -mfpmath=sse -msse2 -mstackrealign; the DLL as g++ -shared -static-libgcc
# -o zelm.dll tmp.def $OBJECTS $PKG_LIBS -L"$R_HOME/bin/x64" -lR, where
# tmp.def exports every global symbol of the objects.
mingw_cxx=x86_64-w64-mingw32-g++
mingw_prefix=x86_64-w64-mingw32-

# R's headers as a Windows build sees them: the host's, with the Windows
# Rconfig.h (no visibility attribute on PE targets, no alloca.h).
windows_r_headers() {  # dir
  local dir=$1 r_include
  r_include=$(R RHOME)/include
  [ -d "$r_include" ] || r_include=$(Rscript -e 'cat(R.home("include"))')
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -R "$r_include"/. "$dir"/
  sed -i -e '/HAVE_VISIBILITY_ATTRIBUTE/d' -e '/HAVE_ALLOCA_H/d' "$dir/Rconfig.h"
}

# The compile flags of src/Makevars.win beyond the include of src/ itself and
# $(CXX_VISIBILITY) (empty on Windows), one a line.
makevars_win_flags() {
  local flag
  # shellcheck disable=SC2046  # the values are lists of flags
  for flag in $(sed -n -e 's/^PKG_CPPFLAGS = //p' -e 's/^PKG_CXXFLAGS = //p' src/Makevars.win); do
    case $flag in
      -I. | '$(CXX_VISIBILITY)') ;;
      *) printf '%s\n' "$flag" ;;
    esac
  done
}

# Disassembles the given objects and fails on any aligned or non-temporal
# vector move with a ymm or zmm operand (with its object and function).
# Prints how many instructions on those registers it looked at, so that a
# scan of objects without vector code is not taken for a clean one.
scan_vector_moves() {  # log objects...
  local log=$1 o
  shift
  : > "$log"
  for o in "$@"; do
    "${mingw_prefix}objdump" -d -C --no-show-raw-insn "$o" > "$log.asm" 2> "$log.err" ||
      { note "mingw: objdump failed on $o:"; head -n 5 "$log.err"; return 1; }
    awk -v obj="${o##*/}" '
      /^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn); next }
      /%[yz]mm/ {
        wide++
        if ($0 ~ /\t(vmovdqa(32|64)?|vmovap[sd]|vmovnt(dqa?|p[sd])) /)
          print "ALIGNED " obj ": " fn ":" $0
      }
      END { print "WIDE " wide + 0 }' "$log.asm" >> "$log"
  done
  rm -f "$log.asm" "$log.err"
  local wide bad
  wide=$(awk '$1 == "WIDE" { n += $2 } END { print n + 0 }' "$log")
  bad=$(grep -c '^ALIGNED ' "$log")
  if [ "$bad" -ne 0 ]; then
    note "mingw: $bad aligned or non-temporal ymm/zmm moves in $# objects (they fault on"
    note "mingw: Windows' unaligned stack; the assembler flag of src/Makevars.win is missing?):"
    grep '^ALIGNED ' "$log" | sed 's/^ALIGNED /  /' | head -n 20
    return 1
  fi
  note "mingw: $# objects, $wide instructions on ymm/zmm registers, no aligned or non-temporal move among them"
}

step_mingw() {
  local dir=$out/mingw status=0
  mkdir -p "$dir"
  windows_r_headers "$dir/R-include" || return 1
  local pkg_libs
  pkg_libs=$(sed -n 's/^PKG_LIBS = //p' src/Makevars.win)
  # The package's own link line must refuse undefined symbols.
  if [[ " $pkg_libs " != *" -Wl,--no-undefined "* ]]; then
    note "mingw: PKG_LIBS in src/Makevars.win lacks -Wl,--no-undefined"
    return 1
  fi
  local win_flags
  mapfile -t win_flags < <(makevars_win_flags)
  note "mingw: flags of src/Makevars.win: ${win_flags[*]:-(none)}"
  local flags=(-std=gnu++17 -I"$dir/R-include" -DNDEBUG -Isrc -O2 -Wall -mfpmath=sse -msse2
               -mstackrealign "${win_flags[@]}" -Wextra -pedantic)
  local sources
  mapfile -t sources < <(package_sources)
  note "mingw: compiling ${#sources[@]} files of src/ with R's Windows flags"
  rm -rf "$dir/obj"
  compile_sources "$dir/obj" "$dir/compile.log" "$mingw_cxx" "${flags[@]}" -- "${sources[@]}" ||
    return 1
  builds=1

  # R's import library: a stub R.dll exporting exactly the R functions and
  # variables the objects take from R (those libR exports on this machine).
  local r_lib
  r_lib=$(R RHOME)/lib/libR.so
  if [ ! -f "$r_lib" ]; then
    note "mingw: $r_lib not found (R built without its shared library): no R import stub"
    return 1
  fi
  # R's headers declare its variables dllimport on Windows (R_NilValue is
  # reached through __imp_R_NilValue): those are DATA exports of R.dll.
  "${mingw_prefix}nm" -u "$dir"/obj/*.o | awk '{print $NF}' | sort -u > "$dir/undefined.txt"
  nm -D --defined-only "$r_lib" | awk '{print $NF}' | sort -u > "$dir/libR.txt"
  sed -n 's/^__imp_//p' "$dir/undefined.txt" | sort -u > "$dir/undefined-data.txt"
  { echo "LIBRARY R.dll"; echo "EXPORTS"
    comm -12 "$dir/undefined.txt" "$dir/libR.txt"
    comm -12 "$dir/undefined-data.txt" "$dir/libR.txt" | sed 's/$/ DATA/'
  } > "$dir/R.def"
  "${mingw_prefix}dlltool" -d "$dir/R.def" -l "$dir/libR.dll.a" || return 1
  note "mingw: R import stub for $(($(wc -l < "$dir/R.def") - 2)) R symbols"

  # winshlib.mk: EXPORTS and every global data or text symbol of the objects.
  { echo EXPORTS
    "${mingw_prefix}nm" "$dir"/obj/*.o | sed -n 's/^.* [BCDRT] / /p' |
      sed -e '/[.]refptr[.]/d' -e '/[.]weak[.]/d' | sed 's/[^ ][^ ]*/"&"/g'
  } > "$dir/tmp.def"
  # Rtools ships only static C++ runtimes, so R's DLLs carry libstdc++
  # inside; Debian's MinGW would import libstdc++-6.dll unless told.
  # shellcheck disable=SC2086  # PKG_LIBS is a list of flags
  "$mingw_cxx" -shared -static-libgcc -static-libstdc++ -o "$dir/zelm.dll" "$dir/tmp.def" "$dir"/obj/*.o \
    $pkg_libs -L"$dir" -lR.dll > "$dir/link.log" 2>&1
  local rc=$?
  if [ $rc -ne 0 ] || [ -s "$dir/link.log" ]; then
    note "mingw: linking zelm.dll failed or warned:"
    head -n 40 "$dir/link.log"
    return 1
  fi
  local dll_info
  dll_info=$("${mingw_prefix}objdump" -p "$dir/zelm.dll")
  if ! grep -Eq '\] R_init_zelm$' <<< "$dll_info"; then
    note "mingw: zelm.dll does not export R_init_zelm"
    return 1
  fi
  note "mingw: zelm.dll linked with -Wl,--no-undefined; it imports from: $(
    sed -n 's/^\tDLL Name: //p' <<< "$dll_info" | tr '\n' ' ')"
  warnings=0

  # The Windows zelm-kat (with R's code-generation flags on Windows and those
  # of src/Makevars.win, configured afresh so that they are current) and the
  # OS random-source check.
  rm -f "$dir/kat/CMakeCache.txt"
  kat_build "$dir/kat" "$mingw_cxx" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    "-DCMAKE_CXX_FLAGS=-mfpmath=sse -msse2 -mstackrealign ${win_flags[*]}" \
    -DCMAKE_EXE_LINKER_FLAGS=-static || return 1
  local kat_objects
  mapfile -t kat_objects < <(find "$dir/kat" -name '*.obj' -type f | LC_ALL=C sort)
  scan_vector_moves "$dir/vector-moves.log" "$dir"/obj/*.o "${kat_objects[@]}" || return 1
  "$mingw_cxx" -std=c++17 -O2 -Wall -Wextra -pedantic -Isrc -static \
    -o "$dir/os-random-check.exe" tests/platforms/os_random_check.cpp src/common/random_os.cpp \
    $pkg_libs > "$dir/os-random-check.log" 2>&1
  if [ $? -ne 0 ] || [ -s "$dir/os-random-check.log" ]; then
    head -n 40 "$dir/os-random-check.log"
    return 1
  fi
  builds=3

  local wine
  wine=$(command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; })
  if [ -z "$wine" ]; then
    note "mingw: wine is not installed: the Windows programs were built but NOT run"
    wine_note="not run (no wine)"
    return 0
  fi
  export WINEPREFIX="$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Does wine run Windows programs here at all?  A program of its own, so
  # that a failure of ours is never mistaken for a missing emulator.
  printf '#include <cstdio>\nint main() { std::puts("wine runs"); }\n' > "$dir/probe.cpp"
  "$mingw_cxx" -static -o "$dir/probe.exe" "$dir/probe.cpp" || return 1
  if [ "$("$wine" "$dir/probe.exe" 2> "$dir/probe.err" | tr -d '\r')" != "wine runs" ]; then
    note "mingw: wine cannot run Windows programs on this machine (see $dir/probe.err):"
    note "mingw: the Windows programs were built but NOT run; the rest of the step counts"
    wine_note="not run (wine does not start)"
    return 0
  fi
  local rng
  rng=$("$wine" "$dir/os-random-check.exe" 2>> "$dir/wine.err" | tr -d '\r')
  if [ "$rng" != ok ]; then
    note "mingw: the OS random source (BCryptGenRandom) failed under wine: $rng"
    status=1
  else
    note "mingw: BCryptGenRandom through src/common/random_os.cpp answers under wine"
  fi
  # Every path the dispatch can take on this CPU, the forcing switches passed
  # through wine's environment.  The decisions printed for each show that
  # the switches arrived and that the vector code was compiled in.
  local path total=0 decisions
  for path in default avx2 portable; do
    local env_set=()
    case $path in
      avx2) env_set=(ZELM_FORCE_AVX2=1) ;;
      portable) env_set=(ZELM_FORCE_PORTABLE=1) ;;
    esac
    decisions=$(env "${env_set[@]}" "$wine" "$dir/kat/zelm-kat.exe" --dispatch 2>> "$dir/wine.err" |
      tr -d '\r' | tr '\n' ' ')
    note "mingw: $path path under wine: $decisions"
    if [[ " ${win_flags[*]} " == *" -DZELM_WIN_UNALIGNED_VECTOR_MOVES=1 "* &&
          "$decisions" != *"vector=1"* ]]; then
      note "mingw: src/Makevars.win enables the vector code, but zelm-kat.exe was built without it"
      status=1
    fi
    case $path in
      avx2) [[ "$decisions" == *"avx512vl=0 avx512ifma=0 pclmul="[01]" gfni=0"* ]] ||
              { note "mingw: ZELM_FORCE_AVX2 did not reach zelm-kat.exe"; status=1; } ;;
      portable) [[ "$decisions" == *"used: bmi2=0 avx2=0 avx512vl=0 avx512ifma=0 pclmul=0 gfni=0"* ]] ||
              { note "mingw: ZELM_FORCE_PORTABLE did not reach zelm-kat.exe"; status=1; } ;;
    esac
    exe=.exe replay_all "windows-$path" "$dir/kat" env "${env_set[@]}" "$wine" || status=1
    total=$((total + matched))
  done
  matched=$total
  wine_note="run under wine (default, AVX2, portable)"
  "${wine%/*}/wineserver" -k 2> /dev/null || wineserver -k 2> /dev/null || true
  return $status
}

# ---------------------------------------------------------------- cross
cross_step() {  # arch triplet qemu
  local arch=$1 triplet=$2 qemu=$3 dir=$out/$1
  kat_build "$dir" "$triplet-g++" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$arch" \
    -DCMAKE_EXE_LINKER_FLAGS=-static || return 1
  builds=1
  warnings=0
  replay_all "$arch" "$dir" "$qemu"
}
step_s390x() { cross_step s390x s390x-linux-gnu qemu-s390x; }

# ---------------------------------------------------------------- aarch64
# The tests of tests/native that compare the arm64 twins with the portable
# code, for aarch64: the Keccak and sponge tests of tests/native/common,
# SMAUG-T's product tests, NTRU+'s ring tests and the tests of HAETAE's and
# AIMer's NEON twins, built with GoogleTest's Debian sources and linked
# statically against the library of the GCC zelm-kat build (its path
# switches on).
arm64_native_tests() {  # dir kat-build-dir
  local dir=$1 lib=$2 gtest=/usr/src/googletest/googletest f obj objs=()
  local cxx=aarch64-linux-gnu-g++
  local flags=(-std=c++17 -O1 -Wall -Wextra -pedantic -Isrc -Itests/native
               -Itests/native/smaug -Itests/native/ntruplus -I"$gtest/include" -I"$gtest")
  rm -rf "$dir"
  mkdir -p "$dir"
  local sources=("$gtest/src/gtest-all.cc" "$gtest/src/gtest_main.cc"
                 tests/native/common/test_keccak_paths.cpp tests/native/common/test_fips202.cpp
                 tests/native/common/test_sponge_x4.cpp tests/native/smaug/test_smaug_arith.cpp
                 tests/native/ntruplus/test_ring.cpp tests/native/ntruplus/test_encode.cpp
                 tests/native/smaug/test_smaug_sample.cpp
                 tests/native/haetae/test_haetae_arm64.cpp
                 tests/native/aimer/test_field_arm64.cpp
                 tests/native/common/test_cpu_dispatch.cpp)
  for f in "${sources[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    obj="$dir/$(basename "${f%.*}").o"
    objs+=("$obj")
    "$cxx" "${flags[@]}" -c "$f" -o "$obj" > "$obj.log" 2>&1 &
  done
  wait
  local bad=0
  for obj in "${objs[@]}"; do
    [ -f "$obj" ] || bad=1
    if [ -s "$obj.log" ]; then
      case $obj in
        */gtest-all.o | */gtest_main.o) ;;  # GoogleTest's own code: not ours to warn about
        *) bad=1; cat "$obj.log" ;;
      esac
    fi
  done
  [ $bad -eq 0 ] || { note "aarch64: compiling the native tests failed or warned"; return 1; }
  "$cxx" -static -pthread -o "$dir/test_arm64" "${objs[@]}" "$lib/libzelm_native.a" \
    "$lib/libzelm_testsupport.a" "$lib/libzelm_aimer_heap.a" > "$dir/link.log" 2>&1 ||
    { cat "$dir/link.log"; return 1; }
}

step_aarch64() {
  local dir=$out/aarch64 status=0 compiler cpu decisions total=0 want
  local cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
               -DCMAKE_EXE_LINKER_FLAGS=-static)
  note "aarch64: building with aarch64-linux-gnu-g++ and clang++-14"
  kat_build "$dir/gcc" aarch64-linux-gnu-g++ "${cross[@]}" || return 1
  kat_build "$dir/clang" clang++-14 "${cross[@]}" -DCMAKE_CXX_COMPILER_TARGET=aarch64-linux-gnu ||
    return 1
  arm64_native_tests "$dir/tests" "$dir/gcc" || return 1
  builds=3
  warnings=0
  # Every record on a CPU with SHA3 and PMULL and on one with neither SHA3
  # nor (in qemu's model) anything past Armv8.0 with crypto.
  for compiler in gcc clang; do
    for cpu in max cortex-a57; do
      decisions=$(qemu-aarch64 -cpu "$cpu" "$dir/$compiler/zelm-kat" --dispatch | tr '\n' ' ')
      note "aarch64 $compiler -cpu $cpu: $decisions"
      case $cpu in
        max) want="used: neon=1 sha3=1 pmull=1" ;;
        *) want="used: neon=1 sha3=0 pmull=1" ;;
      esac
      if [[ "$decisions" != *"$want"* ]]; then
        note "aarch64: $compiler build on -cpu $cpu: expected \"$want\""
        status=1
      fi
      replay_all "aarch64-$compiler-$cpu" "$dir/$compiler" qemu-aarch64 -cpu "$cpu" || status=1
      total=$((total + matched))
    done
  done
  matched=$total
  # The Keccak paths against the plain permutation, SMAUG-T's products,
  # NTRU+'s transforms, HAETAE's and AIMer's twins against their models, on both CPUs and with the
  # portable code forced.
  local run log
  for run in max cortex-a57 max-portable; do
    log=$dir/tests/$run.log
    if [ "$run" = max-portable ]; then
      env ZELM_FORCE_PORTABLE=1 qemu-aarch64 -cpu max "$dir/tests/test_arm64" \
        --gtest_filter=-KeccakPaths.PathSwitches > "$log" 2>&1
    else
      qemu-aarch64 -cpu "$run" "$dir/tests/test_arm64" \
        --gtest_filter=-KeccakPaths.PathSwitches > "$log" 2>&1
    fi
    if [ $? -eq 0 ]; then
      note "aarch64: native tests on $run: $(grep -E '^\[  PASSED  \]' "$log")"
    else
      note "aarch64: native tests on $run FAILED:"
      grep -E 'FAILED|Failure|error' "$log" | head -n 20
      status=1
    fi
  done
  return $status
}

# ---------------------------------------------------------------- clang
step_clang() {
  local dir=$out/clang cxx=${ZELM_CLANGXX:-clang++-14}
  local flags=(-std=c++17 -stdlib=libc++ -O2 -Wall -Wextra -pedantic)
  kat_build "$dir/kat" "$cxx" "-DCMAKE_CXX_FLAGS=${flags[*]}" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON || return 1
  # The files of src/ that zelm-kat leaves out (the R binding, the OS random
  # source), compiled the same way with R's headers.
  local r_include rest=() f
  r_include=$(R RHOME)/include
  [ -d "$r_include" ] || r_include=$(Rscript -e 'cat(R.home("include"))')
  while read -r f; do
    grep -q "\"file\": \"$root/src/$f\"" "$dir/kat/compile_commands.json" || rest+=("$f")
  done < <(package_sources)
  note "clang: src/ in zelm-kat, and ${rest[*]} on their own"
  compile_sources "$dir/obj" "$dir/compile.log" "$cxx" "${flags[@]}" -fPIC -I"$r_include" -Isrc \
    -- "${rest[@]}" || return 1
  builds=2
  warnings=0
  replay_all clang "$dir/kat"
}

# ---------------------------------------------------------------- lto
step_lto() {
  local dir=$out/lto
  rm -rf "$dir"
  mkdir -p "$dir/pkg/zelm" "$dir/lib"
  tar --exclude='./build*' --exclude=./.git --exclude='*.o' --exclude='*.so' \
    --exclude='*.Rcheck' -cf - . | tar -xf - -C "$dir/pkg/zelm"
  local lto="-flto=$jobs -Wodr -Wlto-type-mismatch"
  printf 'CXX17FLAGS += %s -Wall -Wextra -pedantic\nLDFLAGS += -O2 %s\n' "$lto" "$lto" > "$dir/Makevars.user"
  note "lto: R CMD INSTALL with $lto"
  R_MAKEVARS_USER="$dir/Makevars.user" MAKEFLAGS="-j$jobs" \
    R CMD INSTALL --no-test-load --library="$dir/lib" "$dir/pkg/zelm" > "$dir/install.log" 2>&1 ||
    { tail -n 40 "$dir/install.log"; return 1; }
  builds=1
  if ! grep -q -- '-flto' "$dir/install.log"; then
    note "lto: the install log shows no -flto"
    return 1
  fi
  if grep -E 'warning:|note:|error:|lto-wrapper' "$dir/install.log" > /dev/null; then
    note "lto: diagnostics while installing:"
    grep -E -A3 'warning:|note:|error:|lto-wrapper' "$dir/install.log" | head -n 60
    return 1
  fi
  warnings=0
  local so=$dir/lib/zelm/libs/zelm.so exported
  exported=$(nm -D --defined-only "$so" | awk 'NF == 3 { print $3 }' | sort | tr '\n' ' ')
  if [ "$exported" != "R_init_zelm " ]; then
    note "lto: zelm.so exports more than R_init_zelm: $exported"
    return 1
  fi
  note "lto: installed without diagnostics; zelm.so exports only R_init_zelm; testthat:"
  R_LIBS="$dir/lib" Rscript -e "testthat::test_dir('tests/testthat', package = 'zelm',
      load_package = 'installed', stop_on_failure = TRUE, reporter = 'summary')" \
    > "$dir/testthat.log" 2>&1
  local rc=$?
  tail -n 8 "$dir/testthat.log"
  return $rc
}

for s in "${steps[@]}"; do
  case "$s" in
    mingw|aarch64|s390x|clang|lto)
      note "step $s"
      start=$(date +%s)
      builds=0 warnings=? matched=- wine_note=""
      "step_$s"
      rc=$?
      took=$(( $(date +%s) - start ))
      note "$s took $took s"
      if [ $rc -eq 0 ]; then passed=$((passed + 1)); res=ok
      else failed=$((failed + 1)); failures+=("$s"); res=FAILED; fi
      [ "$s" = lto ] && matched="testthat"
      summary+=("$(printf '%-8s %-7s %6s %8s %9s %6ss  %s' "$s" "$res" "$builds" "$warnings" \
        "$matched" "$took" "$wine_note")")
      note "$s: $res" ;;
    *) echo "unknown step: $s" >&2; exit 2 ;;
  esac
done
printf '\n%-8s %-7s %6s %8s %9s %7s\n' step result builds warnings "records" time
printf '%s\n' "${summary[@]}"
[ "$failed" -ne 0 ] && note "failed steps: ${failures[*]}"
echo "platforms: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
