// Run-time choice of instruction-set paths for scheme code.
#ifndef ZELM_COMMON_CPU_H
#define ZELM_COMMON_CPU_H

// x86 vector paths need GCC or Clang (function-level target attributes,
// __builtin_cpu_supports).  MinGW's GCC assumes 32-byte stack alignment for
// spilled __m256i values on 64-bit Windows without providing it, so vector
// code is left out there and the portable code runs.
#if (defined(__x86_64__) || defined(__i386__)) && \
    (defined(__GNUC__) || defined(__clang__)) &&   \
    !(defined(_WIN32) && !defined(__clang__))
#define ZELM_X86_VECTOR 1
#else
#define ZELM_X86_VECTOR 0
#endif

// True when AVX2 code may run: the CPU and OS support it, and a native test
// build has not forced the portable code (environment ZELM_FORCE_PORTABLE).
bool zelm_use_avx2();

#endif
