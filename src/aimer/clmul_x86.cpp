// Field products with the x86-64 carry-less multiply instruction, compiled
// for that instruction alone; callers check aimer_cpu_has_pclmul() first.
#include "aimer/clmul.h"

#if AIMER_PCLMUL_PATH
#include <emmintrin.h>
#include <wmmintrin.h>

namespace {

// Schoolbook product of W-word operands: W^2 instructions, each result
// XORed into words i + j and i + j + 1.
template <unsigned W>
__attribute__((target("pclmul,sse2"))) inline void mul_wide(
    uint64_t *p, const uint64_t *a, const uint64_t *b) {
  __m128i acc[2 * W - 1];
  __m128i bv[W];
  for (unsigned j = 0; j < W; ++j) bv[j] = _mm_cvtsi64_si128(static_cast<long long>(b[j]));
  for (unsigned k = 0; k < 2 * W - 1; ++k) acc[k] = _mm_setzero_si128();
  for (unsigned i = 0; i < W; ++i) {
    const __m128i av = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
    for (unsigned j = 0; j < W; ++j)
      acc[i + j] = _mm_xor_si128(acc[i + j], _mm_clmulepi64_si128(av, bv[j], 0x00));
  }
  // acc[k] holds the 128-bit coefficient of x^(64k).
  uint64_t carry = 0;
  for (unsigned k = 0; k < 2 * W - 1; ++k) {
    p[k] = static_cast<uint64_t>(_mm_cvtsi128_si64(acc[k])) ^ carry;
    carry = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc[k], acc[k])));
  }
  p[2 * W - 1] = carry;
}

}  // namespace

__attribute__((target("pclmul,sse2"))) void aimer_mul_wide_pclmul2(uint64_t *p, const uint64_t *a,
                                                                  const uint64_t *b) {
  mul_wide<2>(p, a, b);
}
__attribute__((target("pclmul,sse2"))) void aimer_mul_wide_pclmul3(uint64_t *p, const uint64_t *a,
                                                                  const uint64_t *b) {
  mul_wide<3>(p, a, b);
}
__attribute__((target("pclmul,sse2"))) void aimer_mul_wide_pclmul4(uint64_t *p, const uint64_t *a,
                                                                  const uint64_t *b) {
  mul_wide<4>(p, a, b);
}

#endif
