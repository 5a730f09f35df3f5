// Four Keccak-f[1600] permutations with the AVX-512VL instructions on 256-bit
// registers: native 64-bit rotations and three-input logic (theta's parity in
// two instructions, chi in one).  Compiled for AVX-512F/VL per function;
// keccak_f1600_x4 calls it only when the CPU reports both.
#include "keccak_paths.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

#include "common/ct_vec.h"

#define KLANE __m256i
#define KLOAD(i) _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 4 * (i)))
#define KSTORE(i, v) _mm256_storeu_si256(reinterpret_cast<__m256i *>(s + 4 * (i)), (v))
#define KXOR(a, b) _mm256_xor_si256((a), (b))
// 0x96 is a ^ b ^ c, 0xD2 is a ^ (~b & c).
#define KXOR5(a, b, c, d, e) \
  zelm_ternlog_epi64<0x96>(zelm_ternlog_epi64<0x96>((a), (b), (c)), (d), (e))
#define KROL(a, n) _mm256_rol_epi64((a), (n))
#define KCHI(a, b, c) zelm_ternlog_epi64<0xD2>((a), (b), (c))
#define KRC(r) _mm256_set1_epi64x(static_cast<long long>(keccak_round_constants[r]))

ZELM_TARGET_AVX512VL void keccak_f1600_x4_avx512vl(uint64_t s[100])
#include "keccak_rounds.h"

#else

void keccak_f1600_x4_avx512vl(uint64_t s[100]) { keccak_f1600_x4_portable(s); }

#endif
