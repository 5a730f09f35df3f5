#include "cpu.h"

#include <cstdlib>

namespace {

// A switch is on when its variable is set to anything but "" or "0".  Read
// once: the answer must not change between the calls of one operation.
#ifdef ZELM_PATH_SWITCHES
bool switch_set(const char *name) {
  const char *v = std::getenv(name);
  return v != nullptr && v[0] != '\0' && !(v[0] == '0' && v[1] == '\0');
}
#endif

}  // namespace

bool zelm_cpu_has_bmi2() {
#if ZELM_X86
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

bool zelm_force_portable() {
#ifdef ZELM_PATH_SWITCHES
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
