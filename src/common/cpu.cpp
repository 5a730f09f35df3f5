/*
 * Reports which instruction-set paths this build and CPU can use, and folds those answers with the
 * test switches into one word of bits. Each zelm_cpu_has_* query returns false when its path is
 * not compiled in. Otherwise it asks the CPU through compiler builtins on x86, through the
 * auxiliary vector on Linux arm64, or through sysctl on Apple arm64. zelm_path_bits_init calls the
 * queries, masks the results with the forcing switches and stores the word for zelm_use_path in
 * cpu.h.
 */
#include "cpu.h"

#include <cstdlib>

#if ZELM_ARM64 && defined(__linux__)
#include <sys/auxv.h>
#elif ZELM_ARM64 && defined(__APPLE__)
#include <sys/sysctl.h>
#endif

namespace {

// A switch is on when its variable is set to anything but "" or "0".  Read
// once: the answer must not change between the calls of one operation.
#ifdef ZELM_PATH_SWITCHES
bool switch_set(const char *name) {
  // getenv gives null when the variable is unset. Only a lone "0" counts as off, so "00" or
  // "false" turn the switch on.
  const char *v = std::getenv(name);
  return v != nullptr && v[0] != '\0' && !(v[0] == '0' && v[1] == '\0');
}
#endif

#if ZELM_ARM64 && defined(__linux__)
// The kernel's feature bits for AT_HWCAP (asm/hwcap.h); older C libraries
// lack the names.
#ifndef HWCAP_PMULL
#define HWCAP_PMULL (1UL << 4)
#endif
#ifndef HWCAP_SHA3
#define HWCAP_SHA3 (1UL << 17)
#endif
bool hwcap_has(unsigned long bit) { return (getauxval(AT_HWCAP) & bit) != 0; }
#elif ZELM_ARM64 && defined(__APPLE__)
// A hw.optional entry is 1 when the feature is there; a name the running
// system does not know counts as absent.
bool sysctl_says_yes(const char *name) {
  int value = 0;
  size_t size = sizeof value;
  // size is both input and output, so it must start at sizeof value; an entry of another size is
  // rejected.
  return sysctlbyname(name, &value, &size, nullptr, 0) == 0 && size == sizeof value &&
         value != 0;
}
#endif

}  // namespace

bool zelm_cpu_has_bmi2() {
#if ZELM_X86
  // BMI2 is reported only together with BMI1, because ZELM_TARGET_BMI2 compiles for both.
  return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

bool zelm_cpu_has_avx2() {
#if ZELM_X86_VECTOR
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool zelm_cpu_has_avx512vl() {
#if ZELM_X86_VECTOR
  // All three are required because ZELM_TARGET_AVX512VL compiles for avx512f, avx512vl and
  // avx512bw.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}

bool zelm_cpu_has_avx512ifma() {
#if ZELM_X86_VECTOR
  return zelm_cpu_has_avx512vl() && __builtin_cpu_supports("avx512ifma");
#else
  return false;
#endif
}

bool zelm_cpu_has_pclmul() {
#if ZELM_X86_64
  return __builtin_cpu_supports("pclmul");
#else
  return false;
#endif
}

bool zelm_cpu_has_gfni() {
#if ZELM_X86_VECTOR && ZELM_X86_64
  return __builtin_cpu_supports("gfni") && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool zelm_cpu_has_sha3() {
#if ZELM_ARM64_SHA3 && defined(__linux__)
  return hwcap_has(HWCAP_SHA3);
#elif ZELM_ARM64_SHA3 && defined(__APPLE__)
  // Either entry name reporting the feature is enough.
  return sysctl_says_yes("hw.optional.arm.FEAT_SHA3") ||
         sysctl_says_yes("hw.optional.armv8_2_sha3");
#else
  return false;
#endif
}

bool zelm_cpu_has_pmull() {
#if ZELM_ARM64 && defined(__linux__)
  return hwcap_has(HWCAP_PMULL);
#elif ZELM_ARM64 && defined(__APPLE__)
  return sysctl_says_yes("hw.optional.arm.FEAT_PMULL");
#else
  return false;
#endif
}

bool zelm_force_portable() {
#ifdef ZELM_PATH_SWITCHES
  // A function-local static is initialized once, with thread-safe initialization, so a later
  // change to the environment does not change the answer.
  static const bool forced = switch_set("ZELM_FORCE_PORTABLE");
  return forced;
#else
  return false;
#endif
}

bool zelm_force_avx2() {
#ifdef ZELM_PATH_SWITCHES
  static const bool forced = switch_set("ZELM_FORCE_AVX2");
  return forced;
#else
  return false;
#endif
}

std::atomic<unsigned> zelm_path_bits{0};

unsigned zelm_path_bits_init() {
  const bool portable = zelm_force_portable();
  const bool avx2_only = zelm_force_avx2();
  // Starting from zelm_path_known keeps the word non-zero even on a CPU with no features, so
  // zelm_use_path stops recomputing it after the first call.
  unsigned bits = zelm_path_known;
  const auto set = [&bits](unsigned bit, bool on) {
    if (on) bits |= bit;
  };
  set(zelm_path_bmi2, zelm_cpu_has_bmi2() && !portable);
  set(zelm_path_avx2, zelm_cpu_has_avx2() && !portable);
  set(zelm_path_avx512vl, zelm_cpu_has_avx512vl() && !portable && !avx2_only);
  set(zelm_path_avx512ifma, zelm_cpu_has_avx512ifma() && (bits & zelm_path_avx512vl) != 0);
  set(zelm_path_pclmul, zelm_cpu_has_pclmul() && !portable);
  set(zelm_path_gfni, zelm_cpu_has_gfni() && (bits & zelm_path_avx2) != 0 && !avx2_only);
  set(zelm_path_neon, ZELM_ARM64 && !portable);
  set(zelm_path_sha3, zelm_cpu_has_sha3() && !portable);
  set(zelm_path_pmull, zelm_cpu_has_pmull() && !portable);
  zelm_path_bits.store(bits, std::memory_order_relaxed);
  return bits;
}
