// Carry-less products of 64-bit words.
//
// The portable product uses shifts and masks only: every bit of v selects a
// shifted copy of u through an all-ones or all-zeros mask, four bits (one
// nibble) at a time, so the instruction sequence never depends on the
// operands.  On x86-64 and on arm64 the processor's carry-less multiply
// serves instead when the CPU has it (checked at run time); both give the
// same bits.
#ifndef ZELM_AIMER_CLMUL_H
#define ZELM_AIMER_CLMUL_H

#include <cstdint>

#include "aimer/clmul_arm64.h"
#include "common/cpu.h"

inline void aimer_clmul64(uint64_t u, uint64_t v, uint64_t *lo, uint64_t *hi) {
  // u shifted by 0..3 and the bits each shift pushes out of the word.
  const uint64_t u1 = u << 1, u2 = u << 2, u3 = u << 3;
  const uint64_t o1 = u >> 63, o2 = u >> 62, o3 = u >> 61;
  uint64_t m0 = 0 - (v & 1), m1 = 0 - ((v >> 1) & 1);
  uint64_t m2 = 0 - ((v >> 2) & 1), m3 = 0 - ((v >> 3) & 1);
  uint64_t l = (u & m0) ^ (u1 & m1) ^ (u2 & m2) ^ (u3 & m3);
  uint64_t h = (o1 & m1) ^ (o2 & m2) ^ (o3 & m3);
  for (unsigned j = 4; j < 64; j += 4) {
    m0 = 0 - ((v >> j) & 1);
    m1 = 0 - ((v >> (j + 1)) & 1);
    m2 = 0 - ((v >> (j + 2)) & 1);
    m3 = 0 - ((v >> (j + 3)) & 1);
    const uint64_t tl = (u & m0) ^ (u1 & m1) ^ (u2 & m2) ^ (u3 & m3);
    const uint64_t th = (o1 & m1) ^ (o2 & m2) ^ (o3 & m3);
    l ^= tl << j;
    h ^= (tl >> (64 - j)) ^ (th << j);
  }
  *lo = l;
  *hi = h;
}

#if ZELM_X86_64
// Full products of two elements of 2, 3 or 4 words into 4, 6 or 8 words
// with the carry-less multiply instruction; call only when
// zelm_cpu_has_pclmul() is true.
void aimer_mul_wide_pclmul2(uint64_t *p, const uint64_t *a, const uint64_t *b);
void aimer_mul_wide_pclmul3(uint64_t *p, const uint64_t *a, const uint64_t *b);
void aimer_mul_wide_pclmul4(uint64_t *p, const uint64_t *a, const uint64_t *b);
// out = a^(2^k) in the field of 2, 3 or 4 words (k squarings).
void aimer_sqr_n_pclmul2(uint64_t *out, const uint64_t *a, unsigned k);
void aimer_sqr_n_pclmul3(uint64_t *out, const uint64_t *a, unsigned k);
void aimer_sqr_n_pclmul4(uint64_t *out, const uint64_t *a, unsigned k);
#endif

// Bit-matrix products with the Galois-field affine instruction (GFNI, on
// 256-bit AVX registers).  A matrix of 64W rows (row i is the image of x^i,
// W words each) is recast as (8W)^2 blocks of 8 by 8 bits: block (i, o)
// maps input byte i to its share of output byte o, in the layout the
// instruction reads.  Eight vectors go through a matrix at once, one byte of
// each per 64-bit lane, so that every instruction does 32 block products.
// The instruction sequence never depends on the vectors or the matrix.
#if ZELM_X86_GFNI
// Call only when zelm_cpu_has_gfni() is true.
// blocks (64 W^2 words) from rows (64W rows of W words).
void aimer_gfni_blocks2(uint64_t *blocks, const uint64_t *rows);
void aimer_gfni_blocks3(uint64_t *blocks, const uint64_t *rows);
void aimer_gfni_blocks4(uint64_t *blocks, const uint64_t *rows);
// For each of eight vectors p: out[p] = sum over k < K of matrix k (block
// form blocks[k]) times the W words at in[p] + k W.  Only the first
// in_bytes bytes of each input take part (8W: all of them); the others
// must be zero.
void aimer_gfni_apply8_2(uint64_t *const *out, const uint64_t *const *in,
                         const uint64_t *const *blocks, unsigned K, unsigned in_bytes);
void aimer_gfni_apply8_3(uint64_t *const *out, const uint64_t *const *in,
                         const uint64_t *const *blocks, unsigned K, unsigned in_bytes);
void aimer_gfni_apply8_4(uint64_t *const *out, const uint64_t *const *in,
                         const uint64_t *const *blocks, unsigned K, unsigned in_bytes);

// out = a^(2^k) for k = aimer_gfni_frobenius_k<W> (31, 47 and 63 squarings
// for 2, 3 and 4 words): one product by the stored block form of that
// linear map.  out may be a.
template <unsigned W>
constexpr unsigned aimer_gfni_frobenius_k = W == 2 ? 31 : W == 3 ? 47 : 63;
void aimer_gfni_frobenius2(uint64_t *out, const uint64_t *a);
void aimer_gfni_frobenius3(uint64_t *out, const uint64_t *a);
void aimer_gfni_frobenius4(uint64_t *out, const uint64_t *a);

template <unsigned W>
inline void aimer_gfni_frobenius(uint64_t *out, const uint64_t *a) {
  if constexpr (W == 2) aimer_gfni_frobenius2(out, a);
  else if constexpr (W == 3) aimer_gfni_frobenius3(out, a);
  else aimer_gfni_frobenius4(out, a);
}

template <unsigned W>
inline void aimer_gfni_blocks(uint64_t *blocks, const uint64_t *rows) {
  if constexpr (W == 2) aimer_gfni_blocks2(blocks, rows);
  else if constexpr (W == 3) aimer_gfni_blocks3(blocks, rows);
  else aimer_gfni_blocks4(blocks, rows);
}
template <unsigned W>
inline void aimer_gfni_apply8(uint64_t *const *out, const uint64_t *const *in,
                              const uint64_t *const *blocks, unsigned K,
                              unsigned in_bytes = 8 * W) {
  if constexpr (W == 2) aimer_gfni_apply8_2(out, in, blocks, K, in_bytes);
  else if constexpr (W == 3) aimer_gfni_apply8_3(out, in, blocks, K, in_bytes);
  else aimer_gfni_apply8_4(out, in, blocks, K, in_bytes);
}
#endif

#endif
