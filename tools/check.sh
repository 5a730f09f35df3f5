#!/usr/bin/env bash
# zelm's one test command: native build and unit tests, known-answer
# comparison, R CMD build and R CMD check --as-cran of the tarball with the
# testthat suite, the platform checks (Windows, aarch64, s390x, clang, LTO),
# then the hardening checks (constant time, sanitizers, fuzzing, threads, R
# under valgrind).  Run from anywhere: bash tools/check.sh
# (ZELM_CHECK_HARDENING=0 leaves the hardening checks out,
# ZELM_CHECK_PLATFORMS=0 the platform checks).
#
# As root on a Debian-like machine it installs what is missing first;
# otherwise it names the missing packages and stops.  Every step runs even
# when an earlier one failed (unless it depends on it); the exit status is
# non-zero when any step failed.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build_dir="$root/build-check"
jobs=${ZELM_CHECK_JOBS:-2}
started=$(date +%s)

say() { printf '\n==> %s\n' "$*"; }
# shellcheck source=tools/lib/kat_replay.sh
. "$root/tools/lib/kat_replay.sh"

declare -a step_names=() step_results=()
record() {  # record NAME ok|FAILED|skipped
  step_names+=("$1")
  step_results+=("$2")
}

# ---------------------------------------------------------------- tools
say "checking for the tools the checks need"
debian_packages=(cmake g++ make pkg-config libgtest-dev libssl-dev libsodium-dev tidy pandoc qpdf)
# The hardening checks: clang with its sanitizer and libFuzzer runtimes, and
# valgrind (its memcheck.h also serves the constant-time build).
hardening=${ZELM_CHECK_HARDENING:-1}
[ "$hardening" = 1 ] && debian_packages+=(clang-14 libclang-rt-14-dev valgrind)
# The platform checks: MinGW-w64, the aarch64 and s390x cross compilers with
# qemu user-mode emulation, clang with libc++.  wine64 (to run the Windows
# programs) is installed when it can be, below, but is not required.
platforms=${ZELM_CHECK_PLATFORMS:-1}
[ "$platforms" = 1 ] && debian_packages+=(g++-mingw-w64-x86-64 g++-aarch64-linux-gnu
  g++-s390x-linux-gnu qemu-user clang-14 libc++-14-dev libc++abi-14-dev)
missing_debs=()
if command -v dpkg-query > /dev/null 2>&1; then
  for pkg in "${debian_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2> /dev/null | grep -q "install ok installed"; then
      missing_debs+=("$pkg")
    fi
  done
  if ! command -v R > /dev/null 2>&1 || ! command -v Rscript > /dev/null 2>&1 ||
     ! dpkg-query -W -f='${Status}' r-base-dev 2> /dev/null | grep -q "install ok installed"; then
    missing_debs+=(r-base-dev)
  fi
else
  for cmd in cmake g++ make pkg-config tidy pandoc R Rscript; do
    command -v "$cmd" > /dev/null 2>&1 || missing_debs+=("$cmd")
  done
fi

if [ ${#missing_debs[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null 2>&1; then
    echo "installing: ${missing_debs[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q || { echo "check: apt-get update failed" >&2; exit 1; }
    apt-get install -y -q --no-install-recommends "${missing_debs[@]}" ||
      { echo "check: could not install ${missing_debs[*]}" >&2; exit 1; }
  else
    echo "check: missing packages: ${missing_debs[*]}" >&2
    echo "check: install them (e.g. sudo apt-get install ${missing_debs[*]}) or run as root" >&2
    exit 1
  fi
fi

if [ "$platforms" = 1 ] && [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null 2>&1 &&
   ! dpkg-query -W -f='${Status}' wine64 2> /dev/null | grep -q "install ok installed"; then
  echo "installing wine64 (optional: without it the Windows programs are built, not run)"
  { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends wine64; } ||
    echo "check: wine64 could not be installed; the platform step will say so"
fi

# The R packages the checks use: testthat for the suite, knitr and rmarkdown
# to build the vignette, openssl for encryption (its tests and the large-box
# step), sodium for password-protected key files, future and future.apply
# for the parallel batches of the suite and the vignette.
r_packages=(testthat knitr rmarkdown openssl sodium future future.apply)
missing_r=()
for pkg in "${r_packages[@]}"; do
  if ! Rscript -e "quit(status = !requireNamespace(\"$pkg\", quietly = TRUE))" > /dev/null 2>&1; then
    missing_r+=("$pkg")
  fi
done
if [ ${#missing_r[@]} -gt 0 ]; then
  r_vector=$(printf '"%s", ' "${missing_r[@]}")
  r_vector="c(${r_vector%, })"
  if [ "$(id -u)" = 0 ]; then
    echo "installing the R packages ${missing_r[*]} from CRAN"
    Rscript -e "install.packages($r_vector, repos = \"https://cloud.r-project.org\")" &&
      Rscript -e "quit(status = !all(vapply($r_vector, requireNamespace, logical(1), quietly = TRUE)))" ||
      { echo "check: could not install the R packages ${missing_r[*]}" >&2; exit 1; }
  else
    echo "check: missing R packages: ${missing_r[*]} (install.packages($r_vector))" >&2
    exit 1
  fi
fi
echo "all tools present"

# ---------------------------------------------------------------- Makevars
say "src/Makevars lists every source"
if bash tools/update-makevars.sh --check; then
  record "Makevars up to date" ok
else
  record "Makevars up to date" FAILED
fi

# ---------------------------------------------------------------- native
say "native build (cmake, Release)"
native_built=no
if cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release &&
   cmake --build "$build_dir" -j "$jobs"; then
  native_built=yes
  record "native build" ok
else
  record "native build" FAILED
fi

if [ $native_built = yes ]; then
  say "native unit tests (ctest)"
  if (cd "$build_dir" && ctest --output-on-failure -j "$jobs" --timeout 1200); then
    record "ctest" ok
  else
    record "ctest" FAILED
  fi
else
  record "ctest" skipped
fi

# ---------------------------------------------------------------- KAT
# Every code path must give the same bytes: the records are compared once
# with the paths this CPU selects, once with the portable code forced
# (ZELM_FORCE_PORTABLE) and once with the 4-way Keccak held on AVX2
# (ZELM_FORCE_AVX2), and the unit tests run again on the portable code.
say "known-answer records (tests/kat), on every code path"
if [ $native_built = yes ] && [ -x "$build_dir/zelm-kat" ]; then
  kat_failed=0
  kat_dir="$build_dir/kat-out"
  kat_replay default "$kat_dir/default" "$build_dir/zelm-kat" || kat_failed=1
  for path in ZELM_FORCE_PORTABLE ZELM_FORCE_AVX2; do
    kat_replay "$path" "$kat_dir/$path" env "$path=1" "$build_dir/zelm-kat" || kat_failed=1
  done
  if [ $kat_failed = 0 ]; then record "known answers" ok; else record "known answers" FAILED; fi

  say "native unit tests on the portable code (ctest, ZELM_FORCE_PORTABLE=1)"
  if (cd "$build_dir" && ZELM_FORCE_PORTABLE=1 ctest --output-on-failure -j "$jobs" --timeout 1200 > "$build_dir/ctest-portable.log" 2>&1); then
    tail -n 3 "$build_dir/ctest-portable.log"
    record "ctest (portable)" ok
  else
    tail -n 60 "$build_dir/ctest-portable.log"
    record "ctest (portable)" FAILED
  fi
else
  echo "zelm-kat was not built"
  record "known answers" skipped
fi

# ---------------------------------------------------------------- R package
say "R CMD build"
r_dir="$build_dir/r"
rm -rf "$r_dir"
mkdir -p "$r_dir"
tarball=""
if (cd "$r_dir" && R CMD build "$root"); then
  tarball=$(ls "$r_dir"/zelm_*.tar.gz 2> /dev/null | head -n 1)
fi
if [ -n "$tarball" ]; then
  record "R CMD build" ok
else
  record "R CMD build" FAILED
fi

if [ -n "$tarball" ]; then
  say "R CMD check --as-cran --no-manual $(basename "$tarball")"
  # The compiler flags R uses for CRAN submissions, so that a warning
  # anywhere in the compiled code shows up in the install log.  The
  # installed library has its debugging information stripped, as binary
  # packages do: with R's default -g it alone would take the installed size
  # past the 5 MB that check notes.  The symbol table stays, for check's
  # look at the registration calls.
  makevars_user="$r_dir/Makevars.user"
  printf 'CXXFLAGS += -Wall -pedantic\nCXX17FLAGS += -Wall -pedantic\n' > "$makevars_user"
  (cd "$r_dir" &&
    R_MAKEVARS_USER="$makevars_user" \
    MAKEFLAGS="-j$jobs" \
    _R_CHECK_CRAN_INCOMING_REMOTE_=false \
    _R_CHECK_SYSTEM_CLOCK_=false \
    R_STRIP_SHARED_LIB="strip --strip-debug" \
    R CMD check --as-cran --no-manual --install-args=--strip "$tarball")
  log="$r_dir/zelm.Rcheck/00check.log"
  install_log="$r_dir/zelm.Rcheck/00install.out"
  r_ok=yes
  if [ ! -f "$log" ]; then
    echo "check: no 00check.log was written"
    r_ok=no
  else
    status_line=$(grep '^Status:' "$log" | tail -n 1)
    echo "R CMD check: ${status_line:-no status line}"
    if [ -z "$status_line" ] || echo "$status_line" | grep -Eq 'ERROR|WARNING'; then
      r_ok=no
      grep -E '\.\.\. *(ERROR|WARNING)' "$log" | sed 's/^/  /'
      if grep -q 'can be installed \.\.\. ERROR' "$log" && [ -f "$install_log" ]; then
        echo "end of the installation log:"
        tail -n 30 "$install_log" | sed 's/^/  /'
      fi
    fi
    if grep -q 'NOTE' <<< "$status_line"; then
      echo "notes:"
      grep -E '\.\.\. *NOTE' "$log" | sed 's/^/  /'
    fi
  fi
  if [ -f "$install_log" ] && grep -E 'warning:' "$install_log" > /dev/null; then
    echo "check: the compiler warned while installing:"
    grep -E 'warning:' "$install_log" | head -n 40 | sed 's/^/  /'
    r_ok=no
  fi
  for out in "$r_dir"/zelm.Rcheck/tests/*.Rout.fail; do
    [ -f "$out" ] || continue
    echo "check: failing test output ($out), last lines:"
    tail -n 40 "$out" | sed 's/^/  /'
  done
  # The shared library exports R_init_zelm and nothing else.
  so="$r_dir/zelm.Rcheck/zelm/libs/zelm.so"
  if [ -f "$so" ] && command -v nm > /dev/null 2>&1; then
    exported=$(nm -D --defined-only "$so" | awk 'NF == 3 { print $3 }' | sort | tr '\n' ' ')
    if [ "$exported" != "R_init_zelm " ]; then
      echo "check: zelm.so exports more than R_init_zelm: $exported"
      r_ok=no
    else
      echo "zelm.so exports only R_init_zelm"
    fi
  fi
  if [ $r_ok = yes ]; then record "R CMD check" ok; else record "R CMD check" FAILED; fi
else
  record "R CMD check" skipped
fi

# ---------------------------------------------------------------- large box
# A several-hundred-megabyte encryption round trip, with the package R CMD
# check installed, and its peak memory against a small multiple of the data.
if [ -f "$r_dir/zelm.Rcheck/zelm/DESCRIPTION" ]; then
  say "large box (tools/large-box.R)"
  if R_LIBS="$r_dir/zelm.Rcheck${R_LIBS:+:$R_LIBS}" Rscript tools/large-box.R; then
    record "large box" ok
  else
    record "large box" FAILED
  fi
  # A 1 GiB file through zelm_encrypt_file() and zelm_decrypt_file(), with
  # the whole R process under 300 MB (about a minute; needs 3 GiB of room
  # in the temporary folder).
  say "large file (tools/large-file.R)"
  if ZELM_LARGE_FILE=1 R_LIBS="$r_dir/zelm.Rcheck${R_LIBS:+:$R_LIBS}" \
      Rscript tools/large-file.R; then
    record "large file" ok
  else
    record "large file" FAILED
  fi
else
  record "large box" skipped
  record "large file" skipped
fi

# ---------------------------------------------------------------- platforms
# Windows (MinGW-w64, under wine when it runs), aarch64 and big-endian s390x
# under qemu, clang with libc++, and a link-time-optimised package build
# (tools/platforms.sh).  ZELM_CHECK_PLATFORMS=0 leaves them out.
if [ "$platforms" = 1 ]; then
  for platform in mingw aarch64 s390x clang lto; do
    say "platform check: $platform (tools/platforms.sh $platform)"
    if ZELM_JOBS="$jobs" bash tools/platforms.sh "$platform"; then
      record "platform $platform" ok
    else
      record "platform $platform" FAILED
    fi
  done
else
  record "platforms" "off (ZELM_CHECK_PLATFORMS=0)"
fi

# ---------------------------------------------------------------- hardening
# Constant-time check under memcheck, the native suite under ASan+UBSan,
# every fuzz target briefly, the threads test under TSan, and the testthat
# suite under valgrind (tests/hardening/README.md).  The buffer, fault and
# threads tests already ran in ctest and the exported symbols in R CMD
# check.  ZELM_CHECK_HARDENING=0 leaves this out (a quicker local run).
if [ "$hardening" = 1 ]; then
  say "hardening checks (tools/hardening.sh quick)"
  if ZELM_JOBS="$jobs" bash tools/hardening.sh quick ct msan asan fuzz tsan rvalgrind; then
    record "hardening" ok
  else
    record "hardening" FAILED
  fi
else
  record "hardening" "off (ZELM_CHECK_HARDENING=0)"
fi

# ---------------------------------------------------------------- summary
say "summary ($(( $(date +%s) - started )) s)"
failed=0
for i in "${!step_names[@]}"; do
  printf '  %-22s %s\n' "${step_names[$i]}" "${step_results[$i]}"
  case "${step_results[$i]}" in ok|off*) ;; *) failed=1 ;; esac
done
if [ $failed -ne 0 ]; then
  echo "check: FAILED"
  exit 1
fi
echo "check: all steps passed"
