// The individual implementations behind keccak_f1600 and keccak_f1600_x4,
// for the dispatchers, the tests that compare them and the benchmark.  Code
// outside src/common calls only the dispatching functions.
#ifndef ZELM_COMMON_KECCAK_PATHS_H
#define ZELM_COMMON_KECCAK_PATHS_H

#include <cstdint>

#include "cpu.h"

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

// One permutation: plain C++, the same code compiled for BMI1/BMI2 (x86
// only; call only when zelm_cpu_has_bmi2()), and NEON with the Armv8.2 SHA3
// instructions (arm64 only; call only when zelm_cpu_has_sha3()).
void keccak_f1600_generic(uint64_t s[25]);
void keccak_f1600_bmi2(uint64_t s[25]);
void keccak_f1600_sha3(uint64_t s[25]);

// Four permutations on interleaved states (lane i of state j at s[4i + j]):
// four calls of keccak_f1600, AVX2 (call only when zelm_cpu_has_avx2()),
// AVX-512VL on 256-bit registers (only when zelm_cpu_has_avx512vl()) and
// NEON with the SHA3 instructions, two states a register (arm64 only; only
// when zelm_cpu_has_sha3()).
void keccak_f1600_x4_portable(uint64_t s[100]);
// The portable body of keccak_f1600_generic on four interleaved states in
// place (what keccak_f1600_x4_portable runs when the single permutation is
// the generic one); the _lanes forms permute the states whose bits (1 << j
// for state j) are set in lanes, may permute the other state of a pair (0
// and 1, 2 and 3) with one named, and leave a pair with neither named as it
// is.
void keccak_f1600_generic_x4(uint64_t s[100]);
void keccak_f1600_generic_x4_lanes(uint64_t s[100], unsigned lanes);
// keccak_f1600_x4_portable on the states named in lanes (as above).
void keccak_f1600_x4_portable_lanes(uint64_t s[100], unsigned lanes);
void keccak_f1600_x4_avx2(uint64_t s[100]);
void keccak_f1600_x4_avx512vl(uint64_t s[100]);
void keccak_f1600_x4_sha3(uint64_t s[100]);

// Name of the implementation keccak_f1600_x4 uses on this machine now.
const char *keccak_x4_path();

#endif
