// AVX2 polynomial products with lazy interpolation.
//
// The product keeps the Toom-Cook 4 / two-level Karatsuba structure of the
// portable code, but splits it into three steps so that module products share
// work: every operand is evaluated once (63 operands of 16 coefficients),
// the pointwise 16x16 products of all terms of one output are summed in the
// evaluated domain, and only that sum is interpolated.  Because evaluation,
// the Karatsuba recombination and the Toom-Cook interpolation are linear, the
// interpolated sum agrees with the sum of separate products modulo 2^13, the
// only bits any caller keeps.
//
// The 16x16 products run sixteen at a time, one per 16-bit lane: the
// evaluated operands are stored transposed in groups of sixteen, so that
// vector c of a group holds coefficient c of its sixteen operands.  All block
// offsets of Toom-Cook and Karatsuba are multiples of 16 coefficients, so the
// rest of the work is whole-vector additions and no lane ever moves except
// in the two transpositions.
#ifndef ZELM_SMAUG_POLY_AVX2_H
#define ZELM_SMAUG_POLY_AVX2_H

#include <cstdint>
#include <cstring>

#include "common/cpu.h"
#include "smaug/poly.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

// 64 slots of 16 coefficients (63 used: 7 Toom-Cook points times 9
// Karatsuba operands), slot 16g + l at lane l of group g.  The 256-bit code
// stores group by group (coefficient c of group g at v + 256 g + 16 c); the
// 512-bit products take groups 2h and 2h + 1 side by side, coefficient by
// coefficient (at v + 512 h + 32 c + 16 (g % 2)), so that one 512-bit
// vector holds coefficient c of 32 slots.  Wide selects that layout.
struct smaug_poly_eval {
  alignas(64) uint16_t v[64 * 16];
};

// Sums of pointwise products: 31 coefficients per slot (the 32nd stays 0),
// laid out as the evaluations with 32 coefficients per group.
struct smaug_prod_acc {
  alignas(64) uint16_t v[64 * 32];
};

namespace smaug_avx2 {

// Where coefficient c of group g starts, with `rows` coefficients a slot.
template <bool Wide, unsigned rows>
constexpr unsigned group_at(unsigned g, unsigned c) {
  return Wide ? 32 * rows * (g / 2) + 32 * c + 16 * (g % 2) : 16 * rows * g + 16 * c;
}

}  // namespace smaug_avx2

// The AVX-512VL twins are the AVX2 code compiled again, inlined whole, with
// EVEX encodings and 32 vector registers on the same 256-bit vectors: the
// module products then keep more operands in registers.  Their pointwise
// products alone run on 512-bit vectors (smaug_prod_mul_acc_avx512), on
// operands in the Wide layout.

namespace smaug_avx2 {

// In-place transpose of a 16x16 matrix of 16-bit words, one row per vector.
template <class P>
ZELM_TARGET_AVX2 inline void transpose16(__m256i r[16]) {
  __m256i c[16];
  for (unsigned h = 0; h < 2; h++) {
    const __m256i *x = r + 8 * h;
    __m256i a[8], b[8];
    for (unsigned p = 0; p < 4; p++) {
      a[2 * p] = _mm256_unpacklo_epi16(x[2 * p], x[2 * p + 1]);
      a[2 * p + 1] = _mm256_unpackhi_epi16(x[2 * p], x[2 * p + 1]);
    }
    b[0] = _mm256_unpacklo_epi32(a[0], a[2]);
    b[1] = _mm256_unpackhi_epi32(a[0], a[2]);
    b[2] = _mm256_unpacklo_epi32(a[1], a[3]);
    b[3] = _mm256_unpackhi_epi32(a[1], a[3]);
    b[4] = _mm256_unpacklo_epi32(a[4], a[6]);
    b[5] = _mm256_unpackhi_epi32(a[4], a[6]);
    b[6] = _mm256_unpacklo_epi32(a[5], a[7]);
    b[7] = _mm256_unpackhi_epi32(a[5], a[7]);
    __m256i *y = c + 8 * h;
    for (unsigned q = 0; q < 4; q++) {
      y[2 * q] = _mm256_unpacklo_epi64(b[q], b[q + 4]);
      y[2 * q + 1] = _mm256_unpackhi_epi64(b[q], b[q + 4]);
    }
  }
  // c[j] holds column j (low half) and column j + 8 (high half) of rows
  // 0..7; c[8 + j] the same of rows 8..15.
  for (unsigned j = 0; j < 8; j++) {
    r[j] = _mm256_permute2x128_si256(c[j], c[8 + j], 0x20);
    r[j + 8] = _mm256_permute2x128_si256(c[j], c[8 + j], 0x31);
  }
}

template <class P>
ZELM_TARGET_AVX2 inline __m256i add(__m256i a, __m256i b) {
  return _mm256_add_epi16(a, b);
}
template <class P>
ZELM_TARGET_AVX2 inline __m256i sub(__m256i a, __m256i b) {
  return _mm256_sub_epi16(a, b);
}

}  // namespace smaug_avx2

// Evaluates a polynomial (each coefficient first shifted right
// arithmetically by shift, which centres a left-aligned one) at the 63
// Toom-Cook/Karatsuba operands.
template <class P, bool Wide = false>
ZELM_TARGET_AVX2 inline void smaug_poly_eval_avx2(smaug_poly_eval *out, const smaug_poly *a,
                                            unsigned shift) {
  using namespace smaug_avx2;
  const __m128i count = _mm_cvtsi32_si128(static_cast<int>(shift));
  __m256i x[16];
  for (unsigned i = 0; i < 16; i++)
    x[i] = _mm256_sra_epi16(
        _mm256_load_si256(reinterpret_cast<const __m256i *>(a->coeffs + 16 * i)), count);

  __m256i points[7][4];  // point t of sub-block s
  for (unsigned s = 0; s < 4; s++) {
    const __m256i a0 = x[s], a1 = x[4 + s], a2 = x[8 + s], a3 = x[12 + s];
    const __m256i even1 = add<P>(a0, a2);
    const __m256i odd1 = add<P>(a1, a3);
    const __m256i even8 = add<P>(_mm256_slli_epi16(a0, 3), _mm256_slli_epi16(a2, 1));
    const __m256i odd8 = add<P>(_mm256_slli_epi16(a1, 2), a3);
    points[0][s] = a3;
    points[1][s] = add<P>(add<P>(a0, _mm256_slli_epi16(a1, 1)),
                  add<P>(_mm256_slli_epi16(a2, 2), _mm256_slli_epi16(a3, 3)));
    points[2][s] = add<P>(even1, odd1);
    points[3][s] = sub<P>(even1, odd1);
    points[4][s] = add<P>(even8, odd8);
    points[5][s] = sub<P>(even8, odd8);
    points[6][s] = a0;
  }
  // Karatsuba operands of point t from its sub-blocks P0..P3: P0, P1, P0+P1,
  // P2, P3, P2+P3, P0+P2, P1+P3, P0+P1+P2+P3.
  __m256i k[64];
  for (unsigned t = 0; t < 7; t++) {
    const __m256i p0 = points[t][0], p1 = points[t][1], p2 = points[t][2],
                  p3 = points[t][3];
    __m256i *o = k + 9 * t;
    o[0] = p0;
    o[1] = p1;
    o[2] = add<P>(p0, p1);
    o[3] = p2;
    o[4] = p3;
    o[5] = add<P>(p2, p3);
    o[6] = add<P>(p0, p2);
    o[7] = add<P>(p1, p3);
    o[8] = add<P>(o[6], o[7]);
  }
  k[63] = _mm256_setzero_si256();
  for (unsigned g = 0; g < 4; g++) {
    transpose16<P>(k + 16 * g);
    for (unsigned c = 0; c < 16; c++)
      _mm256_store_si256(reinterpret_cast<__m256i *>(out->v + group_at<Wide, 16>(g, c)),
                         k[16 * g + c]);
  }
}

template <class P>
ZELM_TARGET_AVX2 inline void smaug_prod_zero_avx2(smaug_prod_acc *acc) {
  for (unsigned i = 0; i < 64 * 32; i += 16)
    _mm256_store_si256(reinterpret_cast<__m256i *>(acc->v + i), _mm256_setzero_si256());
}

// acc += a * b, slot by slot: sixteen 16x16 schoolbook products per group,
// one per lane.  Four output coefficients are formed at once so that each
// loaded operand vector serves several products.
template <class P>
ZELM_TARGET_AVX2 inline void smaug_prod_mul_acc_avx2(smaug_prod_acc *acc, const smaug_poly_eval *a,
                                               const smaug_poly_eval *b) {
  for (unsigned g = 0; g < 4; g++) {
    const __m256i *av = reinterpret_cast<const __m256i *>(a->v + 256 * g);
    const __m256i *bv = reinterpret_cast<const __m256i *>(b->v + 256 * g);
    __m256i *r = reinterpret_cast<__m256i *>(acc->v + 512 * g);
#pragma GCC unroll 8
    for (int k0 = 0; k0 < 32; k0 += 4) {
      __m256i s0 = _mm256_load_si256(r + k0), s1 = _mm256_load_si256(r + k0 + 1),
              s2 = _mm256_load_si256(r + k0 + 2), s3 = _mm256_load_si256(r + k0 + 3);
#pragma GCC unroll 16
      for (int i = 0; i < 16; i++) {
        const __m256i ai = _mm256_load_si256(av + i);
        const int j = k0 - i;
        if (j >= 0 && j < 16) s0 = _mm256_add_epi16(s0, _mm256_mullo_epi16(ai, bv[j]));
        if (j + 1 >= 0 && j + 1 < 16)
          s1 = _mm256_add_epi16(s1, _mm256_mullo_epi16(ai, bv[j + 1]));
        if (j + 2 >= 0 && j + 2 < 16)
          s2 = _mm256_add_epi16(s2, _mm256_mullo_epi16(ai, bv[j + 2]));
        if (j + 3 >= 0 && j + 3 < 16)
          s3 = _mm256_add_epi16(s3, _mm256_mullo_epi16(ai, bv[j + 3]));
      }
      _mm256_store_si256(r + k0, s0);
      _mm256_store_si256(r + k0 + 1, s1);
      _mm256_store_si256(r + k0 + 2, s2);
      _mm256_store_si256(r + k0 + 3, s3);
    }
  }
}

// The same with 512-bit vectors, two groups at once, on operands and sums
// in the Wide layout, for CPUs with AVX-512BW (part of the AVX-512VL path's
// target).  Unaligned moves keep
// the code free of alignment faults where the stack is not 64-byte aligned.
template <class P>
ZELM_TARGET_AVX512VL inline void smaug_prod_mul_acc_avx512(smaug_prod_acc *acc,
                                                           const smaug_poly_eval *a,
                                                           const smaug_poly_eval *b) {
  for (unsigned h = 0; h < 2; h++) {
    const uint16_t *av = a->v + 512 * h;
    const uint16_t *bv = b->v + 512 * h;
    uint16_t *r = acc->v + 1024 * h;
    __m512i bj[16];
    for (int j = 0; j < 16; j++) bj[j] = _mm512_loadu_si512(bv + 32 * j);
#pragma GCC unroll 8
    for (int k0 = 0; k0 < 32; k0 += 4) {
      __m512i s0 = _mm512_loadu_si512(r + 32 * k0), s1 = _mm512_loadu_si512(r + 32 * (k0 + 1)),
              s2 = _mm512_loadu_si512(r + 32 * (k0 + 2)), s3 = _mm512_loadu_si512(r + 32 * (k0 + 3));
#pragma GCC unroll 16
      for (int i = 0; i < 16; i++) {
        const int j = k0 - i;
        if (j + 3 < 0 || j >= 16) continue;
        const __m512i ai = _mm512_loadu_si512(av + 32 * i);
        if (j >= 0 && j < 16) s0 = _mm512_add_epi16(s0, _mm512_mullo_epi16(ai, bj[j]));
        if (j + 1 >= 0 && j + 1 < 16)
          s1 = _mm512_add_epi16(s1, _mm512_mullo_epi16(ai, bj[j + 1]));
        if (j + 2 >= 0 && j + 2 < 16)
          s2 = _mm512_add_epi16(s2, _mm512_mullo_epi16(ai, bj[j + 2]));
        if (j + 3 >= 0 && j + 3 < 16)
          s3 = _mm512_add_epi16(s3, _mm512_mullo_epi16(ai, bj[j + 3]));
      }
      _mm512_storeu_si512(r + 32 * k0, s0);
      _mm512_storeu_si512(r + 32 * (k0 + 1), s1);
      _mm512_storeu_si512(r + 32 * (k0 + 2), s2);
      _mm512_storeu_si512(r + 32 * (k0 + 3), s3);
    }
  }
}

// out = the polynomial whose evaluation is acc, modulo x^256 + 1 (low 13
// bits of every coefficient exact).
template <class P, bool Wide = false>
ZELM_TARGET_AVX2 inline void smaug_prod_interpolate_avx2(smaug_poly *out, const smaug_prod_acc *acc) {
  using namespace smaug_avx2;
  // Back to one product per slot: lo = coefficients 0..15, hi = 16..31.
  __m256i lo[64], hi[64];
  for (unsigned g = 0; g < 4; g++) {
    for (unsigned c = 0; c < 16; c++) {
      lo[16 * g + c] =
          _mm256_load_si256(reinterpret_cast<const __m256i *>(acc->v + group_at<Wide, 32>(g, c)));
      hi[16 * g + c] = _mm256_load_si256(
          reinterpret_cast<const __m256i *>(acc->v + group_at<Wide, 32>(g, 16 + c)));
    }
    transpose16<P>(lo + 16 * g);
    transpose16<P>(hi + 16 * g);
  }

  // Karatsuba recombination: the 127 coefficients of each point's 64x64
  // product in eight vectors.
  __m256i w[7][8];
  for (unsigned t = 0; t < 7; t++) {
    const __m256i *l = lo + 9 * t, *h = hi + 9 * t;
    __m256i part[3][4];
    for (unsigned q = 0; q < 3; q++) {
      // (X0 + X1 y)(Y0 + Y1 y) from m0 = X0Y0, m1 = X1Y1, m2 = (X0+X1)(Y0+Y1).
      const unsigned m = 3 * q;
      const __m256i mid_lo = sub<P>(sub<P>(l[m + 2], l[m]), l[m + 1]);
      const __m256i mid_hi = sub<P>(sub<P>(h[m + 2], h[m]), h[m + 1]);
      part[q][0] = l[m];
      part[q][1] = add<P>(h[m], mid_lo);
      part[q][2] = add<P>(l[m + 1], mid_hi);
      part[q][3] = h[m + 1];
    }
    __m256i mid[4];
    for (unsigned v = 0; v < 4; v++) mid[v] = sub<P>(sub<P>(part[2][v], part[0][v]), part[1][v]);
    w[t][0] = part[0][0];
    w[t][1] = part[0][1];
    w[t][2] = add<P>(part[0][2], mid[0]);
    w[t][3] = add<P>(part[0][3], mid[1]);
    w[t][4] = add<P>(part[1][0], mid[2]);
    w[t][5] = add<P>(part[1][1], mid[3]);
    w[t][6] = part[1][2];
    w[t][7] = part[1][3];
  }

  // Toom-Cook interpolation, eight vectors per point, into 32 vectors.
  __m256i g[32];
  for (unsigned v = 0; v < 32; v++) g[v] = _mm256_setzero_si256();
  const __m256i inv3 = _mm256_set1_epi16(static_cast<int16_t>(43691));
  const __m256i inv9 = _mm256_set1_epi16(static_cast<int16_t>(36409));
  const __m256i inv15 = _mm256_set1_epi16(static_cast<int16_t>(61167));
  const __m256i c45 = _mm256_set1_epi16(45);
  const __m256i c30 = _mm256_set1_epi16(30);
  for (unsigned v = 0; v < 8; v++) {
    __m256i r0 = w[0][v], r1 = w[1][v], r2 = w[2][v], r3 = w[3][v], r4 = w[4][v],
            r5 = w[5][v], r6 = w[6][v];
    r1 = add<P>(r1, r4);
    r5 = sub<P>(r5, r4);
    r3 = _mm256_srli_epi16(sub<P>(r3, r2), 1);
    r4 = sub<P>(r4, r0);
    r4 = sub<P>(r4, _mm256_slli_epi16(r6, 6));
    r4 = add<P>(add<P>(r4, r4), r5);
    r2 = add<P>(r2, r3);
    r1 = sub<P>(r1, add<P>(_mm256_slli_epi16(r2, 6), r2));
    r2 = sub<P>(r2, r6);
    r2 = sub<P>(r2, r0);
    r1 = add<P>(r1, _mm256_mullo_epi16(r2, c45));
    r4 = _mm256_srli_epi16(_mm256_mullo_epi16(sub<P>(r4, _mm256_slli_epi16(r2, 3)), inv3), 3);
    r5 = add<P>(r5, r1);
    r1 = _mm256_srli_epi16(_mm256_mullo_epi16(add<P>(r1, _mm256_slli_epi16(r3, 4)), inv9), 1);
    r3 = sub<P>(_mm256_setzero_si256(), add<P>(r3, r1));
    r5 = _mm256_srli_epi16(_mm256_mullo_epi16(sub<P>(_mm256_mullo_epi16(r1, c30), r5), inv15),
                           2);
    r2 = sub<P>(r2, r4);
    r1 = sub<P>(r1, r5);
    g[v] = add<P>(g[v], r6);
    g[v + 4] = add<P>(g[v + 4], r5);
    g[v + 8] = add<P>(g[v + 8], r4);
    g[v + 12] = add<P>(g[v + 12], r3);
    g[v + 16] = add<P>(g[v + 16], r2);
    g[v + 20] = add<P>(g[v + 20], r1);
    g[v + 24] = add<P>(g[v + 24], r0);
  }
  for (unsigned v = 0; v < 16; v++)
    _mm256_store_si256(reinterpret_cast<__m256i *>(out->coeffs + 16 * v), sub<P>(g[v], g[v + 16]));
}

// Unpacks 256 values of W = 10 or 11 bits (32*W bytes) straight into
// left-aligned words.  Reads up to 16 bytes past the packed string: the
// caller's buffer must hold 32*W + 16 bytes (the tail is masked away).
// Eight values (W bytes) per step: each 128-bit half gathers four 32-bit
// windows with a byte shuffle and shifts them by their bit offsets.
template <class P, unsigned W>
ZELM_TARGET_AVX2 inline void smaug_unpack_left_avx2(smaug_poly *a, const uint8_t *in) {
  static_assert(W == 10 || W == 11, "matrix and public-key widths");
  const __m256i shuffle =
      W == 10 ? _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6, 0, 1, 2, 3, 1,
                                 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6)
              : _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 4, 5, 6, 7, 0, 1, 2, 3, 1,
                                 2, 3, 4, 3, 4, 5, 6, 4, 5, 6, 7);
  const __m256i shifts = W == 10 ? _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)
                                 : _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
  const __m256i mask = _mm256_set1_epi32((1 << W) - 1);
  for (unsigned j = 0; j < smaug_n / 8; j += 2) {
    __m256i v[2];
    for (unsigned h = 0; h < 2; h++) {
      const uint8_t *p = in + W * (j + h);
      __m256i x = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))),
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + (4 * W) / 8)), 1);
      x = _mm256_shuffle_epi8(x, shuffle);
      x = _mm256_and_si256(_mm256_srlv_epi32(x, shifts), mask);
      v[h] = _mm256_slli_epi32(x, 16 - W);
    }
    // packus interleaves the 128-bit halves; the permutation restores order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(v[0], v[1]), 0xD8);
    _mm256_store_si256(reinterpret_cast<__m256i *>(a->coeffs + 8 * j), packed);
  }
}

namespace smaug_avx2 {

// Sixteen W-bit fields (W <= 9) of a little-endian bit string, one per
// lane, from the 2W bytes at chunk (fields 0..7 from its first W bytes,
// 8..15 from the next W).  Each half reads 16 bytes from its start, so the
// caller provides 16 + W readable bytes.  Lane c takes the two bytes that
// hold its field, multiplies them up so that the field ends at bit 15, and
// shifts it down.
template <unsigned W>
ZELM_TARGET_AVX2 inline __m256i fields16(const uint8_t *chunk) {
  static_assert(W >= 1 && W <= 9, "a field spans at most two bytes");
  struct tables {
    int8_t index[32];
    int16_t scale[16];
    constexpr tables() : index(), scale() {
      for (unsigned c = 0; c < 16; c++) {
        const unsigned bit = W * (c % 8);
        index[2 * c] = static_cast<int8_t>(bit / 8);
        index[2 * c + 1] = static_cast<int8_t>(bit / 8 + 1);
        scale[c] = static_cast<int16_t>(static_cast<uint16_t>(1u << (16 - W - bit % 8)));
      }
    }
  };
  static constexpr tables t{};
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chunk))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(chunk + W)), 1);
  const __m256i window = _mm256_shuffle_epi8(
      bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.index)));
  const __m256i top = _mm256_mullo_epi16(
      window, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.scale)));
  return _mm256_srli_epi16(top, 16 - W);
}

}  // namespace smaug_avx2

// Unpacks 256 values of W <= 9 bits (32*W bytes), as smaug_unpack_bits.
// The string is copied beside 16 spare bytes first, so nothing past it is
// read.
template <class P, unsigned W>
ZELM_TARGET_AVX2 inline void smaug_unpack_bits_avx2(smaug_poly *a, const uint8_t *in) {
  uint8_t buf[32 * W + 16];
  std::memcpy(buf, in, 32 * W);
  std::memset(buf + 32 * W, 0, 16);
  for (unsigned v = 0; v < smaug_n / 16; v++)
    _mm256_store_si256(reinterpret_cast<__m256i *>(a->coeffs + 16 * v),
                       smaug_avx2::fields16<W>(buf + 2 * W * v));
}

// Packs the low W bits (W <= 14) of every coefficient into 32*W bytes, as
// smaug_pack_bits.  Per 128-bit half (eight values, W output bytes): pairs
// are joined in 32-bit lanes by one multiply-add, pairs of pairs in 64-bit
// lanes by a shift, and the two 4W-bit halves are placed side by side by
// byte shuffles (the second shifted by 4 bits first when 4W is not a whole
// number of bytes).  The halves are stored in order into a buffer with room
// for the last one's spare bytes, then copied out.
template <class P, unsigned W>
ZELM_TARGET_AVX2 inline void smaug_pack_bits_avx2(uint8_t *out, const smaug_poly *a) {
  static_assert(W >= 1 && W <= 14, "two values fit a 32-bit lane");
  constexpr unsigned half_bits = 4 * W;
  constexpr unsigned nibble = half_bits % 8;       // 0 or 4
  constexpr unsigned first_bytes = (half_bits + 7) / 8;
  constexpr unsigned second_at = half_bits / 8;
  struct tables {
    int8_t lo[32];
    int8_t hi[32];
    constexpr tables() : lo(), hi() {
      for (unsigned h = 0; h < 2; h++)
        for (unsigned o = 0; o < 16; o++) {
          lo[16 * h + o] = static_cast<int8_t>(o < first_bytes ? o : 0x80);
          hi[16 * h + o] = static_cast<int8_t>(o >= second_at && o < W ? 8 + o - second_at : 0x80);
        }
    }
  };
  static constexpr tables t{};
  const __m256i mask = _mm256_set1_epi16(static_cast<int16_t>((1u << W) - 1));
  const __m256i pair = _mm256_set1_epi32(static_cast<int32_t>((1u << W) << 16 | 1u));
  const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFF);
  const __m256i shift_second = _mm256_setr_epi64x(0, nibble, 0, nibble);
  const __m256i lo_index = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.lo));
  const __m256i hi_index = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.hi));
  uint8_t buf[32 * W + 16];
  for (unsigned v = 0; v < smaug_n / 16; v++) {
    const __m256i x = _mm256_and_si256(
        _mm256_load_si256(reinterpret_cast<const __m256i *>(a->coeffs + 16 * v)), mask);
    const __m256i q = _mm256_madd_epi16(x, pair);  // v0 + v1 * 2^W per 32-bit lane
    __m256i r = _mm256_or_si256(_mm256_and_si256(q, low32),
                                _mm256_slli_epi64(_mm256_srli_epi64(q, 32), 2 * W));
    r = _mm256_sllv_epi64(r, shift_second);
    const __m256i bytes = _mm256_or_si256(_mm256_shuffle_epi8(r, lo_index),
                                          _mm256_shuffle_epi8(r, hi_index));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(buf + 2 * W * v), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(buf + 2 * W * v + W),
                     _mm256_extracti128_si256(bytes, 1));
  }
  std::memcpy(out, buf, 32 * W);
}

// Error coefficients 0..63 of a group from its bit-sliced magnitude bits b0
// (weight 1) and b1 (weight 2) and sign bits: lane l of a step takes bit
// 16i + l of each word, by mask and compare, never by branching.
namespace smaug_avx2 {

// All ones in lane l where bit l of the 16-bit word w is set.
template <class P>
ZELM_TARGET_AVX2 inline __m256i bit_masks(uint16_t w) {
  const __m256i lane_bit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048,
                                             4096, 8192, 16384, -32768);
  const __m256i x = _mm256_set1_epi16(static_cast<int16_t>(w));
  return _mm256_cmpeq_epi16(_mm256_and_si256(x, lane_bit), lane_bit);
}

}  // namespace smaug_avx2

template <class P>
ZELM_TARGET_AVX2 inline void smaug_error_spread_avx2(uint16_t *out, uint64_t b0, uint64_t b1,
                                               uint64_t sign) {
  using smaug_avx2::bit_masks;
  for (unsigned i = 0; i < 4; i++) {
    const __m256i m0 = bit_masks<P>(static_cast<uint16_t>(b0 >> (16 * i)));
    const __m256i m1 = bit_masks<P>(static_cast<uint16_t>(b1 >> (16 * i)));
    const __m256i neg = bit_masks<P>(static_cast<uint16_t>(sign >> (16 * i)));
    // magnitude = -(m0) + -2(m1) as all-ones masks: 2*bit1 + bit0
    const __m256i magnitude = _mm256_sub_epi16(_mm256_setzero_si256(),
                                               _mm256_add_epi16(m0, _mm256_add_epi16(m1, m1)));
    const __m256i value = _mm256_sub_epi16(_mm256_xor_si256(magnitude, neg), neg);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 16 * i),
                        _mm256_slli_epi16(value, 16 - P::smaug_log_q));
  }
}

#endif  // ZELM_X86_VECTOR

#endif
