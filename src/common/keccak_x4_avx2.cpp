// Four Keccak-f[1600] permutations in AVX2 registers: each __m256i holds the
// same lane of the four interleaved states.  Compiled for AVX2 per function,
// so the library itself needs no machine flags; keccak_f1600_x4 calls it only
// when the CPU reports AVX2.
#include "keccak_paths.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

// Rotations by 8 and 56 are byte shuffles, one instruction instead of three.
#define KROL_AVX2(a, n)                                                      \
  ((n) == 8    ? _mm256_shuffle_epi8((a), rho8)                              \
   : (n) == 56 ? _mm256_shuffle_epi8((a), rho56)                             \
               : _mm256_or_si256(_mm256_slli_epi64((a), (n)),                \
                                 _mm256_srli_epi64((a), 64 - (n))))

#define KLANE __m256i
#define KLOAD(i) _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 4 * (i)))
#define KSTORE(i, v) _mm256_storeu_si256(reinterpret_cast<__m256i *>(s + 4 * (i)), (v))
#define KXOR(a, b) _mm256_xor_si256((a), (b))
#define KXOR5(a, b, c, d, e) \
  _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256((a), (b)), _mm256_xor_si256((c), (d))), (e))
#define KROL(a, n) KROL_AVX2((a), (n))
#define KCHI(a, b, c) _mm256_xor_si256((a), _mm256_andnot_si256((b), (c)))
#define KRC(r) _mm256_set1_epi64x(static_cast<long long>(keccak_round_constants[r]))

ZELM_TARGET_AVX2 void keccak_f1600_x4_avx2(uint64_t s[100]) {
  const __m256i rho8 = _mm256_setr_epi8(
      7, 0, 1, 2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14,
      7, 0, 1, 2, 3, 4, 5, 6, 15, 8, 9, 10, 11, 12, 13, 14);
  const __m256i rho56 = _mm256_setr_epi8(
      1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8,
      1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
#include "keccak_rounds.h"
}

#else

void keccak_f1600_x4_avx2(uint64_t s[100]) { keccak_f1600_x4_portable(s); }

#endif
