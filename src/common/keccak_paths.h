// The individual implementations behind keccak_f1600 and keccak_f1600_x4,
// for the dispatchers, the tests that compare them and the benchmark.  Code
// outside src/common calls only the dispatching functions.
#ifndef ZELM_COMMON_KECCAK_PATHS_H
#define ZELM_COMMON_KECCAK_PATHS_H

#include <cstdint>

// x86 code paths chosen at run time need GCC or Clang (function-level target
// attributes, __builtin_cpu_supports).
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZELM_KECCAK_X86 1
#else
#define ZELM_KECCAK_X86 0
#endif

// The 256-bit paths spill __m256i registers to the stack.  MinGW's GCC
// assumes 32-byte stack alignment for those spills without providing it on
// 64-bit Windows, which faults, so there the portable 4-way code is used.
#if ZELM_KECCAK_X86 && !(defined(_WIN32) && !defined(__clang__))
#define ZELM_KECCAK_X86_VECTOR 1
#else
#define ZELM_KECCAK_X86_VECTOR 0
#endif

// The round constants of Keccak-f[1600].
inline constexpr uint64_t keccak_round_constants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL,
    0x8000000080008000ULL, 0x000000000000808bULL, 0x0000000080000001ULL,
    0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL,
    0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
    0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL,
    0x000000000000800aULL, 0x800000008000000aULL, 0x8000000080008081ULL,
    0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

// True when the portable code must be used although the CPU offers more:
// only in native builds compiled with ZELM_KECCAK_PATH_SWITCH, when the
// environment variable ZELM_FORCE_PORTABLE is set to anything but "" or "0".
bool keccak_force_portable();
// Likewise ZELM_FORCE_AVX2 keeps the 4-way permutation on the AVX2 code on
// CPUs that have AVX-512VL, so that every path can be checked on one machine.
bool keccak_force_avx2();

// Whether the CPU (and OS) support a path; false where the path is not built.
bool keccak_has_bmi2();
bool keccak_has_avx2();
bool keccak_has_avx512vl();

// One permutation: plain C++, and the same code compiled for BMI1/BMI2
// (x86 only; call only when keccak_has_bmi2()).
void keccak_f1600_generic(uint64_t s[25]);
void keccak_f1600_bmi2(uint64_t s[25]);

// Four permutations on interleaved states (lane i of state j at s[4i + j]):
// four calls of keccak_f1600, AVX2 (call only when keccak_has_avx2()) and
// AVX-512VL on 256-bit registers (only when keccak_has_avx512vl()).
void keccak_f1600_x4_portable(uint64_t s[100]);
void keccak_f1600_x4_avx2(uint64_t s[100]);
void keccak_f1600_x4_avx512vl(uint64_t s[100]);

// Name of the implementation keccak_f1600_x4 uses on this machine now.
const char *keccak_x4_path();

#endif
