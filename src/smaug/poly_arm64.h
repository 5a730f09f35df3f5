// NEON twins of the product steps of smaug/poly.h, for arm64 (where NEON is
// part of the base architecture; chosen with zelm_use_neon()): the operand
// evaluation and split, the 16 x 16 schoolbook product of the leaves, and
// the join and interpolation of the leaf sums.  All of them wrap modulo 2^16
// exactly as the portable loops, eight 16-bit lanes at a time.
//
// In the schoolbook product the 32 result words are four eight-lane
// vectors; vector v gathers a[i] * b[8v + l - i] over the rows i.  The b
// words a row needs are one window of eight consecutive b words (zero
// outside b), cut from b's two vectors and a zero vector by EXT; rows i and
// i + 8 of neighbouring result vectors share a window.  Each row is then
// one multiply-accumulate by a lane of a (MLA by element), 46 of them for
// the nonzero windows, with two accumulators per result vector so that no
// chain of dependent multiply-adds is longer than eight.  Nothing depends on
// the values.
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

// The Toom-Cook evaluation and Karatsuba split of an operand
// (smaug_poly_split_eval in poly.h) on eight lanes: out gets the 63 leaves
// of 16 words of a's words read as signed and shifted right by `shift`.
inline void split_eval_neon(uint16_t (*out)[16], const uint16_t *a, unsigned shift) {
  const int16x8_t right = vdupq_n_s16(static_cast<int16_t>(-static_cast<int>(shift)));
  auto load = [&](unsigned i) {
    return vreinterpretq_u16_s16(vshlq_s16(vreinterpretq_s16_u16(vld1q_u16(a + i)), right));
  };
  alignas(16) uint16_t w[7][64];
  for (unsigned j = 0; j < 64; j += 8) {
    const uint16x8_t a0 = load(j), a1 = load(64 + j), a2 = load(128 + j), a3 = load(192 + j);
    const uint16x8_t even1 = vaddq_u16(a0, a2), odd1 = vaddq_u16(a1, a3);
    const uint16x8_t even8 = vaddq_u16(vshlq_n_u16(a0, 3), vshlq_n_u16(a2, 1));
    const uint16x8_t odd8 = vaddq_u16(vshlq_n_u16(a1, 2), a3);
    vst1q_u16(w[0] + j, a3);
    vst1q_u16(w[1] + j, vaddq_u16(vaddq_u16(a0, vshlq_n_u16(a1, 1)),
                                  vaddq_u16(vshlq_n_u16(a2, 2), vshlq_n_u16(a3, 3))));
    vst1q_u16(w[2] + j, vaddq_u16(even1, odd1));
    vst1q_u16(w[3] + j, vsubq_u16(even1, odd1));
    vst1q_u16(w[4] + j, vaddq_u16(even8, odd8));
    vst1q_u16(w[5] + j, vsubq_u16(even8, odd8));
    vst1q_u16(w[6] + j, a0);
  }
  for (unsigned p = 0; p < 7; p++) {
    uint16_t(*o)[16] = out + 9 * p;
    for (unsigned j = 0; j < 16; j += 8) {
      const uint16x8_t p0 = vld1q_u16(w[p] + j), p1 = vld1q_u16(w[p] + 16 + j);
      const uint16x8_t p2 = vld1q_u16(w[p] + 32 + j), p3 = vld1q_u16(w[p] + 48 + j);
      const uint16x8_t p02 = vaddq_u16(p0, p2), p13 = vaddq_u16(p1, p3);
      vst1q_u16(o[0] + j, p0);
      vst1q_u16(o[1] + j, p1);
      vst1q_u16(o[2] + j, vaddq_u16(p0, p1));
      vst1q_u16(o[3] + j, p2);
      vst1q_u16(o[4] + j, p3);
      vst1q_u16(o[5] + j, vaddq_u16(p2, p3));
      vst1q_u16(o[6] + j, p02);
      vst1q_u16(o[7] + j, p13);
      vst1q_u16(o[8] + j, vaddq_u16(p02, p13));
    }
  }
}

// karatsuba_join<H> of poly.h on eight lanes.
template <unsigned H>
ZELM_ALWAYS_INLINE inline void karatsuba_join_neon(uint16_t *r, const uint16_t *lo,
                                                   const uint16_t *hi, const uint16_t *mid) {
  for (unsigned i = 0; i < 2 * H; i += 8) {
    vst1q_u16(r + i, vld1q_u16(lo + i));
    vst1q_u16(r + 2 * H + i, vld1q_u16(hi + i));
  }
  for (unsigned i = 0; i < 2 * H; i += 8) {
    const uint16x8_t d = vsubq_u16(vsubq_u16(vld1q_u16(mid + i), vld1q_u16(lo + i)),
                                   vld1q_u16(hi + i));
    vst1q_u16(r + H + i, vaddq_u16(vld1q_u16(r + H + i), d));
  }
}

// x / d for exact multiples (exact_divide in poly.h) on eight lanes.
template <unsigned S>
ZELM_ALWAYS_INLINE inline uint16x8_t exact_divide_neon(uint16x8_t x, uint16_t inverse_of_odd) {
  return vshrq_n_u16(vmulq_n_u16(x, inverse_of_odd), S);
}

// smaug_product_sum_finish of poly.h on eight lanes: out gets the
// polynomial of the 63 leaf sums of 32 words.
inline void product_sum_finish_neon(uint16_t *out, const uint16_t (*leaf)[32]) {
  alignas(16) uint16_t w[7][128];
  for (unsigned p = 0; p < 7; p++) {
    const uint16_t(*l)[32] = leaf + 9 * p;
    alignas(16) uint16_t lo[64], hi[64], mid[64];
    karatsuba_join_neon<16>(lo, l[0], l[1], l[2]);
    karatsuba_join_neon<16>(hi, l[3], l[4], l[5]);
    karatsuba_join_neon<16>(mid, l[6], l[7], l[8]);
    karatsuba_join_neon<32>(w[p], lo, hi, mid);
  }
  alignas(16) uint16_t g[512] = {0};
  for (unsigned i = 0; i < 128; i += 8) {
    uint16x8_t r0 = vld1q_u16(w[0] + i), r1 = vld1q_u16(w[1] + i), r2 = vld1q_u16(w[2] + i),
               r3 = vld1q_u16(w[3] + i), r4 = vld1q_u16(w[4] + i), r5 = vld1q_u16(w[5] + i),
               r6 = vld1q_u16(w[6] + i);
    r1 = vaddq_u16(r1, r4);
    r5 = vsubq_u16(r5, r4);
    r3 = vshrq_n_u16(vsubq_u16(r3, r2), 1);
    r4 = vsubq_u16(r4, r0);
    r4 = vmlsq_n_u16(r4, r6, 64);
    r4 = vaddq_u16(vshlq_n_u16(r4, 1), r5);
    r2 = vaddq_u16(r2, r3);
    r1 = vmlsq_n_u16(r1, r2, 65);
    r2 = vsubq_u16(r2, r6);
    r2 = vsubq_u16(r2, r0);
    r1 = vmlaq_n_u16(r1, r2, 45);
    r4 = exact_divide_neon<3>(vsubq_u16(r4, vshlq_n_u16(r2, 3)), 43691);   // / 24
    r5 = vaddq_u16(r5, r1);
    r1 = exact_divide_neon<1>(vaddq_u16(r1, vshlq_n_u16(r3, 4)), 36409);   // / 18
    r3 = vsubq_u16(vdupq_n_u16(0), vaddq_u16(r3, r1));
    r5 = exact_divide_neon<2>(vsubq_u16(vmulq_n_u16(r1, 30), r5), 61167);  // / 60
    r2 = vsubq_u16(r2, r4);
    r1 = vsubq_u16(r1, r5);
    vst1q_u16(g + i, vaddq_u16(vld1q_u16(g + i), r6));
    vst1q_u16(g + i + 64, vaddq_u16(vld1q_u16(g + i + 64), r5));
    vst1q_u16(g + i + 128, vaddq_u16(vld1q_u16(g + i + 128), r4));
    vst1q_u16(g + i + 192, vaddq_u16(vld1q_u16(g + i + 192), r3));
    vst1q_u16(g + i + 256, vaddq_u16(vld1q_u16(g + i + 256), r2));
    vst1q_u16(g + i + 320, vaddq_u16(vld1q_u16(g + i + 320), r1));
    vst1q_u16(g + i + 384, vaddq_u16(vld1q_u16(g + i + 384), r0));
  }
  for (unsigned i = 0; i < 256; i += 8)
    vst1q_u16(out + i, vsubq_u16(vld1q_u16(g + i), vld1q_u16(g + 256 + i)));
}

}  // namespace smaug_detail

#endif
#endif
