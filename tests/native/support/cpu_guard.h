// The one guard of tests that call the AVX2 twins directly: they run on any
// CPU with AVX2, whatever the ZELM_FORCE_* switches say (those steer only the
// dispatching functions), and skip elsewhere.
#ifndef ZELM_TEST_CPU_GUARD_H
#define ZELM_TEST_CPU_GUARD_H

#include <gtest/gtest.h>

#include "common/cpu.h"

#define ZELM_SKIP_WITHOUT_AVX2() \
  if (!zelm_cpu_has_avx2()) GTEST_SKIP() << "no AVX2 on this CPU"

// The same for twins compiled for AVX2 with BMI2.
#define ZELM_SKIP_WITHOUT_AVX2_BMI2() \
  if (!zelm_cpu_has_avx2() || !zelm_cpu_has_bmi2()) GTEST_SKIP() << "no AVX2 with BMI2 on this CPU"

// The same for the 512-bit twins of the AVX-512VL path.
#define ZELM_SKIP_WITHOUT_AVX512VL() \
  if (!zelm_cpu_has_avx512vl()) GTEST_SKIP() << "no AVX-512VL on this CPU"

#endif
