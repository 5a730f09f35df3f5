// Polynomials of Z[x]/(x^256 + 1) with 16-bit coefficients, their product
// (Toom-Cook 4 over two levels of Karatsuba, exact modulo 2^13) and rounding.
//
// All coefficient arithmetic wraps modulo 2^16.  Polynomials modulo a power of
// two 2^w are kept left-aligned: value v sits in the top w bits of its word, so
// that sums wrap for free and changing modulus is a shift.
//
// Everything is a template over the variant's parameter struct so that each
// variant owns its own instances; the loops run on 16-bit lanes and are
// written for the compiler to vectorise.
#ifndef ZELM_SMAUG_POLY_H
#define ZELM_SMAUG_POLY_H

#include <cstddef>
#include <cstdint>

#include "smaug/params.h"

struct smaug_poly {
  alignas(32) uint16_t coeffs[smaug_n];
};

template <class P>
inline void smaug_poly_zero(smaug_poly *a) {
  for (unsigned i = 0; i < smaug_n; i++) a->coeffs[i] = 0;
}

// x*2^w / 2^16 rounded to nearest (ties upward), modulo 2^w; 1 <= w <= 15.
inline uint16_t smaug_round(uint16_t x, unsigned w) {
  return static_cast<uint16_t>(static_cast<uint16_t>(x + (1u << (15 - w))) >> (16 - w));
}

// Word read as signed, shifted right arithmetically: the centred value of a
// left-aligned coefficient (shift 16 - w).
inline uint16_t smaug_signed_shift(uint16_t x, unsigned shift) {
  return static_cast<uint16_t>(static_cast<int16_t>(x) >> shift);
}

namespace smaug_detail {

// Products are kept in buffers of 2N words whose last word stays zero, so
// that every loop runs a multiple of eight 16-bit lanes.
constexpr unsigned quarter = smaug_n / 4;  // 64: Toom-Cook part length

// Loop hints for the 16 x 16 schoolbook below, whose good shape is eight
// 16-bit lanes per statement with the accumulators in registers.  Left to
// themselves, GCC at -O3 unrolls the eight-lane loops completely before its
// vectoriser runs and then emits scalar code, and Clang vectorises the row
// loop on 32-bit lanes; each hint stops one of them.  Other compilers see no
// pragma.
#if defined(__clang__)
#define ZELM_SMAUG_ROW_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#define ZELM_SMAUG_LANE_LOOP
#elif defined(__GNUC__)
#define ZELM_SMAUG_ROW_LOOP
#define ZELM_SMAUG_LANE_LOOP _Pragma("GCC unroll 1")
#else
#define ZELM_SMAUG_ROW_LOOP
#define ZELM_SMAUG_LANE_LOOP
#endif

// r[0 .. 31] = a * b for 16-coefficient operands by schoolbook, modulo 2^16
// (r[31] = 0).  Row i adds a[i] times b shifted up by i, read from a
// zero-padded copy; rows 0-7 touch only r[0 .. 23] and rows 8-15 only
// r[8 .. 31], so each half updates three 8-lane accumulators, which stay in
// registers across the rows.
template <class P>
inline void schoolbook16(uint16_t *r, const uint16_t *a, const uint16_t *b) {
  alignas(16) uint16_t padded[40] = {0};
  for (unsigned j = 0; j < 16; j++) padded[8 + j] = b[j];
  uint16_t acc0[8] = {0}, acc1[8] = {0}, acc2[8] = {0}, acc3[8] = {0};
  ZELM_SMAUG_ROW_LOOP
  for (unsigned i = 0; i < 8; i++) {
    const uint32_t ai = a[i];
    const uint16_t *shifted = padded + 8 - i;  // shifted[k] = b[k - i]
    ZELM_SMAUG_LANE_LOOP
    for (unsigned l = 0; l < 8; l++) {
      acc0[l] = static_cast<uint16_t>(acc0[l] + ai * shifted[l]);
      acc1[l] = static_cast<uint16_t>(acc1[l] + ai * shifted[8 + l]);
      acc2[l] = static_cast<uint16_t>(acc2[l] + ai * shifted[16 + l]);
    }
  }
  ZELM_SMAUG_ROW_LOOP
  for (unsigned i = 8; i < 16; i++) {
    const uint32_t ai = a[i];
    const uint16_t *shifted = padded + 16 - i;  // shifted[k] = b[k + 8 - i]
    ZELM_SMAUG_LANE_LOOP
    for (unsigned l = 0; l < 8; l++) {
      acc1[l] = static_cast<uint16_t>(acc1[l] + ai * shifted[l]);
      acc2[l] = static_cast<uint16_t>(acc2[l] + ai * shifted[8 + l]);
      acc3[l] = static_cast<uint16_t>(acc3[l] + ai * shifted[16 + l]);
    }
  }
  for (unsigned l = 0; l < 8; l++) {
    r[l] = acc0[l];
    r[8 + l] = acc1[l];
    r[16 + l] = acc2[l];
    r[24 + l] = acc3[l];
  }
}

// r[0 .. 2N-1] = a * b (r[2N-1] = 0), Karatsuba down to 16-coefficient
// schoolbook products: nine of them for N = 64.
template <class P, unsigned N>
inline void karatsuba(uint16_t *r, const uint16_t *a, const uint16_t *b) {
  if constexpr (N == 16) {
    schoolbook16<P>(r, a, b);
  } else {
    constexpr unsigned H = N / 2;
    uint16_t lo[2 * H], hi[2 * H], mid[2 * H];
    uint16_t as[H], bs[H];
    karatsuba<P, H>(lo, a, b);
    karatsuba<P, H>(hi, a + H, b + H);
    for (unsigned i = 0; i < H; i++) {
      as[i] = static_cast<uint16_t>(a[i] + a[i + H]);
      bs[i] = static_cast<uint16_t>(b[i] + b[i + H]);
    }
    karatsuba<P, H>(mid, as, bs);
    for (unsigned i = 0; i < 2 * H; i++) mid[i] = static_cast<uint16_t>(mid[i] - lo[i] - hi[i]);
    // r = lo + mid*x^H + hi*x^2H; the halves of lo and hi do not overlap.
    for (unsigned i = 0; i < 2 * H; i++) {
      r[i] = lo[i];
      r[i + 2 * H] = hi[i];
    }
    for (unsigned i = 0; i < 2 * H; i++) r[i + H] = static_cast<uint16_t>(r[i + H] + mid[i]);
  }
}

// The seven Toom-Cook 4 evaluations of a 256-coefficient operand at the
// points inf, 2, 1, -1, 1/2 (times 8), -1/2 (times 8) and 0.
template <class P>
inline void toom4_evaluate(uint16_t w[7][quarter], const uint16_t *a) {
  for (unsigned j = 0; j < quarter; j++) {
    const uint16_t a0 = a[j], a1 = a[quarter + j], a2 = a[2 * quarter + j],
                   a3 = a[3 * quarter + j];
    const uint16_t even1 = static_cast<uint16_t>(a0 + a2);
    const uint16_t odd1 = static_cast<uint16_t>(a1 + a3);
    const uint16_t even8 = static_cast<uint16_t>(8 * a0 + 2 * a2);
    const uint16_t odd8 = static_cast<uint16_t>(4 * a1 + a3);
    w[0][j] = a3;
    w[1][j] = static_cast<uint16_t>(a0 + 2 * a1 + 4 * a2 + 8 * a3);
    w[2][j] = static_cast<uint16_t>(even1 + odd1);
    w[3][j] = static_cast<uint16_t>(even1 - odd1);
    w[4][j] = static_cast<uint16_t>(even8 + odd8);
    w[5][j] = static_cast<uint16_t>(even8 - odd8);
    w[6][j] = a0;
  }
}

// x / d for an exact multiple x of d = 2^s * m (m odd), modulo 2^(16-s):
// multiply by m^-1 modulo 2^16 and drop s bits.  The s top bits of the
// result are left undefined.
inline uint16_t exact_divide(uint16_t x, uint16_t inverse_of_odd, unsigned s) {
  return static_cast<uint16_t>(static_cast<uint16_t>(static_cast<uint32_t>(x) * inverse_of_odd) >> s);
}

}  // namespace smaug_detail

// acc <- acc + a*b in Z_(2^16)[x]/(x^256 + 1).  Only the low 13 bits of every
// coefficient are defined: the interpolation divides by 2, 8, 2 and 4 (beside
// the odd 3, 9 and 15) and so loses up to three top bits.  Every caller
// scales the result up by at least 2^5 before using it.
template <class P>
inline void smaug_poly_mul_acc(smaug_poly *acc, const smaug_poly *a, const smaug_poly *b) {
  using namespace smaug_detail;
  uint16_t wa[7][quarter], wb[7][quarter];
  uint16_t w[7][2 * quarter];
  toom4_evaluate<P>(wa, a->coeffs);
  toom4_evaluate<P>(wb, b->coeffs);
  for (unsigned t = 0; t < 7; t++) karatsuba<P, quarter>(w[t], wa[t], wb[t]);

  // Interpolation over 128 positions (the last one is all zeros).
  uint16_t g[2 * smaug_n] = {0};
  for (unsigned i = 0; i < 2 * quarter; i++) {
    uint16_t r0 = w[0][i], r1 = w[1][i], r2 = w[2][i], r3 = w[3][i], r4 = w[4][i],
             r5 = w[5][i], r6 = w[6][i];
    r1 = static_cast<uint16_t>(r1 + r4);
    r5 = static_cast<uint16_t>(r5 - r4);
    r3 = static_cast<uint16_t>(static_cast<uint16_t>(r3 - r2) >> 1);
    r4 = static_cast<uint16_t>(r4 - r0);
    r4 = static_cast<uint16_t>(r4 - 64 * r6);
    r4 = static_cast<uint16_t>(2 * r4 + r5);
    r2 = static_cast<uint16_t>(r2 + r3);
    r1 = static_cast<uint16_t>(r1 - 65 * r2);
    r2 = static_cast<uint16_t>(r2 - r6);
    r2 = static_cast<uint16_t>(r2 - r0);
    r1 = static_cast<uint16_t>(r1 + 45 * r2);
    r4 = exact_divide(static_cast<uint16_t>(r4 - 8 * r2), 43691, 3);   // / 24
    r5 = static_cast<uint16_t>(r5 + r1);
    r1 = exact_divide(static_cast<uint16_t>(r1 + 16 * r3), 36409, 1);  // / 18
    r3 = static_cast<uint16_t>(-(r3 + r1));
    r5 = exact_divide(static_cast<uint16_t>(30 * r1 - r5), 61167, 2);  // / 60
    r2 = static_cast<uint16_t>(r2 - r4);
    r1 = static_cast<uint16_t>(r1 - r5);
    g[i] = static_cast<uint16_t>(g[i] + r6);
    g[i + 64] = static_cast<uint16_t>(g[i + 64] + r5);
    g[i + 128] = static_cast<uint16_t>(g[i + 128] + r4);
    g[i + 192] = static_cast<uint16_t>(g[i + 192] + r3);
    g[i + 256] = static_cast<uint16_t>(g[i + 256] + r2);
    g[i + 320] = static_cast<uint16_t>(g[i + 320] + r1);
    g[i + 384] = static_cast<uint16_t>(g[i + 384] + r0);
  }
  // x^256 = -1: fold the upper half back with a sign change.
  for (unsigned i = 0; i < smaug_n; i++)
    acc->coeffs[i] = static_cast<uint16_t>(acc->coeffs[i] + g[i] - g[i + smaug_n]);
}

#endif
