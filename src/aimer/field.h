// Binary field arithmetic for AIMer: GF(2^64 W) for W = 2, 3, 4 words.
//
// An element is W little-endian 64-bit words; bit i of the element is the
// coefficient of x^i.  Every operation here runs in the same sequence of
// instructions whatever the operand values: the secret plaintext and its
// shares pass through all of them.
#ifndef ZELM_AIMER_FIELD_H
#define ZELM_AIMER_FIELD_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "aimer/clmul.h"
#include "common/endian.h"

template <unsigned W>
struct aimer_gf {
  uint64_t w[W];
};
// Arrays of elements are read and written as arrays of words.
static_assert(sizeof(aimer_gf<4>) == 32 && alignof(aimer_gf<4>) == alignof(uint64_t),
              "an element is its words, without padding");

// An n-by-n bit matrix: row i is the image of x^i.
template <unsigned W>
using aimer_matrix = aimer_gf<W>[64 * W];

// Exponents s1 > s2 > s3 of the reduction polynomial x^n + x^s1 + x^s2 + x^s3 + 1.
template <unsigned W>
struct aimer_field_poly {
  static constexpr unsigned s1 = 7, s2 = 2, s3 = 1;
};
template <>
struct aimer_field_poly<4> {
  static constexpr unsigned s1 = 10, s2 = 5, s3 = 2;
};

// The byte encoding: W little-endian words.  (The shared word loads; a
// byte-by-byte loop here is vectorized by compilers into long shuffle
// sequences.)
template <unsigned W>
inline void aimer_gf_from_bytes(aimer_gf<W> &out, const uint8_t *in) {
  for (unsigned j = 0; j < W; ++j) out.w[j] = load64_le(in + 8 * j);
}

template <unsigned W>
inline void aimer_gf_to_bytes(uint8_t *out, const aimer_gf<W> &a) {
  for (unsigned j = 0; j < W; ++j) store64_le(out + 8 * j, a.w[j]);
}

template <unsigned W>
inline void aimer_gf_set_zero(aimer_gf<W> &a) {
  for (unsigned j = 0; j < W; ++j) a.w[j] = 0;
}

template <unsigned W>
inline void aimer_gf_set_one(aimer_gf<W> &a) {
  a.w[0] = 1;
  for (unsigned j = 1; j < W; ++j) a.w[j] = 0;
}

template <unsigned W>
inline bool aimer_gf_is_zero(const aimer_gf<W> &a) {
  uint64_t t = 0;
  for (unsigned j = 0; j < W; ++j) t |= a.w[j];
  return t == 0;
}

template <unsigned W>
inline void aimer_gf_add(aimer_gf<W> &out, const aimer_gf<W> &a, const aimer_gf<W> &b) {
  for (unsigned j = 0; j < W; ++j) out.w[j] = a.w[j] ^ b.w[j];
}

template <unsigned W>
inline void aimer_gf_add_to(aimer_gf<W> &acc, const aimer_gf<W> &b) {
  for (unsigned j = 0; j < W; ++j) acc.w[j] ^= b.w[j];
}

// p (2W words, degree below 2n - 1) modulo the field polynomial.  The part
// H x^n is replaced by H r(x); the few bits of H r(x) at or above x^n come
// from the top word of H and are folded into H's bottom word first.
// (constexpr: the tables of clmul_x86.cpp are built with it.)
template <unsigned W>
constexpr void aimer_gf_reduce(aimer_gf<W> &out, const uint64_t *p) {
  constexpr unsigned s1 = aimer_field_poly<W>::s1;
  constexpr unsigned s2 = aimer_field_poly<W>::s2;
  constexpr unsigned s3 = aimer_field_poly<W>::s3;
  uint64_t h[W] = {};
  for (unsigned j = 0; j < W; ++j) h[j] = p[W + j];
  const uint64_t top = h[W - 1];
  h[0] ^= (top >> (64 - s1)) ^ (top >> (64 - s2)) ^ (top >> (64 - s3));
  out.w[0] = p[0] ^ h[0] ^ (h[0] << s1) ^ (h[0] << s2) ^ (h[0] << s3);
  for (unsigned j = 1; j < W; ++j) {
    out.w[j] = p[j] ^ h[j] ^ ((h[j] << s1) | (h[j - 1] >> (64 - s1))) ^
               ((h[j] << s2) | (h[j - 1] >> (64 - s2))) ^
               ((h[j] << s3) | (h[j - 1] >> (64 - s3)));
  }
}

// The arm64 twins (they use the element type and the reduction above).
#include "aimer/field_arm64.h"

// 128-bit carry-less product (a0 + a1 x^64)(b0 + b1 x^64) by Karatsuba.
inline void aimer_clmul128(uint64_t r[4], uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) {
  uint64_t l0, l1, h0, h1, m0, m1;
  aimer_clmul64(a0, b0, &l0, &l1);
  aimer_clmul64(a1, b1, &h0, &h1);
  aimer_clmul64(a0 ^ a1, b0 ^ b1, &m0, &m1);
  m0 ^= l0 ^ h0;
  m1 ^= l1 ^ h1;
  r[0] = l0;
  r[1] = l1 ^ m0;
  r[2] = h0 ^ m1;
  r[3] = h1;
}

// Full carry-less product of two elements, 2W words, from word products
// combined by Karatsuba.
template <unsigned W>
inline void aimer_gf_mul_wide_portable(uint64_t *p, const aimer_gf<W> &a, const aimer_gf<W> &b) {
  if constexpr (W == 2) {
    aimer_clmul128(p, a.w[0], a.w[1], b.w[0], b.w[1]);
  } else if constexpr (W == 3) {
    uint64_t d[3][2];
    for (unsigned i = 0; i < 3; ++i) aimer_clmul64(a.w[i], b.w[i], &d[i][0], &d[i][1]);
    uint64_t m01[2], m02[2], m12[2];
    aimer_clmul64(a.w[0] ^ a.w[1], b.w[0] ^ b.w[1], &m01[0], &m01[1]);
    aimer_clmul64(a.w[0] ^ a.w[2], b.w[0] ^ b.w[2], &m02[0], &m02[1]);
    aimer_clmul64(a.w[1] ^ a.w[2], b.w[1] ^ b.w[2], &m12[0], &m12[1]);
    for (unsigned k = 0; k < 2; ++k) {
      m01[k] ^= d[0][k] ^ d[1][k];
      m02[k] ^= d[0][k] ^ d[2][k];
      m12[k] ^= d[1][k] ^ d[2][k];
    }
    p[0] = d[0][0];
    p[1] = d[0][1] ^ m01[0];
    p[2] = d[1][0] ^ m01[1] ^ m02[0];
    p[3] = d[1][1] ^ m02[1] ^ m12[0];
    p[4] = d[2][0] ^ m12[1];
    p[5] = d[2][1];
  } else {
    static_assert(W == 4, "field of 2, 3 or 4 words");
    uint64_t lo[4], hi[4], mid[4];
    aimer_clmul128(lo, a.w[0], a.w[1], b.w[0], b.w[1]);
    aimer_clmul128(hi, a.w[2], a.w[3], b.w[2], b.w[3]);
    aimer_clmul128(mid, a.w[0] ^ a.w[2], a.w[1] ^ a.w[3], b.w[0] ^ b.w[2], b.w[1] ^ b.w[3]);
    for (unsigned k = 0; k < 4; ++k) mid[k] ^= lo[k] ^ hi[k];
    p[0] = lo[0];
    p[1] = lo[1];
    p[2] = lo[2] ^ mid[0];
    p[3] = lo[3] ^ mid[1];
    p[4] = hi[0] ^ mid[2];
    p[5] = hi[1] ^ mid[3];
    p[6] = hi[2];
    p[7] = hi[3];
  }
}

// Full carry-less product of two elements: 2W words.  (This and the
// reduced product only pick a path; always inlined, they cost their caller
// a flag test and no call.)
template <unsigned W>
ZELM_ALWAYS_INLINE inline void aimer_gf_mul_wide(uint64_t *p, const aimer_gf<W> &a,
                                                const aimer_gf<W> &b) {
#if ZELM_X86_64
  if (zelm_use_pclmul()) {
    if constexpr (W == 2) aimer_mul_wide_pclmul2(p, a.w, b.w);
    else if constexpr (W == 3) aimer_mul_wide_pclmul3(p, a.w, b.w);
    else aimer_mul_wide_pclmul4(p, a.w, b.w);
    return;
  }
#endif
#if ZELM_ARM64
  if (zelm_use_pmull()) {
    aimer_mul_wide_pmull<W>(p, a.w, b.w);
    return;
  }
#endif
  aimer_gf_mul_wide_portable<W>(p, a, b);
}

template <unsigned W>
ZELM_ALWAYS_INLINE inline void aimer_gf_mul(aimer_gf<W> &out, const aimer_gf<W> &a,
                                           const aimer_gf<W> &b) {
#if ZELM_ARM64
  if (zelm_use_pmull()) {
    aimer_gf_mul_pmull<W>(out, a, b);
    return;
  }
#endif
  uint64_t p[2 * W];
  aimer_gf_mul_wide<W>(p, a, b);
  aimer_gf_reduce<W>(out, p);
}

// Adds the unreduced product a*b to the 2W-word accumulator acc.
template <unsigned W>
inline void aimer_gf_mul_acc(uint64_t *acc, const aimer_gf<W> &a, const aimer_gf<W> &b) {
  uint64_t p[2 * W];
  aimer_gf_mul_wide<W>(p, a, b);
  for (unsigned k = 0; k < 2 * W; ++k) acc[k] ^= p[k];
}

// Bit i of the 32-bit value x moved to bit 2i of the result.
constexpr uint64_t aimer_spread32(uint64_t x) {
  x &= 0xFFFFFFFFu;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x << 2)) & 0x3333333333333333ull;
  x = (x | (x << 1)) & 0x5555555555555555ull;
  return x;
}

template <unsigned W>
constexpr void aimer_gf_sqr_portable(aimer_gf<W> &out, const aimer_gf<W> &a) {
  uint64_t p[2 * W] = {};
  for (unsigned j = 0; j < W; ++j) {
    p[2 * j] = aimer_spread32(a.w[j]);
    p[2 * j + 1] = aimer_spread32(a.w[j] >> 32);
  }
  aimer_gf_reduce<W>(out, p);
}

// out = a^(2^k): k squarings.  With GFNI, each run of
// aimer_gfni_frobenius_k<W> squarings is one product by the stored matrix
// of that map (the exponents of the inversion chain and of the S-boxes
// come in such runs); the rest are squarings.
template <unsigned W>
inline void aimer_gf_pow2k(aimer_gf<W> &out, const aimer_gf<W> &a, unsigned k) {
  aimer_gf<W> t = a;
#if ZELM_X86_GFNI
  if (k >= aimer_gfni_frobenius_k<W> && zelm_use_gfni())
    for (; k >= aimer_gfni_frobenius_k<W>; k -= aimer_gfni_frobenius_k<W>)
      aimer_gfni_frobenius<W>(t.w, t.w);
#endif
#if ZELM_X86_64
  if (zelm_use_pclmul()) {
    if constexpr (W == 2) aimer_sqr_n_pclmul2(out.w, t.w, k);
    else if constexpr (W == 3) aimer_sqr_n_pclmul3(out.w, t.w, k);
    else aimer_sqr_n_pclmul4(out.w, t.w, k);
    return;
  }
#endif
#if ZELM_ARM64
  if (zelm_use_pmull()) {
    aimer_gf_sqr_n_pmull<W>(out, t, k);
    return;
  }
#endif
  for (unsigned i = 0; i < k; ++i) aimer_gf_sqr_portable<W>(t, t);
  out = t;
}

template <unsigned W>
inline void aimer_gf_sqr(aimer_gf<W> &out, const aimer_gf<W> &a) {
  aimer_gf_pow2k<W>(out, a, 1);
}

// a^(2^n - 2): the inverse of a non-zero a, and 0 for a = 0.  The chain
// (Itoh and Tsujii) builds b_h = a^(2^h - 1) along the bits of n - 1:
// b_2h = b_h^(2^h) b_h and b_(h+1) = b_h^2 a; then squares once.  The
// steps depend on n alone, so every input takes the same work.
template <unsigned W>
inline void aimer_gf_inv(aimer_gf<W> &out, const aimer_gf<W> &a) {
  constexpr unsigned k = 64 * W - 1;
  aimer_gf<W> b = a, t;
  unsigned h = 1;
  int bit = 0;
  while ((k >> (bit + 1)) != 0) ++bit;
  for (--bit; bit >= 0; --bit) {
    aimer_gf_pow2k<W>(t, b, h);
    aimer_gf_mul<W>(b, t, b);
    h *= 2;
    if ((k >> bit) & 1) {
      aimer_gf_sqr<W>(t, b);
      aimer_gf_mul<W>(b, t, a);
      h += 1;
    }
  }
  aimer_gf_sqr<W>(out, b);
}

// Four rows through their masks into the accumulator, word by word (the
// index pack keeps the accumulator words in registers).
template <unsigned W, size_t... K>
inline void aimer_rows4(uint64_t *acc, const aimer_gf<W> *r, uint64_t m0, uint64_t m1,
                        uint64_t m2, uint64_t m3, std::index_sequence<K...>) {
  ((acc[K] ^= (r[0].w[K] & m0) ^ (r[1].w[K] & m1) ^ (r[2].w[K] & m2) ^ (r[3].w[K] & m3)), ...);
}

// a as a row vector times the matrix whose row i is rows[i]: the XOR of the
// rows selected by the bits of a, each taken through an all-ones or
// all-zeros mask.  Only the first `words` words of a take part (all of them
// by default; the bits of a above the words named must be zero).  Each step
// takes eight rows and shifts the word by eight, so every mask reads a fixed
// bit (one signed bit-field extract on AArch64).
template <unsigned W>
inline void aimer_matrix_apply_portable(aimer_gf<W> &out, const aimer_gf<W> &a,
                                        const aimer_gf<W> *rows, unsigned words = W) {
  uint64_t acc[W] = {};
  for (unsigned j = 0; j < words; ++j) {
    uint64_t word = a.w[j];
    const aimer_gf<W> *r = rows + 64 * j;
    for (unsigned i = 0; i < 64; i += 8) {
      aimer_rows4<W>(acc, r + i, 0 - (word & 1), 0 - ((word >> 1) & 1), 0 - ((word >> 2) & 1),
                     0 - ((word >> 3) & 1), std::make_index_sequence<W>());
      aimer_rows4<W>(acc, r + i + 4, 0 - ((word >> 4) & 1), 0 - ((word >> 5) & 1),
                     0 - ((word >> 6) & 1), 0 - ((word >> 7) & 1), std::make_index_sequence<W>());
      word >>= 8;
    }
  }
  for (unsigned k = 0; k < W; ++k) out.w[k] = acc[k];
}

template <unsigned W>
inline void aimer_matrix_apply(aimer_gf<W> &out, const aimer_gf<W> &a, const aimer_gf<W> *rows,
                               unsigned words = W) {
#if ZELM_ARM64_SHA3
  if (zelm_use_sha3()) {
    aimer_matrix_apply_sha3<W>(out.w, a.w, rows[0].w, words);
    return;
  }
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) {
    aimer_matrix_apply_neon<W>(out.w, a.w, rows[0].w, words);
    return;
  }
#endif
  aimer_matrix_apply_portable<W>(out, a, rows, words);
}

// Eight vectors a[0..7] times one matrix, out[p] = a[p] M (out may be a),
// in the masked form: secret vectors are fine here.  (Vector by vector: the
// forms that run the eight vectors side by side in vector registers measured
// slower, on AArch64 by half, than this scalar loop.)
template <unsigned W>
inline void aimer_matrix_apply8(aimer_gf<W> *out, const aimer_gf<W> *a, const aimer_gf<W> *rows) {
  for (unsigned p = 0; p < 8; ++p) aimer_matrix_apply<W>(out[p], a[p], rows);
}

// A matrix in table form for products by public vectors: for each group of
// four rows (input bits 4g .. 4g + 3), the sums of all 16 subsets of them.
// A product is then one table entry per input nibble, 16W look-ups in place
// of 64W masked rows.  The nibbles of the vector pick the entries, so the
// vector must be public (verification, and the public layers themselves):
// never use a table on a secret vector.
template <unsigned W>
struct aimer_matrix_table {
  aimer_gf<W> t[16 * W][16];
};

// The table of the matrix whose row i is rows[i]; only the groups of the
// first `words` words of the input are filled (the products below must then
// name no more words).
template <unsigned W>
inline void aimer_matrix_table_init(aimer_matrix_table<W> *tb, const aimer_gf<W> *rows,
                                    unsigned words = W) {
  for (unsigned g = 0; g < 16 * words; ++g) {
    aimer_gf<W> *e = tb->t[g];
    const aimer_gf<W> *r = rows + 4 * g;
    aimer_gf_set_zero<W>(e[0]);
    e[1] = r[0];
    aimer_gf_add<W>(e[2], r[1], e[0]);
    aimer_gf_add<W>(e[3], r[1], e[1]);
    for (unsigned i = 0; i < 4; ++i) aimer_gf_add<W>(e[4 + i], r[2], e[i]);
    for (unsigned i = 0; i < 8; ++i) aimer_gf_add<W>(e[8 + i], r[3], e[i]);
  }
}

// a times the matrix of table tb, a PUBLIC vector.  Only the first `words`
// words of a take part (the bits of a above them must be zero).
template <unsigned W>
inline void aimer_matrix_table_apply(aimer_gf<W> &out, const aimer_gf<W> &a,
                                     const aimer_matrix_table<W> &tb, unsigned words = W) {
#if ZELM_ARM64
  if (zelm_use_neon()) {
    aimer_matrix_table_apply_neon<W>(out.w, a.w, tb.t[0][0].w, words);
    return;
  }
#endif
  uint64_t acc[W] = {};
  for (unsigned j = 0; j < words; ++j) {
    const uint64_t word = a.w[j];
    const aimer_gf<W>(*t)[16] = tb.t + 16 * j;
    for (unsigned q = 0; q < 16; ++q) {
      const aimer_gf<W> &e = t[q][(word >> (4 * q)) & 15];
      for (unsigned k = 0; k < W; ++k) acc[k] ^= e.w[k];
    }
  }
  for (unsigned k = 0; k < W; ++k) out.w[k] = acc[k];
}

// One row pass of aimer_lu_apply, for the rows of word J of the input and
// the words after it.  Row 64J + b adds its bits below (Lower) or above
// (upper) bit 64J + b, through the mask of input bit 64J + b; the words of
// the rows on the other side of word J never take part.
template <unsigned W, unsigned J, bool Lower>
inline void aimer_lu_pass(uint64_t *acc, const uint64_t *in, const aimer_gf<W> *r) {
  if constexpr (J < W) {
    const uint64_t word = in[J];
    const aimer_gf<W> *rj = r + 64 * J;
    for (unsigned b = 0; b < 64; ++b) {
      const uint64_t m = 0 - ((word >> b) & 1);
      if constexpr (Lower) {
        for (unsigned k = 0; k < J; ++k) acc[k] ^= rj[b].w[k] & m;
        acc[J] ^= rj[b].w[J] & m & ((1ull << b) - 1);
      } else {
        // Above bit 63 of a word there is nothing: 2 << 63 wraps to 0.
        acc[J] ^= rj[b].w[J] & m & ~((2ull << b) - 1);
        for (unsigned k = J + 1; k < W; ++k) acc[k] ^= rj[b].w[k] & m;
      }
    }
    aimer_lu_pass<W, J + 1, Lower>(acc, in, r);
  }
}

// a L U for the pair of triangular matrices cut from the rows r_0 .. r_(n-1):
// row i of L keeps the bits of r_i below bit i, row i of U those above it,
// and both have bit i set.  This is a times the matrix whose row j is L_j U,
// but costs two masked passes over the rows where forming that matrix
// costs n.  The masks come from the bits of a and of a L, never a branch.
template <unsigned W>
inline void aimer_lu_apply(aimer_gf<W> &out, const aimer_gf<W> &a, const aimer_gf<W> *r) {
#if ZELM_ARM64
  if (zelm_use_neon()) {
    aimer_lu_apply_neon<W>(out.w, a.w, r[0].w);
    return;
  }
#endif
  uint64_t y[W], z[W];
  // The unit diagonals pass a, then a L, through unchanged.
  for (unsigned k = 0; k < W; ++k) y[k] = a.w[k];
  aimer_lu_pass<W, 0, true>(y, a.w, r);
  for (unsigned k = 0; k < W; ++k) z[k] = y[k];
  aimer_lu_pass<W, 0, false>(z, y, r);
  for (unsigned k = 0; k < W; ++k) out.w[k] = z[k];
}

// True when word products are cheap (the carry-less multiply instruction is
// present), so products by a fixed element need no table.
inline bool aimer_fast_clmul() {
#if ZELM_X86_64
  return zelm_use_pclmul();
#elif ZELM_ARM64
  return zelm_use_pmull();
#else
  return false;
#endif
}

// a * x.
template <unsigned W>
constexpr void aimer_gf_mul_x(aimer_gf<W> &out, const aimer_gf<W> &a) {
  constexpr uint64_t r = 1 | (1ull << aimer_field_poly<W>::s1) | (1ull << aimer_field_poly<W>::s2) |
                         (1ull << aimer_field_poly<W>::s3);
  const uint64_t top = 0 - (a.w[W - 1] >> 63);
  for (unsigned j = W - 1; j > 0; --j) out.w[j] = (a.w[j] << 1) | (a.w[j - 1] >> 63);
  out.w[0] = (a.w[0] << 1) ^ (r & top);
}

// Products by one fixed element c.  Without a fast word product, the
// products go through the matrix whose row i is c x^i: one masked matrix
// product costs less than a Karatsuba product of portable word products.
// pub, when set, is the table form of rows, for products by public vectors
// only (verification).
template <unsigned W>
struct aimer_gf_const_mul {
  aimer_gf<W> c;
  bool tabled;
  aimer_gf<W> rows[64 * W];
  const aimer_matrix_table<W> *pub;
};

template <unsigned W>
inline void aimer_gf_const_mul_init(aimer_gf_const_mul<W> *m, const aimer_gf<W> &c,
                                    bool tabled = !aimer_fast_clmul()) {
  m->c = c;
  m->tabled = tabled;
  m->pub = nullptr;
  if (!tabled) return;
  m->rows[0] = c;
  for (unsigned i = 1; i < 64 * W; ++i) aimer_gf_mul_x<W>(m->rows[i], m->rows[i - 1]);
}

// out = c * a.
template <unsigned W>
inline void aimer_gf_const_mul_apply(aimer_gf<W> &out, const aimer_gf_const_mul<W> &m,
                                     const aimer_gf<W> &a) {
  if (m.pub != nullptr) aimer_matrix_table_apply<W>(out, a, *m.pub);
  else if (m.tabled) aimer_matrix_apply<W>(out, a, m.rows);
  else aimer_gf_mul<W>(out, m.c, a);
}

// out[p] = c * a[p] for eight elements (out may be a); never through the
// public table.
template <unsigned W>
inline void aimer_gf_const_mul_apply8(aimer_gf<W> *out, const aimer_gf_const_mul<W> &m,
                                      const aimer_gf<W> *a) {
  if (m.tabled) aimer_matrix_apply8<W>(out, a, m.rows);
  else
    for (unsigned p = 0; p < 8; ++p) aimer_gf_mul<W>(out[p], m.c, a[p]);
}

#endif
