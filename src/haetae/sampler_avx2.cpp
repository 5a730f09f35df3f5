// The AVX2 twin of the secret sampler's byte step (sampler.cpp has the
// portable code).
#include "haetae/sampler.h"

#include <cstring>

#include "common/cpu.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

#include "common/ct_vec.h"
#include "common/secret.h"

using haetae::N;

namespace {

// The five base-3 digits of eight bytes, mapped to 0, 1, -1, as eight
// groups of eight signed bytes (the digits, then three zeros).
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline void eta_digits8(const uint8_t *in,
                                                                       uint8_t *digits) {
  __m128i q = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(in)));
  __m128i m[5];
  for (int d = 0; d < 5; ++d) {
    const __m128i next = _mm_srli_epi16(zelm_mullo_epi16_128(q, _mm_set1_epi16(171)), 9);  // q / 3
    const __m128i digit = _mm_sub_epi16(q, _mm_add_epi16(next, _mm_add_epi16(next, next)));
    const __m128i two = _mm_srli_epi16(digit, 1);
    m[d] = _mm_sub_epi16(digit, _mm_add_epi16(two, _mm_add_epi16(two, two)));
    q = next;
  }
  const __m128i low = _mm_set1_epi16(0xFF);
  const __m128i w01 = _mm_or_si128(_mm_and_si128(m[0], low), _mm_slli_epi16(m[1], 8));
  const __m128i w23 = _mm_or_si128(_mm_and_si128(m[2], low), _mm_slli_epi16(m[3], 8));
  const __m128i w4 = _mm_and_si128(m[4], low);
  const __m128i zero = _mm_setzero_si128();
  const __m128i a_lo = _mm_unpacklo_epi16(w01, w23), a_hi = _mm_unpackhi_epi16(w01, w23);
  const __m128i b_lo = _mm_unpacklo_epi16(w4, zero), b_hi = _mm_unpackhi_epi16(w4, zero);
  __m128i *out = reinterpret_cast<__m128i *>(digits);
  _mm_storeu_si128(out + 0, _mm_unpacklo_epi32(a_lo, b_lo));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(a_lo, b_lo));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(a_hi, b_hi));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(a_hi, b_hi));
}

}  // namespace

// The digits of every byte first, eight bytes at a time; then each accepted
// byte stores its five coefficients with one widening store (three zeros
// after them, which the next byte overwrites) while eight places remain,
// and the last ones coefficient by coefficient.
ZELM_TARGET_AVX2 int haetae_eta_take_avx2(haetae_poly *out, int count,
                                                         const uint8_t *buf, size_t len) {
  constexpr size_t GROUP = 136;
  alignas(16) uint8_t digits[GROUP * 8];
  uint8_t tail[8];
  zelm_wipe_scope wipe(digits, tail);
  for (size_t start = 0; start < len && count < N; start += GROUP) {
    const size_t n = len - start < GROUP ? len - start : GROUP;
    for (size_t g = 0; g < n; g += 8) {
      const uint8_t *in = buf + start + g;
      if (n - g < 8) {
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, in, n - g);
        in = tail;
      }
      eta_digits8(in, digits + 8 * g);
    }
    for (size_t i = 0; i < n && count < N; ++i) {
      if (zelm_declassify_flag(buf[start + i] >= 243, "a rejected byte carries nothing of the "
                                                      "accepted coefficients"))
        continue;
      const uint8_t *d = digits + 8 * i;
      if (count <= N - 8) {
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(out->coeffs + count),
            _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(d))));
        count += 5;
      } else {
        for (int k = 0; k < 5 && count < N; ++k) out->coeffs[count++] = int8_t(d[k]);
      }
    }
  }
  return count;
}

#endif
