// NEON twins of the NTRU+ transform levels, the block products, the block
// norms and cofactors and the array inversion of ntruplus/poly.h, for arm64
// (NEON is part of the base architecture there; chosen with
// zelm_use_neon()).  Each works on eight 16-bit lanes at a time: the
// transform levels whose half-blocks are whole multiples of eight
// coefficients or four (two blocks a register), those with half-blocks of
// 12, 6 and 3 (NTRU+864) on triples of coefficients, and the block
// operations on eight blocks at a time.
//
// The Montgomery product is the portable one's on lanes: SQDMULH gives the
// high halves of 2ab and 2tq, and since ab and tq agree in their low 16 bits,
// halving their difference (SHSUB) is exactly hi(ab) - hi(tq), the value
// ntrup_fqmul computes.  The Barrett reduction takes hi(a * 19412) as
// SQDMULH by 9706 and the rounded shift by 10 as SRSHR.  Every addition
// wraps modulo 2^16 as in the portable code; nothing depends on the values.
#ifndef ZELM_NTRUPLUS_POLY_ARM64_H
#define ZELM_NTRUPLUS_POLY_ARM64_H

#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

#include <cstdint>

#include "ntruplus/arith.h"

namespace ntrup_neon {

// b * q^-1 modulo 2^16, for a Montgomery factor known ahead.
constexpr int16_t times_qinv(int16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(b) *
                                                    static_cast<uint16_t>(ntrup_qinv)));
}

// ntrup_fqmul on eight lanes; bq = b * q^-1 modulo 2^16 lane by lane.
ZELM_ALWAYS_INLINE inline int16x8_t fqmul(int16x8_t a, int16x8_t b, int16x8_t bq) {
  const int16x8_t hi = vqdmulhq_s16(a, b);
  const int16x8_t u = vqdmulhq_n_s16(vmulq_s16(a, bq), ntrup_q);
  return vhsubq_s16(hi, u);
}

ZELM_ALWAYS_INLINE inline int16x8_t fqmul(int16x8_t a, int16x8_t b) {
  return fqmul(a, b, vmulq_n_s16(b, static_cast<int16_t>(ntrup_qinv)));
}

// ntrup_fqmul by a scalar factor.
ZELM_ALWAYS_INLINE inline int16x8_t fqmul_by(int16x8_t a, int16_t b) {
  return fqmul(a, vdupq_n_s16(b), vdupq_n_s16(times_qinv(b)));
}

// ntrup_barrett_reduce on eight lanes.
ZELM_ALWAYS_INLINE inline int16x8_t barrett(int16x8_t a) {
  static_assert(ntrup_barrett_v % 2 == 0, "SQDMULH doubles the product");
  const int16x8_t hi = vqdmulhq_n_s16(a, static_cast<int16_t>(ntrup_barrett_v / 2));
  return vmlsq_n_s16(a, vrshrq_n_s16(hi, 10), ntrup_q);
}

// The first split of the forward transform (ntt_upper in poly.h).
template <int H>
inline void ntt_split(int16_t *a, int16_t zeta) {
  for (int i = 0; i < H; i += 8) {
    const int16x8_t x = vld1q_s16(a + i), y = vld1q_s16(a + H + i);
    const int16x8_t t = fqmul_by(y, zeta);
    vst1q_s16(a + H + i, vsubq_s16(vaddq_s16(x, y), t));
    vst1q_s16(a + i, vaddq_s16(x, t));
  }
}

// ntt_radix3 of poly.h, for D a multiple of 8.
template <int N, int D>
inline void ntt_radix3(int16_t *a, const int16_t *zetas, int &z, int16_t omega) {
  static_assert(D % 8 == 0, "whole vectors");
  for (int s = 0; s < N; s += 3 * D, z += 2) {
    const int16x8_t g1 = vdupq_n_s16(zetas[z]), g2 = vdupq_n_s16(zetas[z + 1]);
    const int16x8_t g1q = vdupq_n_s16(times_qinv(zetas[z]));
    const int16x8_t g2q = vdupq_n_s16(times_qinv(zetas[z + 1]));
    int16_t *a0 = a + s, *a1 = a0 + D, *a2 = a1 + D;
    for (int j = 0; j < D; j += 8) {
      const int16x8_t x0 = vld1q_s16(a0 + j);
      const int16x8_t u = fqmul(vld1q_s16(a1 + j), g1, g1q);
      const int16x8_t v = fqmul(vld1q_s16(a2 + j), g2, g2q);
      const int16x8_t w = fqmul_by(vsubq_s16(u, v), omega);
      vst1q_s16(a0 + j, vaddq_s16(vaddq_s16(x0, u), v));
      vst1q_s16(a1 + j, vsubq_s16(vaddq_s16(x0, w), v));
      vst1q_s16(a2 + j, vsubq_s16(vsubq_s16(x0, u), w));
    }
  }
}

// ntt_radix2 of poly.h, for D a multiple of 8.
template <int N, int D, bool Reduce>
inline void ntt_radix2(int16_t *a, const int16_t *zetas, int &z) {
  static_assert(D % 8 == 0, "whole vectors");
  for (int s = 0; s < N; s += 2 * D, z++) {
    const int16x8_t g = vdupq_n_s16(zetas[z]), gq = vdupq_n_s16(times_qinv(zetas[z]));
    int16_t *lo = a + s, *hi = lo + D;
    for (int j = 0; j < D; j += 8) {
      const int16x8_t l = vld1q_s16(lo + j);
      const int16x8_t t = fqmul(vld1q_s16(hi + j), g, gq);
      int16x8_t x = vaddq_s16(l, t), y = vsubq_s16(l, t);
      if constexpr (Reduce) {
        x = barrett(x);
        y = barrett(y);
      }
      vst1q_s16(lo + j, x);
      vst1q_s16(hi + j, y);
    }
  }
}

// invntt_radix2 of poly.h, for D a multiple of 8.
template <int N, int D>
inline void invntt_radix2(int16_t *a, const int16_t *zinv) {
  static_assert(D % 8 == 0, "whole vectors");
  for (int b = 0; b < N / (2 * D); b++) {
    const int16x8_t g = vdupq_n_s16(zinv[b]), gq = vdupq_n_s16(times_qinv(zinv[b]));
    int16_t *lo = a + 2 * D * b, *hi = lo + D;
    for (int j = 0; j < D; j += 8) {
      const int16x8_t x = vld1q_s16(lo + j), y = vld1q_s16(hi + j);
      vst1q_s16(lo + j, barrett(vaddq_s16(x, y)));
      vst1q_s16(hi + j, fqmul(vsubq_s16(x, y), g, gq));
    }
  }
}

// Two blocks of 2 x 4 coefficients as one register of their low halves and
// one of their high halves, and back.
ZELM_ALWAYS_INLINE inline int16x8_t low_halves(int16x8_t p, int16x8_t r) {
  return vreinterpretq_s16_s64(vzip1q_s64(vreinterpretq_s64_s16(p), vreinterpretq_s64_s16(r)));
}
ZELM_ALWAYS_INLINE inline int16x8_t high_halves(int16x8_t p, int16x8_t r) {
  return vreinterpretq_s16_s64(vzip2q_s64(vreinterpretq_s64_s16(p), vreinterpretq_s64_s16(r)));
}

// Two roots (or their products with q^-1), each on four lanes.
ZELM_ALWAYS_INLINE inline int16x8_t two_roots(int16_t g0, int16_t g1) {
  return vcombine_s16(vdup_n_s16(g0), vdup_n_s16(g1));
}

// ntt_radix2 of poly.h for D = 4: two blocks of eight coefficients a step.
template <int N, bool Reduce>
inline void ntt_radix2_4(int16_t *a, const int16_t *zetas, int &z) {
  static_assert(N % 16 == 0, "pairs of blocks");
  for (int s = 0; s < N; s += 16, z += 2) {
    const int16x8_t p = vld1q_s16(a + s), r = vld1q_s16(a + s + 8);
    const int16x8_t lo = low_halves(p, r);
    const int16x8_t t = fqmul(high_halves(p, r), two_roots(zetas[z], zetas[z + 1]),
                              two_roots(times_qinv(zetas[z]), times_qinv(zetas[z + 1])));
    int16x8_t x = vaddq_s16(lo, t), y = vsubq_s16(lo, t);
    if constexpr (Reduce) {
      x = barrett(x);
      y = barrett(y);
    }
    vst1q_s16(a + s, low_halves(x, y));
    vst1q_s16(a + s + 8, high_halves(x, y));
  }
}

// invntt_radix2 of poly.h for D = 4, two blocks a step.
template <int N>
inline void invntt_radix2_4(int16_t *a, const int16_t *zinv) {
  static_assert(N % 16 == 0, "pairs of blocks");
  for (int b = 0; b < N / 8; b += 2) {
    const int16x8_t p = vld1q_s16(a + 8 * b), r = vld1q_s16(a + 8 * b + 8);
    const int16x8_t x = low_halves(p, r), y = high_halves(p, r);
    const int16x8_t lo = barrett(vaddq_s16(x, y));
    const int16x8_t hi = fqmul(vsubq_s16(x, y), two_roots(zinv[b], zinv[b + 1]),
                               two_roots(times_qinv(zinv[b]), times_qinv(zinv[b + 1])));
    vst1q_s16(a + 8 * b, low_halves(lo, hi));
    vst1q_s16(a + 8 * b + 8, high_halves(lo, hi));
  }
}

// The radix-2 levels with half-blocks of 12, 6 and 3 coefficients
// ("NTRU+864"), 48 coefficients (16 triples) a step.  Two structure loads
// put position r (0, 1, 2) of triples 0-7 into lanes of x.val[r] and of
// triples 8-15 into y.val[r]; every half-block is whole triples, so the
// butterflies pair lanes of the same r, which shuffles gather into one
// register of low halves and one of high halves:
//   D = 12: triples 0-3 with 4-7 of each load (64-bit halves),
//   D = 6:  triples 2i, 2i + 1 with 2i + 2, 2i + 3 (32-bit lanes),
//   D = 3:  even with odd triples (16-bit lanes).
template <int D>
struct triple_pairs {
  static_assert(D == 3 || D == 6 || D == 12, "half-blocks of whole triples");
  static constexpr int blocks = 48 / (2 * D);  // blocks, and roots, a step
  ZELM_ALWAYS_INLINE static void split(int16x8_t x, int16x8_t y, int16x8_t &lo, int16x8_t &hi) {
    if constexpr (D == 12) {
      lo = low_halves(x, y);
      hi = high_halves(x, y);
    } else if constexpr (D == 6) {
      lo = vreinterpretq_s16_s32(vuzp1q_s32(vreinterpretq_s32_s16(x), vreinterpretq_s32_s16(y)));
      hi = vreinterpretq_s16_s32(vuzp2q_s32(vreinterpretq_s32_s16(x), vreinterpretq_s32_s16(y)));
    } else {
      lo = vuzp1q_s16(x, y);
      hi = vuzp2q_s16(x, y);
    }
  }
  ZELM_ALWAYS_INLINE static void join(int16x8_t lo, int16x8_t hi, int16x8_t &x, int16x8_t &y) {
    if constexpr (D == 12) {
      x = low_halves(lo, hi);
      y = high_halves(lo, hi);
    } else if constexpr (D == 6) {
      x = vreinterpretq_s16_s32(vzip1q_s32(vreinterpretq_s32_s16(lo), vreinterpretq_s32_s16(hi)));
      y = vreinterpretq_s16_s32(vzip2q_s32(vreinterpretq_s32_s16(lo), vreinterpretq_s32_s16(hi)));
    } else {
      x = vzip1q_s16(lo, hi);
      y = vzip2q_s16(lo, hi);
    }
  }
  // The root of each lane's block, from the step's roots g[0 .. blocks - 1].
  ZELM_ALWAYS_INLINE static int16x8_t roots(const int16_t *g) {
    if constexpr (D == 12) {
      return two_roots(g[0], g[1]);
    } else if constexpr (D == 6) {
      const int16x4_t r = vld1_s16(g);
      return vcombine_s16(vzip1_s16(r, r), vzip2_s16(r, r));
    } else {
      return vld1q_s16(g);
    }
  }
};

// ntt_radix2 of poly.h for D = 12, 6 or 3.
template <int N, int D, bool Reduce>
inline void ntt_radix2_triples(int16_t *a, const int16_t *zetas, int &z) {
  using T = triple_pairs<D>;
  static_assert(N % 48 == 0, "whole steps");
  for (int s = 0; s < N; s += 48, z += T::blocks) {
    const int16x8_t g = T::roots(zetas + z);
    const int16x8_t gq = vmulq_n_s16(g, static_cast<int16_t>(ntrup_qinv));
    int16x8x3_t x = vld3q_s16(a + s), y = vld3q_s16(a + s + 24);
    for (int r = 0; r < 3; r++) {
      int16x8_t lo, hi;
      T::split(x.val[r], y.val[r], lo, hi);
      const int16x8_t t = fqmul(hi, g, gq);
      int16x8_t u = vaddq_s16(lo, t), v = vsubq_s16(lo, t);
      if constexpr (Reduce) {
        u = barrett(u);
        v = barrett(v);
      }
      T::join(u, v, x.val[r], y.val[r]);
    }
    vst3q_s16(a + s, x);
    vst3q_s16(a + s + 24, y);
  }
}

// invntt_radix2 of poly.h for D = 12, 6 or 3.
template <int N, int D>
inline void invntt_radix2_triples(int16_t *a, const int16_t *zinv) {
  using T = triple_pairs<D>;
  static_assert(N % 48 == 0, "whole steps");
  for (int s = 0, b = 0; s < N; s += 48, b += T::blocks) {
    const int16x8_t g = T::roots(zinv + b);
    const int16x8_t gq = vmulq_n_s16(g, static_cast<int16_t>(ntrup_qinv));
    int16x8x3_t x = vld3q_s16(a + s), y = vld3q_s16(a + s + 24);
    for (int r = 0; r < 3; r++) {
      int16x8_t lo, hi;
      T::split(x.val[r], y.val[r], lo, hi);
      T::join(barrett(vaddq_s16(lo, hi)), fqmul(vsubq_s16(lo, hi), g, gq), x.val[r], y.val[r]);
    }
    vst3q_s16(a + s, x);
    vst3q_s16(a + s + 24, y);
  }
}

// invntt_radix3 of poly.h, for D a multiple of 8.
template <int N, int D>
inline void invntt_radix3(int16_t *a, const int16_t *zinv, int16_t omega) {
  static_assert(D % 8 == 0, "whole vectors");
  for (int b = 0; b < N / (3 * D); b++) {
    const int16x8_t g1 = vdupq_n_s16(zinv[2 * b]), g2 = vdupq_n_s16(zinv[2 * b + 1]);
    const int16x8_t g1q = vdupq_n_s16(times_qinv(zinv[2 * b]));
    const int16x8_t g2q = vdupq_n_s16(times_qinv(zinv[2 * b + 1]));
    int16_t *a0 = a + 3 * D * b, *a1 = a0 + D, *a2 = a1 + D;
    for (int j = 0; j < D; j += 8) {
      const int16x8_t y0 = vld1q_s16(a0 + j), y1 = vld1q_s16(a1 + j), y2 = vld1q_s16(a2 + j);
      const int16x8_t w = fqmul_by(vsubq_s16(y1, y2), omega);
      vst1q_s16(a0 + j, barrett(vaddq_s16(vaddq_s16(y0, y1), y2)));
      vst1q_s16(a1 + j, fqmul(vsubq_s16(vsubq_s16(y0, y1), w), g1, g1q));
      vst1q_s16(a2 + j, fqmul(vaddq_s16(vsubq_s16(y0, y2), w), g2, g2q));
    }
  }
}

// The last step of the inverse transform (invntt_upper in poly.h).
template <int H>
inline void invntt_join(int16_t *a, int16_t split_hi, int16_t split_lo, int16_t unscale) {
  for (int i = 0; i < H; i += 8) {
    const int16x8_t x = vld1q_s16(a + i), y = vld1q_s16(a + H + i);
    const int16x8_t hs = fqmul_by(vsubq_s16(x, y), split_hi);
    vst1q_s16(a + i, fqmul_by(vsubq_s16(vaddq_s16(x, y), hs), split_lo));
    vst1q_s16(a + H + i, fqmul_by(hs, unscale));
  }
}

// Barrett reduction of N coefficients.
template <int N>
inline void reduce(int16_t *a) {
  for (int i = 0; i < N; i += 8) vst1q_s16(a + i, barrett(vld1q_s16(a + i)));
}

// ntrup_fqinv_array: the same chain of squarings and multiplications, eight
// lanes carried through the whole chain at a time.
template <int N, unsigned E>
inline void fqinv_array(int16_t *out, const int16_t *x) {
  for (int i = 0; i < N; i += 8) {
    const int16x8_t xv = vld1q_s16(x + i);
    const int16x8_t xq = vmulq_n_s16(xv, static_cast<int16_t>(ntrup_qinv));
    int16x8_t o = xv;
    for (int bit = 10; bit >= 0; bit--) {
      o = fqmul(o, o);
      if ((E >> bit) & 1) o = fqmul(o, xv, xq);
    }
    vst1q_s16(out + i, o);
  }
}

// ntrup_montgomery_reduce of eight 32-bit sums (lanes 0-3 in lo, 4-7 in
// hi): t is the low half times q^-1, and a - t q has a zero low half, so its
// high half is the quotient.
ZELM_ALWAYS_INLINE inline int16x8_t montgomery(int32x4_t lo, int32x4_t hi) {
  const int16x8_t t = vmulq_n_s16(
      vuzp1q_s16(vreinterpretq_s16_s32(lo), vreinterpretq_s16_s32(hi)),
      static_cast<int16_t>(ntrup_qinv));
  lo = vmlsl_n_s16(lo, vget_low_s16(t), ntrup_q);
  hi = vmlsl_high_n_s16(hi, t, ntrup_q);
  return vuzp2q_s16(vreinterpretq_s16_s32(lo), vreinterpretq_s16_s32(hi));
}

// A 32-bit sum of lane products on eight lanes, as two halves.
struct wide {
  int32x4_t lo, hi;
};
ZELM_ALWAYS_INLINE inline wide mul(int16x8_t a, int16x8_t b) {
  return {vmull_s16(vget_low_s16(a), vget_low_s16(b)), vmull_high_s16(a, b)};
}
ZELM_ALWAYS_INLINE inline wide mla(wide s, int16x8_t a, int16x8_t b) {
  return {vmlal_s16(s.lo, vget_low_s16(a), vget_low_s16(b)), vmlal_high_s16(s.hi, a, b)};
}
ZELM_ALWAYS_INLINE inline int16x8_t montgomery(wide s) { return montgomery(s.lo, s.hi); }

// The last reduction of a block product (block_mul in poly.h): s times
// 2^32 mod q, plus c times 2^16 mod q when adding.
template <bool Add>
ZELM_ALWAYS_INLINE inline int16x8_t block_finish(int16x8_t s, int16x8_t c, int16_t r2,
                                                 int16_t r1) {
  wide w = {vmull_n_s16(vget_low_s16(s), r2), vmull_high_n_s16(s, r2)};
  if constexpr (Add) {
    w.lo = vmlal_n_s16(w.lo, vget_low_s16(c), r1);
    w.hi = vmlal_high_n_s16(w.hi, c, r1);
  }
  return montgomery(w);
}

// basemul of poly.h (out = a * b (+ c) blockwise) for blocks of 4 or 3
// coefficients, eight blocks at a time: a structure load puts coefficient i
// of eight neighbouring blocks into one register, so every step of
// block_mul becomes one lane-wise step.
template <int K, int Blocks, bool Add>
inline void basemul(int16_t *out, const int16_t *a, const int16_t *b, const int16_t *c,
                    const int16_t *roots, int16_t r2, int16_t r1) {
  static_assert(Blocks % 8 == 0, "whole vectors");
  for (int blk = 0; blk < Blocks; blk += 8) {
    const int16x8_t z = vld1q_s16(roots + blk);
    const int off = K * blk;
    if constexpr (K == 4) {
      const int16x8x4_t x = vld4q_s16(a + off), y = vld4q_s16(b + off);
      int16x8x4_t cc = {};
      if constexpr (Add) cc = vld4q_s16(c + off);
      const int16x8_t t0 = montgomery(mla(mla(mul(x.val[1], y.val[3]), x.val[2], y.val[2]),
                                          x.val[3], y.val[1]));
      const int16x8_t t1 = montgomery(mla(mul(x.val[2], y.val[3]), x.val[3], y.val[2]));
      const int16x8_t t2 = montgomery(mul(x.val[3], y.val[3]));
      const int16x8_t s0 = montgomery(mla(mul(x.val[0], y.val[0]), t0, z));
      const int16x8_t s1 =
          montgomery(mla(mla(mul(x.val[0], y.val[1]), x.val[1], y.val[0]), t1, z));
      const int16x8_t s2 = montgomery(
          mla(mla(mla(mul(x.val[0], y.val[2]), x.val[1], y.val[1]), x.val[2], y.val[0]), t2, z));
      const int16x8_t s3 = montgomery(mla(
          mla(mla(mul(x.val[0], y.val[3]), x.val[1], y.val[2]), x.val[2], y.val[1]), x.val[3],
          y.val[0]));
      int16x8x4_t o;
      o.val[0] = block_finish<Add>(s0, cc.val[0], r2, r1);
      o.val[1] = block_finish<Add>(s1, cc.val[1], r2, r1);
      o.val[2] = block_finish<Add>(s2, cc.val[2], r2, r1);
      o.val[3] = block_finish<Add>(s3, cc.val[3], r2, r1);
      vst4q_s16(out + off, o);
    } else {
      static_assert(K == 3, "blocks of degree 3 or 4");
      const int16x8x3_t x = vld3q_s16(a + off), y = vld3q_s16(b + off);
      int16x8x3_t cc = {};
      if constexpr (Add) cc = vld3q_s16(c + off);
      const int16x8_t t0 = montgomery(mla(mul(x.val[1], y.val[2]), x.val[2], y.val[1]));
      const int16x8_t t1 = montgomery(mul(x.val[2], y.val[2]));
      const int16x8_t s0 = montgomery(mla(mul(x.val[0], y.val[0]), t0, z));
      const int16x8_t s1 =
          montgomery(mla(mla(mul(x.val[0], y.val[1]), x.val[1], y.val[0]), t1, z));
      const int16x8_t s2 =
          montgomery(mla(mla(mul(x.val[0], y.val[2]), x.val[1], y.val[1]), x.val[2], y.val[0]));
      int16x8x3_t o;
      o.val[0] = block_finish<Add>(s0, cc.val[0], r2, r1);
      o.val[1] = block_finish<Add>(s1, cc.val[1], r2, r1);
      o.val[2] = block_finish<Add>(s2, cc.val[2], r2, r1);
      vst3q_s16(out + off, o);
    }
  }
}

ZELM_ALWAYS_INLINE inline wide mls(wide s, int16x8_t a, int16x8_t b) {
  return {vmlsl_s16(s.lo, vget_low_s16(a), vget_low_s16(b)), vmlsl_high_s16(s.hi, a, b)};
}

// baseinv_blocks of poly.h (the norm and cofactor of every block), eight
// blocks at a time as in basemul.  The negated sums of the portable code
// are formed here from negated factors, which gives the same 32-bit values
// and so the same reductions.
template <int K, int Blocks>
inline void baseinv_blocks(int16_t *norm, int16_t *cof, const int16_t *in,
                           const int16_t *roots) {
  static_assert(Blocks % 8 == 0, "whole vectors");
  for (int blk = 0; blk < Blocks; blk += 8) {
    const int16x8_t z = vld1q_s16(roots + blk);
    if constexpr (K == 4) {
      const int16x8x4_t x = vld4q_s16(in + 4 * blk);
      const int16x8_t a0 = x.val[0], a1 = x.val[1], a2 = x.val[2], a3 = x.val[3];
      const int16x8_t s = montgomery(mls(mul(a2, a2), a1, vaddq_s16(a3, a3)));
      const int16x8_t f = montgomery(mla(mul(a0, a0), s, z));
      const int16x8_t t = montgomery(mul(a3, a3));
      const int16x8_t gg = montgomery(mla(mls(mul(a1, a1), a0, vaddq_s16(a2, a2)), t, z));
      const int16x8_t g2 = montgomery(mul(gg, gg));
      vst1q_s16(norm + blk, montgomery(mls(mul(f, f), g2, z)));
      const int16x8_t ga2 = montgomery(mul(gg, a2));
      const int16x8_t ga3 = montgomery(mul(gg, a3));
      const int16x8_t nf = vnegq_s16(f);
      int16x8x4_t o;
      o.val[0] = montgomery(mla(mul(f, a0), ga2, z));
      o.val[1] = montgomery(mla(mul(nf, a1), vnegq_s16(ga3), z));
      o.val[2] = montgomery(mla(mul(f, a2), gg, a0));
      o.val[3] = montgomery(mla(mul(nf, a3), vnegq_s16(gg), a1));
      vst4q_s16(cof + 4 * blk, o);
    } else {
      static_assert(K == 3, "blocks of degree 3 or 4");
      const int16x8x3_t x = vld3q_s16(in + 3 * blk);
      const int16x8_t a0 = x.val[0], a1 = x.val[1], a2 = x.val[2];
      const int16x8_t t12 = montgomery(mul(a1, a2));
      const int16x8_t t22 = montgomery(mul(a2, a2));
      int16x8x3_t e;
      e.val[0] = montgomery(mls(mul(a0, a0), t12, z));
      e.val[1] = montgomery(mls(mul(t22, z), a0, a1));
      e.val[2] = montgomery(mls(mul(a1, a1), a0, a2));
      const int16x8_t s = montgomery(mla(mul(a1, e.val[2]), a2, e.val[1]));
      vst1q_s16(norm + blk, montgomery(mla(mul(a0, e.val[0]), s, z)));
      vst3q_s16(cof + 3 * blk, e);
    }
  }
}

}  // namespace ntrup_neon

#endif
#endif
