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
#include "smaug/sample_arm64.h"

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

// The x86 vector twins of the secret and ephemeral samplers.
#include "smaug/sample_avx2.h"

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

// 64 coefficients of the Gaussian error from its bit-sliced words: bit j of
// b1 and b0 the magnitude of coefficient j, bit j of sign its sign; each is
// stored left-aligned in log_q bits.
template <class P>
inline void smaug_error_spread_portable(uint16_t *out, uint64_t b0, uint64_t b1, uint64_t sign) {
  for (unsigned j = 0; j < 64; j++) {
    const uint16_t magnitude = static_cast<uint16_t>(2 * ((b1 >> j) & 1) + ((b0 >> j) & 1));
    const uint16_t negate = static_cast<uint16_t>(-static_cast<uint16_t>((sign >> j) & 1));
    const uint16_t value = static_cast<uint16_t>((magnitude ^ negate) - negate);
    out[j] = static_cast<uint16_t>(value << (16 - P::smaug_log_q));
  }
}

// Discrete Gaussian of variance 1156/1024, bit-sliced: ten 64-bit words give
// the bits x0..x9 of 64 coefficients at once.
template <class P>
inline void smaug_error_from_stream(smaug_poly *e, const uint8_t *stream) {
#if ZELM_X86_VECTOR
  const bool vector = zelm_use_avx2();
#endif
#if ZELM_ARM64
  const bool neon = zelm_use_neon();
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
#if ZELM_ARM64
    if (neon) {
      smaug_neon::error_spread<P::smaug_log_q>(e->coeffs + 64 * g, b0, b1, x[9]);
      continue;
    }
#endif
    smaug_error_spread_portable<P>(e->coeffs + 64 * g, b0, b1, x[9]);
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
