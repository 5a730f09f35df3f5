// NEON twin of the last step of SMAUG-T's Gaussian error sampler
// (smaug/sample.h), for arm64 (NEON is part of the base architecture there;
// chosen with zelm_use_neon()): spreading the bit-sliced words b0, b1 and
// the sign word of 64 coefficients into signed, left-aligned coefficients.
//
// Sixteen coefficients a step: a table lookup repeats bytes 2k and 2k + 1 of
// each word over eight lanes, a bit test against 1, 2, ..., 128 turns every
// bit into a lane of 0 or -1, and the value (magnitude XOR negate) - negate
// is formed on bytes and widened.  No branch and no address depends on the
// words.
#ifndef ZELM_SMAUG_SAMPLE_ARM64_H
#define ZELM_SMAUG_SAMPLE_ARM64_H

#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

#include <cstdint>

namespace smaug_neon {

// Bytes 2k and 2k + 1 of w, each over eight lanes, tested against the bit of
// their lane: 0xFF where the bit is set.
inline uint8x16_t bits_of_pair(uint8x16_t w, uint8x16_t idx, uint8x16_t bit_lanes) {
  return vtstq_u8(vqtbl1q_u8(w, idx), bit_lanes);
}

template <unsigned LogQ>
inline void error_spread(uint16_t *out, uint64_t b0, uint64_t b1, uint64_t sign) {
  static const uint8_t lanes[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bit_lanes = vld1q_u8(lanes);
  const uint8x16_t w0 = vreinterpretq_u8_u64(vdupq_n_u64(b0));
  const uint8x16_t w1 = vreinterpretq_u8_u64(vdupq_n_u64(b1));
  const uint8x16_t ws = vreinterpretq_u8_u64(vdupq_n_u64(sign));
  uint8x16_t idx = vcombine_u8(vdup_n_u8(0), vdup_n_u8(1));
  for (int k = 0; k < 4; k++, idx = vaddq_u8(idx, vdupq_n_u8(2))) {
    // magnitude = 2 b1 + b0 in {0, ..., 3}; negate is 0 or -1.
    // A set bit tests as -1, so magnitude = -(2 t1 + t0).
    const uint8x16_t t1 = bits_of_pair(w1, idx, bit_lanes), t0 = bits_of_pair(w0, idx, bit_lanes);
    const uint8x16_t magnitude = vsubq_u8(vdupq_n_u8(0), vaddq_u8(vaddq_u8(t1, t1), t0));
    const uint8x16_t negate = bits_of_pair(ws, idx, bit_lanes);
    const int8x16_t value = vreinterpretq_s8_u8(vsubq_u8(veorq_u8(magnitude, negate), negate));
    const int16x8_t lo = vshlq_n_s16(vmovl_s8(vget_low_s8(value)), 16 - LogQ);
    const int16x8_t hi = vshlq_n_s16(vmovl_high_s8(value), 16 - LogQ);
    vst1q_u16(out + 16 * k, vreinterpretq_u16_s16(lo));
    vst1q_u16(out + 16 * k + 8, vreinterpretq_u16_s16(hi));
  }
}

}  // namespace smaug_neon

#endif
#endif
