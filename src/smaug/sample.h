// Deterministic generators: the public matrix, the fixed-weight ternary
// secret, the bit-sliced Gaussian error and the ephemeral ternary vector.
// Each consumes exactly its fixed number of XOF output bytes.
#ifndef ZELM_SMAUG_SAMPLE_H
#define ZELM_SMAUG_SAMPLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/fips202.h"
#include "common/secret.h"
#include "common/sponge_x4.h"
#include "smaug/bits.h"
#include "smaug/matrix.h"
#include "smaug/poly_avx2.h"

constexpr size_t smaug_secret_xof_bytes = 680;   // 308 16-bit values, then signs
constexpr unsigned smaug_secret_values = 308;   // 256 draws + 52 replacements
constexpr size_t smaug_secret_sign_offset = 616;
constexpr size_t smaug_error_xof_bytes = 320;   // 4 blocks of 80 bytes

// The XOF bytes squeezed per matrix entry: the 32*log_q bytes of its
// values and the 16 bytes past them that the vector unpacking reads and
// ignores (within the same number of SHAKE128 blocks).
template <class P>
constexpr size_t smaug_matrix_stream_bytes = 32 * P::smaug_log_q + 16;

// The SHAKE128 input of entry e = i*k + j: seed_A || i || j.
template <class P>
inline void smaug_matrix_entry_input(uint8_t input[34], const uint8_t seed[32], unsigned e) {
  std::memcpy(input, seed, 32);
  input[32] = static_cast<uint8_t>(e / P::smaug_k);
  input[33] = static_cast<uint8_t>(e % P::smaug_k);
}

// One matrix entry from its XOF stream (smaug_matrix_stream_bytes long):
// 256 log_q-bit values, stored left-aligned.
template <class P>
inline void smaug_matrix_entry_from_stream(smaug_poly *e, const uint8_t *stream) {
  constexpr unsigned log_q = P::smaug_log_q;
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    smaug_unpack_left_avx2<P, log_q>(e, stream);
    return;
  }
#endif
  smaug_unpack_bits<P, log_q>(e, stream);
  for (unsigned c = 0; c < smaug_n; c++)
    e->coeffs[c] = static_cast<uint16_t>(e->coeffs[c] << (16 - log_q));
}

// 65536 mod (256 - c) for every draw c, so that no division runs per draw.
struct smaug_rejection_thresholds {
  uint16_t t[smaug_n];
  constexpr smaug_rejection_thresholds() : t() {
    for (unsigned c = 0; c < smaug_n; c++) t[c] = static_cast<uint16_t>(65536u % (smaug_n - c));
  }
};

// One fixed-weight ternary polynomial from the 680 XOF bytes of its input.
// Returns -1 when the 52 replacement values ran out (the output must then be
// discarded).
template <class P>
inline int smaug_secret_from_stream_portable(smaug_poly *s, const uint8_t *stream) {
  // The 16-bit value R[i] of the stream, little-endian.
  const auto value = [stream](unsigned i) {
    return static_cast<uint32_t>(stream[2 * i] | (stream[2 * i + 1] << 8));
  };
  uint16_t u[smaug_n];
  zelm_wipe_scope wipe(u);

  // Index c is uniform below 256 - c by multiply-and-take-high with
  // rejection of the biased low products; only the number of retries
  // depends on the data.
  static constexpr smaug_rejection_thresholds thresholds{};
  unsigned m = smaug_n;
  for (unsigned c = 0; c < smaug_n; c++) {
    const uint32_t bound = smaug_n - c;
    const uint32_t threshold = thresholds.t[c];
    uint32_t x = value(c);
    // Every pass either accepts or takes the next of the 52 replacement
    // values, so the draws of one polynomial take at most 308 passes.
    for (;;) {
      if (!zelm_declassify_flag(((x * bound) & 0xFFFFu) < threshold,
                                "a rejected value says nothing of the index that is "
                                "finally accepted"))
        break;
      if (m == smaug_secret_values) return -1;
      x = value(m++);
    }
    u[c] = static_cast<uint16_t>((x * bound) >> 16);
  }

  // Zeros are placed without branching: coefficient j is zero with
  // probability (zeros left)/(positions left), else it takes its sign.
  const uint8_t *signs = stream + smaug_secret_sign_offset;
  int32_t zeros = static_cast<int32_t>(smaug_sizes<P>::zeros);
  for (unsigned j = 0; j < smaug_n; j++) {
    const unsigned bit =
        (signs[16 * (j >> 7) + (j & 15)] >> ((j >> 4) & 7)) & 1u;
    const uint16_t value = static_cast<uint16_t>(2 * bit - 1);  // 1 -> +1, 0 -> -1
    const int32_t is_zero = (static_cast<int32_t>(u[j]) - zeros) >> 31;  // all ones if u < z
    s->coeffs[j] = static_cast<uint16_t>(value & ~static_cast<uint16_t>(is_zero));
    zeros += is_zero;
  }
  return 0;
}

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

template <class P>
inline int smaug_secret_from_stream(smaug_poly *s, const uint8_t *stream) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return smaug_secret_from_stream_avx2<P>(s, stream);
#endif
  return smaug_secret_from_stream_portable<P>(s, stream);
}

template <class P>
inline int smaug_sample_secret(smaug_poly *s, const uint8_t input[34]) {
  uint8_t stream[smaug_secret_xof_bytes];
  zelm_wipe_scope wipe(stream);
  shake256(stream, sizeof stream, input, 34);
  return smaug_secret_from_stream<P>(s, stream);
}

// The retries of a polynomial whose first attempt (counter byte 0) ran out
// of replacement values: counters 1 to 255 in turn.  A 257th attempt would
// repeat the first, so the loop ends there with -1.  An attempt fails only
// when more than 52 of its 256 index draws are rejected, each with
// probability below 2^-8: below 2^-200 per attempt, so no honest seed comes
// near the end of the counter.
template <class P>
inline int smaug_retry_secret(smaug_poly *s, uint8_t input[34]) {
  for (unsigned counter = 1; counter < 256; counter++) {
    input[33] = static_cast<uint8_t>(counter);
    if (smaug_sample_secret<P>(s, input) == 0) return 0;
  }
  return -1;
}

// Discrete Gaussian of variance 1156/1024, bit-sliced: ten 64-bit words give
// the bits x0..x9 of 64 coefficients at once.
template <class P>
inline void smaug_error_from_stream(smaug_poly *e, const uint8_t *stream) {
#if ZELM_X86_VECTOR
  const bool vector = zelm_use_avx2();
#endif
  uint64_t x[10];
  zelm_wipe_scope wipe(x);
  for (unsigned g = 0; g < 4; g++) {
    const uint8_t *block = stream + 80 * g;
    for (unsigned i = 0; i < 10; i++) {
      uint64_t w = 0;
      for (unsigned t = 0; t < 8; t++) w |= static_cast<uint64_t>(block[i + 10 * t]) << (8 * t);
      x[i] = w;
    }
    const uint64_t b1 = x[7] & x[8] & (x[6] | (x[4] & x[5] & (x[3] | (x[1] & x[2]))));
    const uint64_t t1 = x[8] & ~(x[6] | (x[4] & x[5] & (x[2] | x[3]) & (x[1] | x[3])));
    const uint64_t t2 = (~x[7] & x[8]) | (x[7] & x[6] & ~x[8]);
    const uint64_t t3 = x[3] & x[4] & x[5] & x[6] & x[8] & (x[1] | x[2]);
    const uint64_t t4 = (x[8] & x[0] & x[3] & x[4] & x[5] & x[6]) |
                        (~x[8] & x[0] & x[1] & x[2] & x[3] & x[4] & x[5] & x[7]);
    const uint64_t b0 = t1 | t2 | t3 | t4;
#if ZELM_X86_VECTOR
    if (vector) {
      smaug_error_spread_avx2<P>(e->coeffs + 64 * g, b0, b1, x[9]);
      continue;
    }
#endif
    for (unsigned j = 0; j < 64; j++) {
      const uint16_t magnitude =
          static_cast<uint16_t>(2 * ((b1 >> j) & 1) + ((b0 >> j) & 1));
      const uint16_t negate = static_cast<uint16_t>(-static_cast<uint16_t>((x[9] >> j) & 1));
      const uint16_t value = static_cast<uint16_t>((magnitude ^ negate) - negate);
      e->coeffs[64 * g + j] = static_cast<uint16_t>(value << (16 - P::smaug_log_q));
    }
  }
}

// Ephemeral ternary polynomial from the variant's ephemeral_bytes of XOF
// output; coefficients are plain signed words.
template <class P>
inline void smaug_sample_ephemeral_portable(smaug_poly *r, const uint8_t *bytes) {
  if constexpr (P::ephemeral == smaug_ephemeral_rule::three_bits) {
    static_assert(P::ephemeral_bytes == 96, "three-bit rule reads 96 bytes");
    for (unsigned t = 0; t < 32; t++) {
      const uint32_t v = static_cast<uint32_t>(bytes[3 * t]) |
                         (static_cast<uint32_t>(bytes[3 * t + 1]) << 8) |
                         (static_cast<uint32_t>(bytes[3 * t + 2]) << 16);
      for (unsigned u = 0; u < 8; u++) {
        const uint32_t nonzero = (v >> (3 * u)) & (v >> (3 * u + 1)) & 1u;
        const uint32_t minus = (v >> (3 * u + 2)) & nonzero;
        r->coeffs[8 * t + u] = static_cast<uint16_t>(nonzero - 2 * minus);
      }
    }
  } else if constexpr (P::ephemeral == smaug_ephemeral_rule::two_bits) {
    static_assert(P::ephemeral_bytes == 64, "two-bit rule reads 64 bytes");
    for (unsigned t = 0; t < 16; t++) {
      uint32_t v = 0;
      for (unsigned b = 0; b < 4; b++) v |= static_cast<uint32_t>(bytes[4 * t + b]) << (8 * b);
      for (unsigned u = 0; u < 16; u++)
        r->coeffs[16 * t + u] =
            static_cast<uint16_t>(((v >> (2 * u)) & 1u) - ((v >> (2 * u + 1)) & 1u));
    }
  } else {
    static_assert(P::ephemeral_bytes == 128, "four-bit rule reads 128 bytes");
    for (unsigned t = 0; t < 32; t++) {
      uint32_t v = 0;
      for (unsigned b = 0; b < 4; b++) v |= static_cast<uint32_t>(bytes[4 * t + b]) << (8 * b);
      for (unsigned u = 0; u < 8; u++) {
        const uint32_t nib = v >> (4 * u);
        const uint32_t nonzero = ((nib | (nib >> 1)) & (nib >> 2)) & 1u;
        const uint32_t minus = (nib >> 3) & nonzero;
        r->coeffs[8 * t + u] = static_cast<uint16_t>(nonzero - 2 * minus);
      }
    }
  }
}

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

template <class P>
inline void smaug_sample_ephemeral(smaug_poly *r, const uint8_t *bytes) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    smaug_sample_ephemeral_avx2<P>(r, bytes);
    return;
  }
#endif
  smaug_sample_ephemeral_portable<P>(r, bytes);
}

template <class P>
inline void smaug_sample_ephemeral_vector(smaug_polyvec<P> *r, const uint8_t coins[32]) {
  constexpr unsigned k = P::smaug_k;
  uint8_t index[k];
  uint8_t streams[k][P::ephemeral_bytes];
  zelm_wipe_scope wipe(streams);
  // r_i from SHAKE256(coins || i).
  sponge_x4_job jobs[k];
  for (unsigned i = 0; i < k; i++) {
    index[i] = static_cast<uint8_t>(i);
    jobs[i] = sponge_x4_shake256(streams[i], P::ephemeral_bytes, coins, 32, &index[i], 1);
  }
  sponge_x4_run(jobs, k);
  for (unsigned i = 0; i < k; i++) smaug_sample_ephemeral<P>(&r->vec[i], streams[i]);
}

#endif
