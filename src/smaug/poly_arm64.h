// NEON twin of the 16 x 16 schoolbook product of smaug/poly.h, for arm64
// (where NEON is part of the base architecture; chosen with zelm_use_neon()).
//
// The 32 result words are four eight-lane vectors; vector v gathers
// a[i] * b[8v + l - i] over the rows i.  The b words a row needs are one
// window of eight consecutive b words (zero outside b), cut from b's two
// vectors and a zero vector by EXT; rows i and i + 8 of neighbouring result
// vectors share a window.  Each row is then one multiply-accumulate by a
// lane of a (MLA by element), 46 of them for the nonzero windows, with two
// accumulators per result vector so that no chain of dependent
// multiply-adds is longer than eight.  Arithmetic wraps modulo 2^16 as in
// the portable code, and nothing depends on the values.
#ifndef ZELM_SMAUG_POLY_ARM64_H
#define ZELM_SMAUG_POLY_ARM64_H

#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

#include <cstdint>
#include <utility>

namespace smaug_detail {

// b[d .. d+7] with zeros outside b[0 .. 15], for -7 <= d <= 15.
template <int d>
ZELM_ALWAYS_INLINE inline uint16x8_t schoolbook_window(uint16x8_t b0, uint16x8_t b1,
                                                       uint16x8_t zero) {
  static_assert(d >= -7 && d <= 15, "window outside the product");
  if constexpr (d < 0) return vextq_u16(zero, b0, 8 + d);
  else if constexpr (d == 0) return b0;
  else if constexpr (d < 8) return vextq_u16(b0, b1, d);
  else if constexpr (d == 8) return b1;
  else return vextq_u16(b1, zero, d - 8);
}

// Row i's contribution to result vector v, when its window is nonzero.
template <int v, int i>
ZELM_ALWAYS_INLINE inline void schoolbook_row(uint16x8_t acc[4][2], uint16x8_t a0,
                                              uint16x8_t a1, uint16x8_t b0, uint16x8_t b1,
                                              uint16x8_t zero) {
  constexpr int d = 8 * v - i;
  if constexpr (d >= -7 && d <= 15) {
    const uint16x8_t w = schoolbook_window<d>(b0, b1, zero);
    if constexpr (i < 8) acc[v][i & 1] = vmlaq_laneq_u16(acc[v][i & 1], w, a0, i);
    else acc[v][i & 1] = vmlaq_laneq_u16(acc[v][i & 1], w, a1, i - 8);
  }
}

template <int... I>
ZELM_ALWAYS_INLINE inline void schoolbook_rows(uint16x8_t acc[4][2], uint16x8_t a0,
                                               uint16x8_t a1, uint16x8_t b0, uint16x8_t b1,
                                               uint16x8_t zero,
                                               std::integer_sequence<int, I...>) {
  (schoolbook_row<0, I>(acc, a0, a1, b0, b1, zero), ...);
  (schoolbook_row<1, I>(acc, a0, a1, b0, b1, zero), ...);
  (schoolbook_row<2, I>(acc, a0, a1, b0, b1, zero), ...);
  (schoolbook_row<3, I>(acc, a0, a1, b0, b1, zero), ...);
}

// r[0 .. 31] += a * b for 16-coefficient operands, modulo 2^16 (r[31] gets
// zero added), as schoolbook16 in poly.h.
inline void schoolbook16_neon(uint16_t *r, const uint16_t *a, const uint16_t *b) {
  const uint16x8_t zero = vdupq_n_u16(0);
  const uint16x8_t a0 = vld1q_u16(a), a1 = vld1q_u16(a + 8);
  const uint16x8_t b0 = vld1q_u16(b), b1 = vld1q_u16(b + 8);
  uint16x8_t acc[4][2] = {{vld1q_u16(r), zero},
                           {vld1q_u16(r + 8), zero},
                           {vld1q_u16(r + 16), zero},
                           {vld1q_u16(r + 24), zero}};
  schoolbook_rows(acc, a0, a1, b0, b1, zero, std::make_integer_sequence<int, 16>());
  vst1q_u16(r, vaddq_u16(acc[0][0], acc[0][1]));
  vst1q_u16(r + 8, vaddq_u16(acc[1][0], acc[1][1]));
  vst1q_u16(r + 16, vaddq_u16(acc[2][0], acc[2][1]));
  vst1q_u16(r + 24, vaddq_u16(acc[3][0], acc[3][1]));
}

}  // namespace smaug_detail

#endif
#endif
