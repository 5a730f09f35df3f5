// Polynomials of Z[x]/(x^256 + 1) with 16-bit coefficients, their product
// (Toom-Cook 4 over two levels of Karatsuba, exact modulo 2^13, also kept as
// evaluated operands and unjoined sums for the module products) and rounding.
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
#include <utility>

#include "common/cpu.h"
#include "smaug/params.h"
#include "smaug/poly_arm64.h"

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

// r[0 .. 31] += a * b for 16-coefficient operands by schoolbook, modulo
// 2^16 (r[31] is left as it was).  Row i adds a[i] times b shifted up by i, read from a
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
    r[l] = static_cast<uint16_t>(r[l] + acc0[l]);
    r[8 + l] = static_cast<uint16_t>(r[8 + l] + acc1[l]);
    r[16 + l] = static_cast<uint16_t>(r[16 + l] + acc2[l]);
    r[24 + l] = static_cast<uint16_t>(r[24 + l] + acc3[l]);
  }
}
#undef ZELM_SMAUG_ROW_LOOP
#undef ZELM_SMAUG_LANE_LOOP

// The seven Toom-Cook 4 points each take a 64-coefficient product, done by
// two levels of Karatsuba over nine 16 x 16 products: leaf m of point t is
// part m of the split below.  For parts P0 .. P3 of 16 coefficients the
// leaves are P0, P1, P0+P1, P2, P3, P2+P3, P0+P2, P1+P3, P0+P1+P2+P3.
constexpr unsigned leaves_per_point = 9;
constexpr unsigned leaves = 7 * leaves_per_point;
constexpr unsigned leaf_len = 16;

// Karatsuba split of a 64-coefficient operand into its nine leaves.
inline void karatsuba_split(uint16_t out[leaves_per_point][leaf_len], const uint16_t *a) {
  for (unsigned j = 0; j < leaf_len; j++) {
    const uint16_t p0 = a[j], p1 = a[16 + j], p2 = a[32 + j], p3 = a[48 + j];
    const uint16_t p02 = static_cast<uint16_t>(p0 + p2), p13 = static_cast<uint16_t>(p1 + p3);
    out[0][j] = p0;
    out[1][j] = p1;
    out[2][j] = static_cast<uint16_t>(p0 + p1);
    out[3][j] = p2;
    out[4][j] = p3;
    out[5][j] = static_cast<uint16_t>(p2 + p3);
    out[6][j] = p02;
    out[7][j] = p13;
    out[8][j] = static_cast<uint16_t>(p02 + p13);
  }
}

// r[0 .. 4H-1] = lo + (mid - lo - hi) x^H + hi x^2H from the three products
// (2H words each, the last one zero) of a Karatsuba step on H-coefficient
// halves.
template <unsigned H>
inline void karatsuba_join(uint16_t *r, const uint16_t *lo, const uint16_t *hi,
                           const uint16_t *mid) {
  for (unsigned i = 0; i < 2 * H; i++) {
    r[i] = lo[i];
    r[i + 2 * H] = hi[i];
  }
  for (unsigned i = 0; i < 2 * H; i++)
    r[i + H] = static_cast<uint16_t>(r[i + H] + mid[i] - lo[i] - hi[i]);
}

// The seven Toom-Cook 4 evaluations of a 256-coefficient operand at the
// points inf, 2, 1, -1, 1/2 (times 8), -1/2 (times 8) and 0, of the operand's
// words read as signed and shifted right by `shift` (0: as they are).
template <class P>
inline void toom4_evaluate(uint16_t w[7][quarter], const uint16_t *a, unsigned shift) {
  for (unsigned j = 0; j < quarter; j++) {
    const uint16_t a0 = smaug_signed_shift(a[j], shift),
                   a1 = smaug_signed_shift(a[quarter + j], shift),
                   a2 = smaug_signed_shift(a[2 * quarter + j], shift),
                   a3 = smaug_signed_shift(a[3 * quarter + j], shift);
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

// An operand of the product evaluated at the seven Toom-Cook points and split
// into its Karatsuba leaves.  A polynomial that takes part in several
// products (the secret or ephemeral vector) is evaluated once.
struct smaug_poly_split {
  alignas(32) uint16_t leaf[smaug_detail::leaves][smaug_detail::leaf_len];
};

// A sum of products kept as the sums of their leaf products.  Everything
// after the leaf products is linear, so a sum of products is joined and
// interpolated once, and the divisions of the interpolation stay exact.
struct smaug_product_sum {
  alignas(32) uint16_t leaf[smaug_detail::leaves][2 * smaug_detail::leaf_len];
};

// out = the split of a's words read as signed and shifted right by `shift`
// (0 for the small polynomials; 16 - log_q for left-aligned ones, which
// gives their centred values).
template <class P>
inline void smaug_poly_split_eval(smaug_poly_split *out, const smaug_poly *a, unsigned shift) {
  using namespace smaug_detail;
  uint16_t w[7][quarter];
  toom4_evaluate<P>(w, a->coeffs, shift);
  for (unsigned t = 0; t < 7; t++)
    karatsuba_split(out->leaf + t * leaves_per_point, w[t]);
}

template <class P>
inline void smaug_product_sum_zero(smaug_product_sum *sum) {
  for (auto &leaf : sum->leaf)
    for (auto &c : leaf) c = 0;
}

// sum <- sum + a*b, leaf by leaf (on arm64 with NEON, poly_arm64.h).
template <class P>
inline void smaug_product_sum_mul_acc(smaug_product_sum *sum, const smaug_poly_split *a,
                                      const smaug_poly_split *b) {
#if ZELM_ARM64
  if (zelm_use_neon()) {
    for (unsigned m = 0; m < smaug_detail::leaves; m++)
      smaug_detail::schoolbook16_neon(sum->leaf[m], a->leaf[m], b->leaf[m]);
    return;
  }
#endif
  for (unsigned m = 0; m < smaug_detail::leaves; m++)
    smaug_detail::schoolbook16<P>(sum->leaf[m], a->leaf[m], b->leaf[m]);
}

// out = the polynomial of sum in Z_(2^16)[x]/(x^256 + 1).  Only the low 13
// bits of every coefficient are defined: the interpolation divides by 2, 8, 2
// and 4 (beside the odd 3, 9 and 15) and so loses up to three top bits.
// Every caller scales the result up by at least 2^5 before using it.
template <class P>
inline void smaug_product_sum_finish(smaug_poly *out, const smaug_product_sum *sum) {
  using namespace smaug_detail;
  // Join the leaves of each point: two Karatsuba levels give the 127
  // coefficients (and a zero) of the point's product.
  uint16_t w[7][2 * quarter];
  for (unsigned t = 0; t < 7; t++) {
    const uint16_t(*l)[2 * leaf_len] = sum->leaf + t * leaves_per_point;
    uint16_t lo[64], hi[64], mid[64];
    karatsuba_join<16>(lo, l[0], l[1], l[2]);
    karatsuba_join<16>(hi, l[3], l[4], l[5]);
    karatsuba_join<16>(mid, l[6], l[7], l[8]);
    karatsuba_join<32>(w[t], lo, hi, mid);
  }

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
    out->coeffs[i] = static_cast<uint16_t>(g[i] - g[i + smaug_n]);
}

// acc <- acc + a*b in Z_(2^16)[x]/(x^256 + 1), exact modulo 2^13 (see
// smaug_product_sum_finish).
template <class P>
inline void smaug_poly_mul_acc(smaug_poly *acc, const smaug_poly *a, const smaug_poly *b) {
  smaug_poly_split sa, sb;
  smaug_product_sum sum;
  smaug_poly product;
  smaug_poly_split_eval<P>(&sa, a, 0);
  smaug_poly_split_eval<P>(&sb, b, 0);
  smaug_product_sum_zero<P>(&sum);
  smaug_product_sum_mul_acc<P>(&sum, &sa, &sb);
  smaug_product_sum_finish<P>(&product, &sum);
  for (unsigned i = 0; i < smaug_n; i++)
    acc->coeffs[i] = static_cast<uint16_t>(acc->coeffs[i] + product.coeffs[i]);
}

#endif
