// AVX2 twins of the message coding in kem.h: the same polynomial from the
// message and the same message from the decryption polynomial, sixteen
// coefficients per vector.
#ifndef ZELM_SMAUG_KEM_AVX2_H
#define ZELM_SMAUG_KEM_AVX2_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/cpu.h"
#include "common/secret.h"
#include "smaug/params.h"
#include "smaug/poly.h"
#include "smaug/poly_avx2.h"
#include "smaug/timer_code.h"

#if ZELM_X86_VECTOR
// Sixteen message bits per vector: bit i of the message (copied beside
// spare bytes for the field reader) becomes coefficient i, and for TiMER
// also coefficient i + 128.
template <class P>
ZELM_TARGET_AVX2 inline void smaug_encode_message_avx2(smaug_poly *t, const uint8_t *message) {
  constexpr unsigned m = P::smaug_message_bytes;
  uint8_t buf[m + 17];
  zelm_wipe_scope wipe(buf);
  std::memcpy(buf, message, m);
  std::memset(buf + m, 0, 17);
  for (unsigned v = 0; v < m / 2; v++) {
    const __m256i bit = smaug_avx2::fields16<1>(buf + 2 * v);
    if constexpr (P::message_code == smaug_message_code::timer_two_copies) {
      const __m256i value = _mm256_and_si256(_mm256_sub_epi16(_mm256_setzero_si256(), bit),
                                             _mm256_set1_epi16(static_cast<int16_t>(timer_one)));
      _mm256_store_si256(reinterpret_cast<__m256i *>(t->coeffs + 16 * v), value);
      _mm256_store_si256(reinterpret_cast<__m256i *>(t->coeffs + 128 + 16 * v), value);
    } else {
      _mm256_store_si256(reinterpret_cast<__m256i *>(t->coeffs + 16 * v),
                         _mm256_slli_epi16(bit, 15));
    }
  }
}

// Bit i is the sign bit of word i of the rule's result, gathered 32 at a
// time: packs keeps the signs of two vectors in order within each 128-bit
// half, the permutation puts the halves in order.
namespace smaug_avx2 {

// The sign bits of the 32 words of x0 and x1, in order.
ZELM_TARGET_AVX2 inline uint32_t signs32(__m256i x0, __m256i x1) {
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(x0, x1), 0xD8)));
}

ZELM_TARGET_AVX2 inline __m256i load_coeffs(const smaug_poly *v, unsigned i) {
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(v->coeffs + i));
}

}  // namespace smaug_avx2

template <class P>
ZELM_TARGET_AVX2 inline void smaug_decode_message_avx2(uint8_t *message, const smaug_poly *v) {
  using smaug_avx2::load_coeffs;
  using smaug_avx2::signs32;
  for (unsigned w = 0; w < P::smaug_message_bytes / 4; w++) {
    uint32_t bits;
    if constexpr (P::message_code == smaug_message_code::timer_two_copies) {
      const __m256i one = _mm256_set1_epi16(static_cast<int16_t>(timer_one));
      __m256i x[2];
      for (unsigned h = 0; h < 2; h++) {
        const __m256i d1 = _mm256_abs_epi16(_mm256_sub_epi16(load_coeffs(v, 32 * w + 16 * h), one));
        const __m256i d2 =
            _mm256_abs_epi16(_mm256_sub_epi16(load_coeffs(v, 128 + 32 * w + 16 * h), one));
        x[h] = _mm256_sub_epi16(_mm256_add_epi16(d1, d2), one);
      }
      bits = signs32(x[0], x[1]);
    } else {
      const __m256i half = _mm256_set1_epi16(16384);
      bits = signs32(_mm256_add_epi16(load_coeffs(v, 32 * w), half),
                     _mm256_add_epi16(load_coeffs(v, 32 * w + 16), half));
    }
    for (unsigned b = 0; b < 4; b++) message[4 * w + b] = static_cast<uint8_t>(bits >> (8 * b));
  }
}
#endif

#endif
