// NEON twins of the bit-matrix products of aimer/field.h, and its field
// product on PMULL, for arm64 (where NEON is part of the base architecture;
// chosen with zelm_use_neon(), zelm_use_sha3() and zelm_use_pmull()).
// Included by aimer/field.h after the element type and the reduction.
//
// The masked product takes the rows two at a time: LD2, LD3 or LD4 (for
// rows of 2, 3 or 4 words) loads rows i and i + 1 with word k of both in
// one register, (row_i.w[k], row_(i+1).w[k]).  The masks of input bits i
// and i + 1 sit in the two lanes of one register: CMTST of the input word
// (in both lanes) against (1 << i, 1 << (i + 1)) sets a lane to all ones
// exactly when its bit is set.  Four such constants cover eight bits, and
// the word moves down by eight after each eight rows.  Each word register
// is ANDed with the mask pair and XORed into the accumulator of that word;
// at the end the two lanes of each accumulator (the sums over even and odd
// rows) are XORed together.  With the SHA3 instructions one BCAX does the
// AND and the XOR of a word.  The input bits only ever become masks: no
// branch and no load address depends on them.
//
// The table form aimer_matrix_table_apply, for PUBLIC vectors only (its
// nibbles pick table entries, as in the portable code), is one load and
// XOR per nibble on 128-bit registers.  The field product and squarings on
// PMULL keep the reduction in the same function.
#ifndef ZELM_AIMER_FIELD_ARM64_H
#define ZELM_AIMER_FIELD_ARM64_H

#include "aimer/clmul.h"
#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

#include <cstdint>
#include <utility>

namespace aimer_neon {

// The constant that CMTST takes for input bits 2k and 2k + 1 (k < 4) of
// (w, w): each lane tests its own bit, (1 << 2k, 1 << (2k + 1)).
ZELM_ALWAYS_INLINE inline uint64x2_t bit_pair(unsigned k) {
  return vcombine_u64(vcreate_u64(1ull << (2 * k)), vcreate_u64(2ull << (2 * k)));
}

// Rows r and r + 1 (W words each): t[k] = (word k of row r, word k of row
// r + 1), by LD2, LD3 or LD4.
template <unsigned W>
ZELM_ALWAYS_INLINE inline void load_rows2(uint64x2_t *t, const uint64_t *r) {
  if constexpr (W == 2) {
    const uint64x2x2_t l = vld2q_u64(r);
    t[0] = l.val[0];
    t[1] = l.val[1];
  } else if constexpr (W == 3) {
    const uint64x2x3_t l = vld3q_u64(r);
    t[0] = l.val[0];
    t[1] = l.val[1];
    t[2] = l.val[2];
  } else {
    static_assert(W == 4, "rows of 2, 3 or 4 words");
    const uint64x2x4_t l = vld4q_u64(r);
    t[0] = l.val[0];
    t[1] = l.val[1];
    t[2] = l.val[2];
    t[3] = l.val[3];
  }
}

// acc[k] ^= (word k of rows r and r + 1) & m.
template <unsigned W>
ZELM_ALWAYS_INLINE inline void rows2(uint64x2_t *acc, const uint64_t *r, uint64x2_t m) {
  uint64x2_t t[W];
  load_rows2<W>(t, r);
  acc[0] = veorq_u64(acc[0], vandq_u64(t[0], m));
  acc[1] = veorq_u64(acc[1], vandq_u64(t[1], m));
  if constexpr (W >= 3) acc[2] = veorq_u64(acc[2], vandq_u64(t[2], m));
  if constexpr (W == 4) acc[3] = veorq_u64(acc[3], vandq_u64(t[3], m));
}

// out[k] = the XOR of the two lanes of acc[k] (the sums over even and odd
// rows).
template <unsigned W>
ZELM_ALWAYS_INLINE inline void fold_lanes(uint64_t *out, const uint64x2_t *acc) {
  out[0] = vgetq_lane_u64(acc[0], 0) ^ vgetq_lane_u64(acc[0], 1);
  out[1] = vgetq_lane_u64(acc[1], 0) ^ vgetq_lane_u64(acc[1], 1);
  if constexpr (W >= 3) out[2] = vgetq_lane_u64(acc[2], 0) ^ vgetq_lane_u64(acc[2], 1);
  if constexpr (W == 4) out[3] = vgetq_lane_u64(acc[3], 0) ^ vgetq_lane_u64(acc[3], 1);
}

#if ZELM_ARM64_SHA3
#define ZELM_AIMER_SHA3_OP ZELM_TARGET_SHA3 ZELM_ALWAYS_INLINE inline
// a ^ (b & ~c), one BCAX.
#if defined(__clang__) && !defined(__ARM_FEATURE_SHA3)
// Clang declares the intrinsic only for files compiled for SHA3; this is
// the builtin behind it (51: two 64-bit lanes).
ZELM_AIMER_SHA3_OP uint64x2_t bcax(uint64x2_t a, uint64x2_t b, uint64x2_t c) {
  return reinterpret_cast<uint64x2_t>(__builtin_neon_vbcaxq_v(
      reinterpret_cast<int8x16_t>(a), reinterpret_cast<int8x16_t>(b),
      reinterpret_cast<int8x16_t>(c), 51));
}
#else
ZELM_AIMER_SHA3_OP uint64x2_t bcax(uint64x2_t a, uint64x2_t b, uint64x2_t c) {
  return vbcaxq_u64(a, b, c);
}
#endif

// acc[k] ^= (word k of rows r and r + 1) & ~nm, with the complemented mask
// pair nm: one BCAX a word.
template <unsigned W>
ZELM_AIMER_SHA3_OP void rows2_bcax(uint64x2_t *acc, const uint64_t *r, uint64x2_t nm) {
  uint64x2_t t[W];
  load_rows2<W>(t, r);
  acc[0] = bcax(acc[0], t[0], nm);
  acc[1] = bcax(acc[1], t[1], nm);
  if constexpr (W >= 3) acc[2] = bcax(acc[2], t[2], nm);
  if constexpr (W == 4) acc[3] = bcax(acc[3], t[3], nm);
}
#undef ZELM_AIMER_SHA3_OP
#endif

// The entries that the 16 nibbles of one PUBLIC input word pick from the
// table t of its 16 groups (16 entries of W words each) XORed into the
// accumulators: words 0-1 in a0, word 2 in a2 (W = 3) or words 2-3 in a1.
template <unsigned W, int... Q>
ZELM_ALWAYS_INLINE inline void table_word(uint64x2_t &a0, uint64x2_t &a1, uint64x1_t &a2,
                                          uint64_t word, const uint64_t *t,
                                          std::integer_sequence<int, Q...>) {
  (
      [&] {
        const uint64_t *e = t + (16 * Q + ((word >> (4 * Q)) & 15)) * W;
        a0 = veorq_u64(a0, vld1q_u64(e));
        if constexpr (W == 3) a2 = veor_u64(a2, vld1_u64(e + 2));
        if constexpr (W == 4) a1 = veorq_u64(a1, vld1q_u64(e + 2));
      }(),
      ...);
}

}  // namespace aimer_neon

// out (W words) = a times the matrix of 64W rows of W words at rows; only
// the first `words` words of a take part.  Same result as the portable
// aimer_matrix_apply.
template <unsigned W>
inline void aimer_matrix_apply_neon(uint64_t *out, const uint64_t *a, const uint64_t *rows,
                                    unsigned words) {
  const uint64x2_t c0 = aimer_neon::bit_pair(0), c1 = aimer_neon::bit_pair(1);
  const uint64x2_t c2 = aimer_neon::bit_pair(2), c3 = aimer_neon::bit_pair(3);
  uint64x2_t acc[W];
  for (unsigned k = 0; k < W; ++k) acc[k] = vdupq_n_u64(0);
  const uint64_t *r = rows;
  for (unsigned j = 0; j < words; ++j) {
    uint64x2_t v = vdupq_n_u64(a[j]);
    // Eight rows a step; the word moves down by eight bits.
    for (unsigned i = 0; i < 64; i += 8) {
      aimer_neon::rows2<W>(acc, r, vtstq_u64(v, c0));
      aimer_neon::rows2<W>(acc, r + 2 * W, vtstq_u64(v, c1));
      aimer_neon::rows2<W>(acc, r + 4 * W, vtstq_u64(v, c2));
      aimer_neon::rows2<W>(acc, r + 6 * W, vtstq_u64(v, c3));
      v = vshrq_n_u64(v, 8);
      r += 8 * W;
    }
  }
  aimer_neon::fold_lanes<W>(out, acc);
}

#if ZELM_ARM64_SHA3
// The same with the SHA3 instructions' BCAX doing each AND and XOR; the
// masks come from the complemented word, so CMTST gives their complements
// directly.  Call only when zelm_use_sha3() is true.
template <unsigned W>
ZELM_TARGET_SHA3 inline void aimer_matrix_apply_sha3(uint64_t *out, const uint64_t *a,
                                                     const uint64_t *rows, unsigned words) {
  const uint64x2_t c0 = aimer_neon::bit_pair(0), c1 = aimer_neon::bit_pair(1);
  const uint64x2_t c2 = aimer_neon::bit_pair(2), c3 = aimer_neon::bit_pair(3);
  uint64x2_t acc[W];
  for (unsigned k = 0; k < W; ++k) acc[k] = vdupq_n_u64(0);
  const uint64_t *r = rows;
  for (unsigned j = 0; j < words; ++j) {
    uint64x2_t v = vdupq_n_u64(~a[j]);
    for (unsigned i = 0; i < 64; i += 8) {
      aimer_neon::rows2_bcax<W>(acc, r, vtstq_u64(v, c0));
      aimer_neon::rows2_bcax<W>(acc, r + 2 * W, vtstq_u64(v, c1));
      aimer_neon::rows2_bcax<W>(acc, r + 4 * W, vtstq_u64(v, c2));
      aimer_neon::rows2_bcax<W>(acc, r + 6 * W, vtstq_u64(v, c3));
      v = vshrq_n_u64(v, 8);
      r += 8 * W;
    }
  }
  aimer_neon::fold_lanes<W>(out, acc);
}
#endif

// Field products and k squarings on PMULL (aimer/clmul_arm64.h), the
// reduction inlined; call only when zelm_use_pmull() is true.
template <unsigned W>
ZELM_TARGET_PMULL ZELM_FLATTEN inline void aimer_gf_mul_pmull(aimer_gf<W> &out,
                                                             const aimer_gf<W> &a,
                                                             const aimer_gf<W> &b) {
  uint64_t p[2 * W];
  aimer_mul_wide_pmull<W>(p, a.w, b.w);
  aimer_gf_reduce<W>(out, p);
}

namespace aimer_neon {

// The 128-bit carry-less products of the low words and of the high words of
// a and b.
ZELM_TARGET_PMULL ZELM_ALWAYS_INLINE inline uint64x2_t pmull_lo(uint64x2_t a, uint64x2_t b) {
  return vreinterpretq_u64_p128(vmull_p64(vgetq_lane_p64(vreinterpretq_p64_u64(a), 0),
                                          vgetq_lane_p64(vreinterpretq_p64_u64(b), 0)));
}
ZELM_TARGET_PMULL ZELM_ALWAYS_INLINE inline uint64x2_t pmull_hi(uint64x2_t a, uint64x2_t b) {
  return vreinterpretq_u64_p128(
      vmull_high_p64(vreinterpretq_p64_u64(a), vreinterpretq_p64_u64(b)));
}

// r(x) = x^n mod the field polynomial (the low terms), in both lanes.
template <unsigned W>
ZELM_ALWAYS_INLINE inline uint64x2_t reduction_poly() {
  return vdupq_n_u64(1 | (1ull << aimer_field_poly<W>::s1) | (1ull << aimer_field_poly<W>::s2) |
                     (1ull << aimer_field_poly<W>::s3));
}

// One squaring of the 4-word element (x0, x1) = ((w0, w1), (w2, w3)), all in
// vector registers.  The square's words p0 .. p7 come from four PMULLs (the
// cross products cancel); its upper half H = p4 .. p7 is replaced by H r(x):
// four more PMULLs by r give h_i r, which overlap their neighbours by one
// word, and the few bits of H r at or above x^256 (the high word of h3 r,
// below 2^9) go round once more, times r, into word 0.
ZELM_TARGET_PMULL ZELM_ALWAYS_INLINE inline void sqr4(uint64x2_t &x0, uint64x2_t &x1,
                                                      uint64x2_t rr, uint64x2_t zero) {
  const uint64x2_t p01 = pmull_lo(x0, x0), p23 = pmull_hi(x0, x0);
  const uint64x2_t p45 = pmull_lo(x1, x1), p67 = pmull_hi(x1, x1);
  const uint64x2_t q0 = pmull_lo(p45, rr), q1 = pmull_hi(p45, rr);  // h0 r, h1 r
  const uint64x2_t q2 = pmull_lo(p67, rr), q3 = pmull_hi(p67, rr);  // h2 r, h3 r
  const uint64x2_t top = pmull_hi(q3, rr);
  x0 = veorq_u64(veorq_u64(p01, q0), veorq_u64(vextq_u64(zero, q1, 1), top));
  x1 = veorq_u64(veorq_u64(p23, q2), vextq_u64(q1, q3, 1));
}

}  // namespace aimer_neon

template <unsigned W>
ZELM_TARGET_PMULL ZELM_FLATTEN inline void aimer_gf_sqr_n_pmull(aimer_gf<W> &out,
                                                               const aimer_gf<W> &a,
                                                               unsigned k) {
  if constexpr (W == 4) {
    // The element stays in two vector registers for the whole chain.
    const uint64x2_t rr = aimer_neon::reduction_poly<4>(), zero = vdupq_n_u64(0);
    uint64x2_t x0 = vld1q_u64(a.w), x1 = vld1q_u64(a.w + 2);
    for (unsigned i = 0; i < k; ++i) aimer_neon::sqr4(x0, x1, rr, zero);
    vst1q_u64(out.w, x0);
    vst1q_u64(out.w + 2, x1);
  } else {
    aimer_gf<W> t = a;
    for (unsigned i = 0; i < k; ++i) {
      uint64_t p[2 * W];
      aimer_sqr_wide_pmull<W>(p, t.w);
      aimer_gf_reduce<W>(t, p);
    }
    out = t;
  }
}

namespace aimer_neon {

// One pair of rows (r, r + 1) of an aimer_lu_apply pass for input word J:
// on the Lower pass the words before J in full and word J through the
// triangle masks tri (the bits below each row's own bit), on the upper pass
// word J through tri (the bits above) and the words after J in full.  m is
// the pair of input-bit masks.
template <unsigned W, unsigned J, bool Lower, unsigned... K>
ZELM_ALWAYS_INLINE inline void lu_rows2(uint64x2_t *acc, const uint64_t *r, uint64x2_t m,
                                        uint64x2_t tri, std::integer_sequence<unsigned, K...>) {
  uint64x2_t t[W];
  load_rows2<W>(t, r);
  const uint64x2_t mt = vandq_u64(m, tri);
  (
      [&] {
        if constexpr (K == J) acc[K] = veorq_u64(acc[K], vandq_u64(t[K], mt));
        else if constexpr (Lower ? K < J : K > J) acc[K] = veorq_u64(acc[K], vandq_u64(t[K], m));
      }(),
      ...);
}

// lu_rows2 for the next pair of rows, then the rows and the triangle masks
// move on by two.
template <unsigned W, unsigned J, bool Lower>
ZELM_ALWAYS_INLINE inline void lu_step(uint64x2_t *acc, const uint64_t *&r, uint64x2_t m,
                                       uint64x2_t &tri) {
  lu_rows2<W, J, Lower>(acc, r, m, tri, std::make_integer_sequence<unsigned, W>());
  tri = Lower ? vorrq_u64(vshlq_n_u64(tri, 2), vdupq_n_u64(3)) : vshlq_n_u64(tri, 2);
  r += 2 * W;
}

// The rows of input word J and of the words after it (as aimer_lu_pass).
// The triangle masks of rows 2p and 2p + 1 of the word move up by two bits
// from pair to pair: below (2^2p - 1, 2^(2p+1) - 1), above the complements
// of (2^(2p+1) - 1, 2^(2p+2) - 1), the lane of row 63 becoming 0.
template <unsigned W, unsigned J, bool Lower>
inline void lu_pass(uint64x2_t *acc, const uint64_t *in, const uint64_t *rows) {
  if constexpr (J < W) {
    const uint64x2_t c0 = bit_pair(0), c1 = bit_pair(1), c2 = bit_pair(2), c3 = bit_pair(3);
    uint64x2_t tri = Lower ? vcombine_u64(vcreate_u64(0), vcreate_u64(1))
                           : vcombine_u64(vcreate_u64(~0ull << 1), vcreate_u64(~0ull << 2));
    const uint64_t *r = rows + 64 * W * J;
    uint64x2_t v = vdupq_n_u64(in[J]);
    // The accumulators in locals: through acc they would go back to memory
    // after every pair (acc might alias the rows).
    uint64x2_t a[W];
    for (unsigned k = 0; k < W; ++k) a[k] = acc[k];
    // Eight rows a step; the word moves down by eight bits.
    for (unsigned i = 0; i < 64; i += 8) {
      lu_step<W, J, Lower>(a, r, vtstq_u64(v, c0), tri);
      lu_step<W, J, Lower>(a, r, vtstq_u64(v, c1), tri);
      lu_step<W, J, Lower>(a, r, vtstq_u64(v, c2), tri);
      lu_step<W, J, Lower>(a, r, vtstq_u64(v, c3), tri);
      v = vshrq_n_u64(v, 8);
    }
    for (unsigned k = 0; k < W; ++k) acc[k] = a[k];
    lu_pass<W, J + 1, Lower>(acc, in, rows);
  }
}

}  // namespace aimer_neon

// out = a L U for the factors cut from the 64W rows of W words at rows (as
// the portable aimer_lu_apply): two masked passes with the rows two at a
// time, each accumulator's second lane summing the odd rows.  a and a L
// only ever become masks.
template <unsigned W>
inline void aimer_lu_apply_neon(uint64_t *out, const uint64_t *a, const uint64_t *rows) {
  uint64x2_t acc[W];
  uint64_t y[W];
  for (unsigned k = 0; k < W; ++k) acc[k] = vcombine_u64(vcreate_u64(a[k]), vcreate_u64(0));
  aimer_neon::lu_pass<W, 0, true>(acc, a, rows);
  aimer_neon::fold_lanes<W>(y, acc);
  for (unsigned k = 0; k < W; ++k) acc[k] = vcombine_u64(vcreate_u64(y[k]), vcreate_u64(0));
  aimer_neon::lu_pass<W, 0, false>(acc, y, rows);
  aimer_neon::fold_lanes<W>(out, acc);
}

// out = a times the matrix of a table (aimer_matrix_table, entries at t)
// for a public a; only the first `words` words of a take part.
template <unsigned W>
inline void aimer_matrix_table_apply_neon(uint64_t *out, const uint64_t *a, const uint64_t *t,
                                          unsigned words) {
  uint64x2_t a0 = vdupq_n_u64(0), a1 = vdupq_n_u64(0);
  uint64x1_t a2 = vcreate_u64(0);
  for (unsigned j = 0; j < words; ++j)
    aimer_neon::table_word<W>(a0, a1, a2, a[j], t + 256 * W * j,
                              std::make_integer_sequence<int, 16>());
  out[0] = vgetq_lane_u64(a0, 0);
  out[1] = vgetq_lane_u64(a0, 1);
  if constexpr (W == 3) out[2] = vget_lane_u64(a2, 0);
  if constexpr (W == 4) {
    out[2] = vgetq_lane_u64(a1, 0);
    out[3] = vgetq_lane_u64(a1, 1);
  }
}

#endif  // ZELM_ARM64

#endif
