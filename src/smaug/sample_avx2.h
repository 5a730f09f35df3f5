// The AVX2 twins of the fixed-weight secret and the ephemeral ternary
// sampler of sample.h.  sample.h includes this file after the definitions
// the twins share with the portable code and before its dispatching
// functions; the include of sample.h comes before the guard so that either
// header may be included first.
#include "smaug/sample.h"

#ifndef ZELM_SMAUG_SAMPLE_AVX2_H
#define ZELM_SMAUG_SAMPLE_AVX2_H

#include <cstdint>
#include <cstring>

#include "common/cpu.h"
#include "common/secret.h"
#include "smaug/poly.h"
#include "smaug/poly_avx2.h"

#if ZELM_X86_VECTOR
// The same on AVX2: u[c] is the high half of R[c] * (256 - c) for all 256
// draws at once, and only the draws whose value is rejected (about one
// polynomial in five has any) take replacement values, in order of c as
// above.  The zeros are placed by one short chain of scalar steps that only
// builds the keep masks; the signs are spread sixteen lanes at a time.
template <class P>
ZELM_TARGET_AVX2 inline int smaug_secret_from_stream_avx2(smaug_poly *s, const uint8_t *stream) {
  static constexpr smaug_rejection_thresholds thresholds{};
  const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  alignas(32) uint16_t u[smaug_n];
  alignas(32) uint16_t keep[smaug_n];
  uint32_t rejected[smaug_n / 16];
  zelm_wipe_scope wipe(u, keep, rejected);
  for (unsigned v = 0; v < smaug_n / 16; v++) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(stream + 32 * v));
    const __m256i bound =
        _mm256_sub_epi16(_mm256_set1_epi16(static_cast<int16_t>(smaug_n - 16 * v)), lane);
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(thresholds.t + 16 * v));
    // Rejected where the low half of R * bound is below the threshold: two
    // mask bits per lane.
    const __m256i below = _mm256_subs_epu16(t, _mm256_mullo_epi16(r, bound));
    rejected[v] = ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(below, _mm256_setzero_si256())));
    _mm256_store_si256(reinterpret_cast<__m256i *>(u + 16 * v), _mm256_mulhi_epu16(r, bound));
  }
  unsigned m = smaug_n;
  for (unsigned v = 0; v < smaug_n / 16; v++) {
    uint32_t bits = zelm_declassify_flag(rejected[v],
                                         "a rejected value says nothing of the index that is "
                                         "finally accepted");
    while (bits != 0) {
      const unsigned c = 16 * v + static_cast<unsigned>(__builtin_ctz(bits)) / 2;
      bits &= bits - 1;
      bits &= bits - 1;
      const uint32_t bound = smaug_n - c;
      uint32_t x;
      do {
        if (m == smaug_secret_values) return -1;
        x = static_cast<uint32_t>(stream[2 * m] | (stream[2 * m + 1] << 8));
        m++;
      } while (zelm_declassify_flag(((x * bound) & 0xFFFFu) < thresholds.t[c],
                                    "a rejected value says nothing of the index that is "
                                    "finally accepted"));
      u[c] = static_cast<uint16_t>((x * bound) >> 16);
    }
  }

  // zeros drops by one at each zero; keep is all ones where the
  // coefficient takes its sign.
  uint32_t zeros = smaug_sizes<P>::zeros;
  for (unsigned j = 0; j < smaug_n; j++) {
    const uint32_t is_zero = static_cast<uint32_t>(u[j]) < zeros;
    zeros -= is_zero;
    keep[j] = static_cast<uint16_t>(is_zero - 1);
  }
  // Coefficient 16v + l takes bit v & 7 of sign byte 16 (v >> 3) + l.
  const uint8_t *signs = stream + smaug_secret_sign_offset;
  const __m256i one = _mm256_set1_epi16(1);
  for (unsigned v = 0; v < smaug_n / 16; v++) {
    const __m256i bytes = _mm256_cvtepu8_epi16(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(signs + 16 * (v >> 3))));
    const __m256i bit =
        _mm256_and_si256(_mm256_srl_epi16(bytes, _mm_cvtsi32_si128(static_cast<int>(v & 7))), one);
    const __m256i value = _mm256_sub_epi16(_mm256_add_epi16(bit, bit), one);  // 1 -> +1, 0 -> -1
    const __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i *>(keep + 16 * v));
    _mm256_store_si256(reinterpret_cast<__m256i *>(s->coeffs + 16 * v), _mm256_and_si256(value, k));
  }
  return 0;
}
#endif


#if ZELM_X86_VECTOR
// The same sixteen coefficients at a time: coefficient c reads bits B*c ..
// B*c + B - 1 of the XOF bytes under every rule (B = 3, 2 or 4).
template <class P>
ZELM_TARGET_AVX2 inline void smaug_sample_ephemeral_avx2(smaug_poly *r, const uint8_t *bytes) {
  constexpr unsigned b = P::ephemeral == smaug_ephemeral_rule::three_bits ? 3
                         : P::ephemeral == smaug_ephemeral_rule::two_bits ? 2
                                                                          : 4;
  static_assert(P::ephemeral_bytes == 32 * b, "B bits per coefficient");
  uint8_t buf[P::ephemeral_bytes + 16];
  zelm_wipe_scope wipe(buf);
  std::memcpy(buf, bytes, P::ephemeral_bytes);
  std::memset(buf + P::ephemeral_bytes, 0, 16);
  const __m256i one = _mm256_set1_epi16(1);
  for (unsigned v = 0; v < smaug_n / 16; v++) {
    const __m256i f = smaug_avx2::fields16<b>(buf + 2 * b * v);
    __m256i value;
    if constexpr (b == 2) {
      value = _mm256_sub_epi16(_mm256_and_si256(f, one),
                               _mm256_and_si256(_mm256_srli_epi16(f, 1), one));
    } else {
      const __m256i low = b == 3 ? _mm256_and_si256(f, _mm256_srli_epi16(f, 1))
                                 : _mm256_and_si256(_mm256_or_si256(f, _mm256_srli_epi16(f, 1)),
                                                    _mm256_srli_epi16(f, 2));
      const __m256i nonzero = _mm256_and_si256(low, one);
      const __m256i minus = _mm256_and_si256(_mm256_srli_epi16(f, b - 1), nonzero);
      value = _mm256_sub_epi16(nonzero, _mm256_add_epi16(minus, minus));
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(r->coeffs + 16 * v), value);
  }
}
#endif

#endif
