// AVX2 forms of the NTRU+ transform's last levels, on 16-bit lanes.  They
// compute exactly the values of the portable code (the same Montgomery and
// Barrett steps, lane by lane), so every representative matches.
//
// The last levels have blocks smaller than a vector.  Every lane is given
// the lower partner L and the upper partner H of its butterfly by an
// in-register shuffle, then lo = L + g H and hi = L - g H come out of one
// multiplication and a sign.  For k = 4 the lanes are the coefficients in
// order; for k = 3 each 48-coefficient block (16 final blocks of 3) is first
// split by residue of the index modulo 3, so that lane m of vector r holds
// coefficient 3 m + r and the four radix-2 levels pair lanes 8, 4, 2 and 1
// apart.
#ifndef ZELM_NTRUPLUS_POLY_AVX2_H
#define ZELM_NTRUPLUS_POLY_AVX2_H

#include <cstring>

#include "common/cpu.h"
#include "ntruplus/encode.h"
#include "ntruplus/poly.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

#include "common/ct_vec.h"

namespace ntrup_detail {

// Number of 16-lane groups the last levels work on, and the coefficient
// index held by lane m of group v (for k = 3, of its vector for residue 0).
template <class P>
constexpr int lower_groups = P::k == 4 ? P::n / 16 : P::n / 48;
template <class P>
constexpr int lower_pos(int v, int m) {
  return P::k == 4 ? 16 * v + m : 48 * v + 3 * m;
}
template <class P>
constexpr int lower_levels = P::radix2_levels - ntt_upper_radix2<P>;

// Unaligned loads and stores of 16 coefficients.
ZELM_TARGET_AVX2 inline __m256i avx2_load(const int16_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
ZELM_TARGET_AVX2 inline void avx2_store(int16_t *p, __m256i x) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), x);
}

// Per-lane roots of the last levels (Montgomery form) and their products
// with q^-1 modulo 2^16.
template <class P>
struct lower_table {
  alignas(32) int16_t tw[lower_levels<P>][lower_groups<P>][16];
  alignas(32) int16_t twq[lower_levels<P>][lower_groups<P>][16];
};

template <class P>
constexpr lower_table<P> make_lower_table(bool inverse) {
  lower_table<P> t{};
  for (int l = 0; l < lower_levels<P>; l++) {
    const int level = ntt_upper_radix2<P> + l;
    const int d = radix2_d<P>(level);
    for (int v = 0; v < lower_groups<P>; v++) {
      for (int m = 0; m < 16; m++) {
        const int idx = radix2_start<P>(level) + lower_pos<P>(v, m) / (2 * d);
        const int16_t g = inverse ? ntrup_consts<P>::zetas_inv.v[idx] : ntrup_consts<P>::zetas.v[idx];
        t.tw[l][v][m] = g;
        t.twq[l][v][m] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(g) * static_cast<uint16_t>(ntrup_qinv)));
      }
    }
  }
  return t;
}

template <class P>
struct lower_consts {
  static constexpr lower_table<P> table = make_lower_table<P>(false);
  static constexpr lower_table<P> inv_table = make_lower_table<P>(true);
};

ZELM_TARGET_AVX2 inline __m256i avx2_fqmul(__m256i a, __m256i b, __m256i bq) {
  const __m256i q = _mm256_set1_epi16(ntrup_q);
  __m256i hi = _mm256_mulhi_epi16(a, b);
  __m256i t = _mm256_mullo_epi16(a, bq);
  return _mm256_sub_epi16(hi, _mm256_mulhi_epi16(t, q));
}

ZELM_TARGET_AVX2 inline __m256i avx2_barrett(__m256i a) {
  __m256i hi = _mm256_mulhi_epi16(a, _mm256_set1_epi16(static_cast<int16_t>(ntrup_barrett_v)));
  __m256i t = _mm256_mulhrs_epi16(hi, _mm256_set1_epi16(32));  // (hi + 512) >> 10
  return _mm256_sub_epi16(a, _mm256_mullo_epi16(t, _mm256_set1_epi16(ntrup_q)));
}

// Lower (Hi = false) or upper partner of every lane for butterflies Dist
// lanes apart.
template <int Dist, bool Hi>
ZELM_TARGET_AVX2 inline __m256i avx2_partner(__m256i a) {
  if constexpr (Dist == 8) {
    return _mm256_permute4x64_epi64(a, Hi ? 0xEE : 0x44);
  } else if constexpr (Dist == 4) {
    return Hi ? _mm256_unpackhi_epi64(a, a) : _mm256_unpacklo_epi64(a, a);
  } else if constexpr (Dist == 2) {
    return _mm256_shuffle_epi32(a, Hi ? 0xF5 : 0xA0);
  } else {
    static_assert(Dist == 1, "lane distance");
    const __m256i idx = Hi ? _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,
                                              2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15)
                           : _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,
                                              0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    return _mm256_shuffle_epi8(a, idx);
  }
}

// +1 on lower lanes, -1 on upper lanes.
template <int Dist>
ZELM_TARGET_AVX2 inline __m256i avx2_lane_sign() {
  alignas(32) int16_t s[16];
  for (int m = 0; m < 16; m++) s[m] = (m & Dist) ? -1 : 1;
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(s));
}

template <int Dist, bool Reduce>
ZELM_TARGET_AVX2 inline __m256i avx2_butterfly(__m256i a, __m256i g, __m256i gq) {
  __m256i lo = avx2_partner<Dist, false>(a);
  __m256i t = avx2_fqmul(avx2_partner<Dist, true>(a), g, gq);
  __m256i r = _mm256_add_epi16(lo, _mm256_sign_epi16(t, avx2_lane_sign<Dist>()));
  if constexpr (Reduce) r = avx2_barrett(r);
  return r;
}

template <class P, bool Inv = false>
ZELM_TARGET_AVX2 inline __m256i avx2_tw(int l, int v) {
  const lower_table<P> &t = Inv ? lower_consts<P>::inv_table : lower_consts<P>::table;
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.tw[l][v]));
}
template <class P, bool Inv = false>
ZELM_TARGET_AVX2 inline __m256i avx2_twq(int l, int v) {
  const lower_table<P> &t = Inv ? lower_consts<P>::inv_table : lower_consts<P>::table;
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.twq[l][v]));
}

// Inverse butterfly Dist lanes apart: lower lanes get the reduced sum,
// upper lanes (L - H) times the inverse root.
template <int Dist>
ZELM_TARGET_AVX2 inline __m256i avx2_inv_butterfly(__m256i a, __m256i g, __m256i gq) {
  __m256i lo = avx2_partner<Dist, false>(a), hi = avx2_partner<Dist, true>(a);
  __m256i sum = avx2_barrett(_mm256_add_epi16(lo, hi));
  __m256i dif = avx2_fqmul(_mm256_sub_epi16(lo, hi), g, gq);
  // The sign vector is negative exactly on the upper lanes.
  return _mm256_blendv_epi8(sum, dif, avx2_lane_sign<Dist>());
}

// Splits 48 coefficients by index modulo 3 (lane m of out[r] = in[3 m + r]),
// and the inverse.  Each 128-bit half is done alike: the halves are first
// regrouped so that half 0 holds coefficients 0-23 and half 1 holds 24-47.
ZELM_TARGET_AVX2 inline void avx2_split3(__m256i out[3], __m256i v0, __m256i v1, __m256i v2) {
  const __m256i a = _mm256_permute2x128_si256(v0, v1, 0x30);  // 0-7 | 24-31
  const __m256i b = _mm256_permute2x128_si256(v0, v2, 0x21);  // 8-15 | 32-39
  const __m256i c = _mm256_permute2x128_si256(v1, v2, 0x30);  // 16-23 | 40-47
  // Position p of the blend for residue r comes from the vector holding the
  // coefficient 3 m + r that is p modulo 8; the byte shuffle then orders by m.
  __m256i x0 = _mm256_blend_epi16(_mm256_blend_epi16(a, b, 0x92), c, 0x24);
  __m256i x1 = _mm256_blend_epi16(_mm256_blend_epi16(a, b, 0x24), c, 0x49);
  __m256i x2 = _mm256_blend_epi16(_mm256_blend_epi16(a, b, 0x49), c, 0x92);
  out[0] = _mm256_shuffle_epi8(x0, _mm256_setr_epi8(0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11,
                                                    0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11));
  out[1] = _mm256_shuffle_epi8(x1, _mm256_setr_epi8(2, 3, 8, 9, 14, 15, 4, 5, 10, 11, 0, 1, 6, 7, 12, 13,
                                                    2, 3, 8, 9, 14, 15, 4, 5, 10, 11, 0, 1, 6, 7, 12, 13));
  out[2] = _mm256_shuffle_epi8(x2, _mm256_setr_epi8(4, 5, 10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15,
                                                    4, 5, 10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15));
  // Each half now orders its 8 lanes by m; half 1 holds m = 8..15.
}

ZELM_TARGET_AVX2 inline void avx2_join3(__m256i out[3], const __m256i y[3]) {
  // Back to positions p (inverse byte shuffles), then each position from the
  // residue p mod 3 of its coefficient.
  __m256i x0 = _mm256_shuffle_epi8(y[0], _mm256_setr_epi8(0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11,
                                                          0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11));
  __m256i x1 = _mm256_shuffle_epi8(y[1], _mm256_setr_epi8(10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5,
                                                          10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5));
  __m256i x2 = _mm256_shuffle_epi8(y[2], _mm256_setr_epi8(4, 5, 10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15,
                                                          4, 5, 10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15));
  const __m256i a = _mm256_blend_epi16(_mm256_blend_epi16(x0, x1, 0x92), x2, 0x24);
  const __m256i b = _mm256_blend_epi16(_mm256_blend_epi16(x0, x1, 0x24), x2, 0x49);
  const __m256i c = _mm256_blend_epi16(_mm256_blend_epi16(x0, x1, 0x49), x2, 0x92);
  out[0] = _mm256_permute2x128_si256(a, b, 0x20);
  out[1] = _mm256_permute2x128_si256(c, a, 0x30);
  out[2] = _mm256_permute2x128_si256(b, c, 0x31);
}

// G groups of 48 coefficients at s, each split by avx2_split3 into three
// vectors (3 G in all) for the levels inside the groups, and back.
template <int G>
ZELM_TARGET_AVX2 inline void avx2_load_groups3(__m256i *y, const int16_t *s) {
  for (int h = 0; h < G; h++) {
    avx2_split3(y + 3 * h, avx2_load(s + 48 * h), avx2_load(s + 48 * h + 16), avx2_load(s + 48 * h + 32));
  }
}

template <int G>
ZELM_TARGET_AVX2 inline void avx2_store_groups3(int16_t *s, const __m256i *y) {
  for (int h = 0; h < G; h++) {
    __m256i o[3];
    avx2_join3(o, y + 3 * h);
    avx2_store(s + 48 * h, o[0]);
    avx2_store(s + 48 * h + 16, o[1]);
    avx2_store(s + 48 * h + 32, o[2]);
  }
}

// Table level L of the last levels on the 3 G vectors of G groups of 48
// (vector i in group v + i / 3), with lanes 8 >> L apart: the reducing
// forward butterflies, or the inverse ones.
template <class P, bool Inverse, int L, int G>
ZELM_TARGET_AVX2 inline void avx2_level_groups3(__m256i *y, int v) {
  constexpr int dist = 8 >> L;
  for (int i = 0; i < 3 * G; i++) {
    if constexpr (Inverse)
      y[i] = avx2_inv_butterfly<dist>(y[i], avx2_tw<P, true>(L, v + i / 3), avx2_twq<P, true>(L, v + i / 3));
    else
      y[i] = avx2_butterfly<dist, true>(y[i], avx2_tw<P>(L, v + i / 3), avx2_twq<P>(L, v + i / 3));
  }
}

// The four last levels inside blocks of 48 (k = 3), forward (table levels
// 0 to 3) or inverse (3 to 0).  G groups at a time, level by level over
// their 3 G vectors: the butterflies of one level are independent, so their
// latencies overlap instead of adding up along each vector's chain of levels.
template <class P, bool Inverse>
ZELM_TARGET_AVX2 inline void lower_groups3_avx2(int16_t *a) {
  constexpr int G = 3;
  static_assert(lower_groups<P> % G == 0, "whole sets of groups");
  for (int v = 0; v < lower_groups<P>; v += G) {
    int16_t *s = a + 48 * v;
    __m256i y[3 * G];
    avx2_load_groups3<G>(y, s);
    avx2_level_groups3<P, Inverse, Inverse ? 3 : 0, G>(y, v);
    avx2_level_groups3<P, Inverse, Inverse ? 2 : 1, G>(y, v);
    avx2_level_groups3<P, Inverse, Inverse ? 1 : 2, G>(y, v);
    avx2_level_groups3<P, Inverse, Inverse ? 0 : 3, G>(y, v);
    avx2_store_groups3<G>(s, y);
  }
}

// A root times q^-1 modulo 2^16, for avx2_fqmul.
inline int16_t ntrup_times_qinv(int16_t g) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(g) * static_cast<uint16_t>(ntrup_qinv)));
}

// Radix-2 level L between whole vectors on the B vectors of one block of
// the first radix-2 level, which starts at coefficient s: the butterflies of
// avx2_radix2, on registers.
template <class P, int L, int B>
ZELM_TARGET_AVX2 inline void avx2_radix2_regs(__m256i (&x)[B], int s, const int16_t *zetas) {
  constexpr int d = radix2_d<P>(L), dv = d / 16;
  static_assert(d % 16 == 0 && B % (2 * dv) == 0, "whole vectors inside the block");
#pragma GCC unroll 8
  for (int j = 0; j < B; j += 2 * dv) {
    const int16_t z = zetas[radix2_start<P>(L) + (s + 16 * j) / (2 * d)];
    const __m256i g = _mm256_set1_epi16(z), gq = _mm256_set1_epi16(ntrup_times_qinv(z));
#pragma GCC unroll 8
    for (int i = j; i < j + dv; i++) {
      const __m256i t = avx2_fqmul(x[i + dv], g, gq);
      __m256i lo = _mm256_add_epi16(x[i], t), hi = _mm256_sub_epi16(x[i], t);
      if constexpr (P::radix2_reduce) {
        lo = avx2_barrett(lo);
        hi = avx2_barrett(hi);
      }
      x[i] = lo;
      x[i + dv] = hi;
    }
  }
}

template <class P, int B, size_t... L>
ZELM_TARGET_AVX2 inline void avx2_radix2_regs_levels(__m256i (&x)[B], int s, const int16_t *zetas,
                                                     std::index_sequence<L...>) {
  (avx2_radix2_regs<P, static_cast<int>(L), B>(x, s, zetas), ...);
}

// Whether ntt_lower_avx2 runs every radix-2 level: for k = 4 without
// reductions inside the levels.  With the reducing levels of "NTRU+1152" the
// blocks of 4 vectors measured slower than level by level.
template <class P>
constexpr bool ntt_radix2_in_registers = P::k == 4 && !P::radix2_reduce;

// The last levels; when ntt_radix2_in_registers, every radix-2 level: each
// block of the first radix-2 level (2 d coefficients, B vectors) is loaded
// once, goes through the levels between whole vectors and the last two
// inside vectors, and is stored once, instead of the whole polynomial
// passing through memory at every level.  Each coefficient sees the same
// butterflies in the same order as level by level, so the results are the
// same.
template <class P>
ZELM_TARGET_AVX2 void ntt_lower_avx2(int16_t *a) {
  constexpr bool red = P::radix2_reduce;
  if constexpr (ntt_radix2_in_registers<P>) {
    static_assert(lower_levels<P> == 2, "blocks of 8 and 4 left");
    constexpr int B = 2 * radix2_d<P>(0) / 16;
    static_assert(B <= 8 && P::n % (16 * B) == 0, "a block fits the registers");
    const int16_t *zetas = ntrup_consts<P>::zetas.v;
    for (int s = 0; s < P::n; s += 16 * B) {
      __m256i x[B];
#pragma GCC unroll 8
      for (int i = 0; i < B; i++) x[i] = avx2_load(a + s + 16 * i);
      avx2_radix2_regs_levels<P, B>(x, s, zetas, std::make_index_sequence<ntt_upper_radix2<P>>());
      const int v = s / 16;
#pragma GCC unroll 8
      for (int i = 0; i < B; i++) x[i] = avx2_butterfly<8, red>(x[i], avx2_tw<P>(0, v + i), avx2_twq<P>(0, v + i));
#pragma GCC unroll 8
      for (int i = 0; i < B; i++) x[i] = avx2_butterfly<4, red>(x[i], avx2_tw<P>(1, v + i), avx2_twq<P>(1, v + i));
#pragma GCC unroll 8
      for (int i = 0; i < B; i++) {
        if constexpr (!red) x[i] = avx2_barrett(x[i]);
        avx2_store(a + s + 16 * i, x[i]);
      }
    }
  } else if constexpr (P::k == 4) {
    static_assert(lower_levels<P> == 2, "blocks of 8 and 4 left");
    // G vectors at a time, level by level, so that their chains overlap.
    constexpr int G = 4;
    static_assert(lower_groups<P> % G == 0, "whole sets of vectors");
    for (int v = 0; v < lower_groups<P>; v += G) {
      __m256i x[G];
      for (int i = 0; i < G; i++) x[i] = avx2_load(a + 16 * (v + i));
      for (int i = 0; i < G; i++) x[i] = avx2_butterfly<8, red>(x[i], avx2_tw<P>(0, v + i), avx2_twq<P>(0, v + i));
      for (int i = 0; i < G; i++) x[i] = avx2_butterfly<4, red>(x[i], avx2_tw<P>(1, v + i), avx2_twq<P>(1, v + i));
      for (int i = 0; i < G; i++) {
        if constexpr (!red) x[i] = avx2_barrett(x[i]);
        avx2_store(a + 16 * (v + i), x[i]);
      }
    }
  } else {
    static_assert(lower_levels<P> == 4 && red, "four reducing levels inside blocks of 48");
    lower_groups3_avx2<P, false>(a);
  }
}

// Table level l of the last levels, in the inverse order.
template <class P>
ZELM_TARGET_AVX2 void invntt_lower_avx2(int16_t *a) {
  if constexpr (P::k == 4) {
    // Several vectors or groups at a time, as in the forward transform.
    constexpr int G = 4;
    static_assert(lower_groups<P> % G == 0, "whole sets of vectors");
    for (int v = 0; v < lower_groups<P>; v += G) {
      __m256i x[G];
      for (int i = 0; i < G; i++) x[i] = avx2_load(a + 16 * (v + i));
      for (int i = 0; i < G; i++) x[i] = avx2_inv_butterfly<4>(x[i], avx2_tw<P, true>(1, v + i), avx2_twq<P, true>(1, v + i));
      for (int i = 0; i < G; i++) x[i] = avx2_inv_butterfly<8>(x[i], avx2_tw<P, true>(0, v + i), avx2_twq<P, true>(0, v + i));
      for (int i = 0; i < G; i++) avx2_store(a + 16 * (v + i), x[i]);
    }
  } else {
    lower_groups3_avx2<P, true>(a);
  }
}

// Block inversion, first step, on 32-bit lanes (8 blocks a vector): the
// same products and Montgomery reductions as baseinv_blocks.
ZELM_TARGET_AVX2 inline __m256i avx2_mont32(__m256i a) {
  // t = low half of a q^-1, read as signed; t q exactly through madd with
  // zero high halves; (a - t q) >> 16.
  const __m256i qinv = _mm256_set1_epi32(ntrup_qinv);
  const __m256i q = _mm256_set1_epi32(ntrup_q);
  __m256i t = _mm256_mullo_epi16(a, qinv);
  return _mm256_srai_epi32(_mm256_sub_epi32(a, _mm256_madd_epi16(t, q)), 16);
}

ZELM_TARGET_AVX2 inline __m256i avx2_mul32(__m256i a, __m256i b) {
  return _mm256_mullo_epi32(a, b);
}

// Per-block constants as 32-bit lanes, for k = 4 in the lane order that the
// loads below produce (blocks 0, 1, 4, 5, 2, 3, 6, 7 of each group of 8).
template <class P>
struct baseinv_table {
  int32_t z[P::n / P::k];
};

template <class P>
constexpr baseinv_table<P> make_baseinv_table() {
  baseinv_table<P> t{};
  constexpr int order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  for (int b = 0; b < P::n / P::k; b++) {
    const int src = P::k == 4 ? (b & ~7) + order[b & 7] : b;
    t.z[b] = ntrup_consts<P>::block_roots.v[src];
  }
  return t;
}

template <class P>
struct baseinv_consts {
  static constexpr baseinv_table<P> table = make_baseinv_table<P>();
};

template <class P>
ZELM_TARGET_AVX2 void baseinv_blocks_avx2(int16_t *norm, int16_t *cof, const int16_t *in) {
  const int32_t *zt = baseinv_consts<P>::table.z;
  if constexpr (P::k == 4) {
    // G groups of 8 blocks at a time, step by step over all of them, so that
    // the long chain of products and reductions of one group overlaps with
    // the others'.
    constexpr int G = 3;
    static_assert(P::n / 32 % G == 0, "whole sets of groups");
    const __m256i zero = _mm256_setzero_si256();
    for (int g0 = 0; g0 < P::n / 32; g0 += G) {
      __m256i a0[G], a1[G], a2[G], a3[G], z[G];
      for (int i = 0; i < G; i++) {
        const int g = g0 + i;
        const __m256i v0 = avx2_load(in + 32 * g), v1 = avx2_load(in + 32 * g + 16);
        // Coefficients 0 and 2 of each block (sign-extended low halves), 1 and 3.
        const __m256 e0 = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_slli_epi32(v0, 16), 16));
        const __m256 e1 = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_slli_epi32(v1, 16), 16));
        const __m256 o0 = _mm256_castsi256_ps(_mm256_srai_epi32(v0, 16));
        const __m256 o1 = _mm256_castsi256_ps(_mm256_srai_epi32(v1, 16));
        a0[i] = _mm256_castps_si256(_mm256_shuffle_ps(e0, e1, 0x88));
        a2[i] = _mm256_castps_si256(_mm256_shuffle_ps(e0, e1, 0xDD));
        a1[i] = _mm256_castps_si256(_mm256_shuffle_ps(o0, o1, 0x88));
        a3[i] = _mm256_castps_si256(_mm256_shuffle_ps(o0, o1, 0xDD));
        z[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(zt + 8 * g));
      }
      __m256i sx[G], t[G], f[G], gg[G], g2[G], nm[G], ga2[G], ga3[G];
      for (int i = 0; i < G; i++) {
        sx[i] = avx2_mont32(_mm256_sub_epi32(avx2_mul32(a2[i], a2[i]), _mm256_slli_epi32(avx2_mul32(a1[i], a3[i]), 1)));
        t[i] = avx2_mont32(avx2_mul32(a3[i], a3[i]));
      }
      for (int i = 0; i < G; i++) {
        f[i] = avx2_mont32(_mm256_add_epi32(avx2_mul32(a0[i], a0[i]), avx2_mul32(sx[i], z[i])));
        gg[i] = avx2_mont32(_mm256_add_epi32(
            _mm256_sub_epi32(avx2_mul32(a1[i], a1[i]), _mm256_slli_epi32(avx2_mul32(a0[i], a2[i]), 1)),
            avx2_mul32(t[i], z[i])));
      }
      for (int i = 0; i < G; i++) {
        g2[i] = avx2_mont32(avx2_mul32(gg[i], gg[i]));
        ga2[i] = avx2_mont32(avx2_mul32(gg[i], a2[i]));
        ga3[i] = avx2_mont32(avx2_mul32(gg[i], a3[i]));
      }
      for (int i = 0; i < G; i++) {
        nm[i] = avx2_mont32(_mm256_sub_epi32(avx2_mul32(f[i], f[i]), avx2_mul32(g2[i], z[i])));
      }
      for (int i = 0; i < G; i++) {
        const int g = g0 + i;
        const __m256i c0 = avx2_mont32(_mm256_add_epi32(avx2_mul32(f[i], a0[i]), avx2_mul32(ga2[i], z[i])));
        const __m256i c1 = avx2_mont32(
            _mm256_sub_epi32(zero, _mm256_add_epi32(avx2_mul32(f[i], a1[i]), avx2_mul32(ga3[i], z[i]))));
        const __m256i c2 = avx2_mont32(_mm256_add_epi32(avx2_mul32(f[i], a2[i]), avx2_mul32(gg[i], a0[i])));
        const __m256i c3 = avx2_mont32(
            _mm256_sub_epi32(zero, _mm256_add_epi32(avx2_mul32(f[i], a3[i]), avx2_mul32(gg[i], a1[i]))));
        // Back to blocks in order: coefficients 0, 2 in the low halves and
        // 1, 3 in the high halves of the 32-bit lanes.
        const __m256i lo0 = _mm256_unpacklo_epi32(c0, c2), lo1 = _mm256_unpackhi_epi32(c0, c2);
        const __m256i hi0 = _mm256_unpacklo_epi32(c1, c3), hi1 = _mm256_unpackhi_epi32(c1, c3);
        avx2_store(cof + 32 * g, _mm256_blend_epi16(lo0, _mm256_slli_epi32(hi0, 16), 0xAA));
        avx2_store(cof + 32 * g + 16, _mm256_blend_epi16(lo1, _mm256_slli_epi32(hi1, 16), 0xAA));
        // Norms: lane order 0, 1, 4, 5, 2, 3, 6, 7 back to 0..7, then to 16 bits.
        __m256i n = _mm256_permutevar8x32_epi32(nm[i], _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
        n = _mm256_permute4x64_epi64(_mm256_packs_epi32(n, n), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(norm + 8 * g), _mm256_castsi256_si128(n));
      }
    }
  } else {
    // 16 blocks of 3 at a time: the split by index modulo 3 gives coefficient
    // r of blocks 0..15 in vector r.
    // Two groups at a time, each in two halves of 8 blocks: four chains of
    // products taken step by step together.
    constexpr int G = 2, H = 2 * G;
    static_assert(P::n / 48 % G == 0, "whole sets of groups");
    for (int g0 = 0; g0 < P::n / 48; g0 += G) {
      __m256i a0[H], a1[H], a2[H], z[H];
      for (int i = 0; i < G; i++) {
        const int16_t *src = in + 48 * (g0 + i);
        __m256i y[3];
        avx2_split3(y, avx2_load(src), avx2_load(src + 16), avx2_load(src + 32));
        for (int h = 0; h < 2; h++) {
          const int q = 2 * i + h;
          a0[q] = _mm256_cvtepi16_epi32(h ? _mm256_extracti128_si256(y[0], 1) : _mm256_castsi256_si128(y[0]));
          a1[q] = _mm256_cvtepi16_epi32(h ? _mm256_extracti128_si256(y[1], 1) : _mm256_castsi256_si128(y[1]));
          a2[q] = _mm256_cvtepi16_epi32(h ? _mm256_extracti128_si256(y[2], 1) : _mm256_castsi256_si128(y[2]));
          z[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(zt + 16 * (g0 + i) + 8 * h));
        }
      }
      __m256i e0[H], e1[H], e2[H], nm[H];
      for (int q = 0; q < H; q++) {
        const __m256i t12 = avx2_mont32(avx2_mul32(a1[q], a2[q]));
        const __m256i t22 = avx2_mont32(avx2_mul32(a2[q], a2[q]));
        e0[q] = avx2_mont32(_mm256_sub_epi32(avx2_mul32(a0[q], a0[q]), avx2_mul32(t12, z[q])));
        e1[q] = avx2_mont32(_mm256_sub_epi32(avx2_mul32(t22, z[q]), avx2_mul32(a0[q], a1[q])));
        e2[q] = avx2_mont32(_mm256_sub_epi32(avx2_mul32(a1[q], a1[q]), avx2_mul32(a0[q], a2[q])));
      }
      for (int q = 0; q < H; q++) {
        const __m256i sx = avx2_mont32(_mm256_add_epi32(avx2_mul32(a1[q], e2[q]), avx2_mul32(a2[q], e1[q])));
        nm[q] = avx2_mont32(_mm256_add_epi32(avx2_mul32(a0[q], e0[q]), avx2_mul32(sx, z[q])));
      }
      for (int i = 0; i < G; i++) {
        const int g = g0 + i;
        // To 16 bits with blocks in order (packs interleaves the 128-bit halves).
        const __m256i e[3][2] = {{e0[2 * i], e0[2 * i + 1]}, {e1[2 * i], e1[2 * i + 1]}, {e2[2 * i], e2[2 * i + 1]}};
        __m256i c[3];
        for (int r = 0; r < 3; r++) c[r] = _mm256_permute4x64_epi64(_mm256_packs_epi32(e[r][0], e[r][1]), 0xD8);
        const __m256i n16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(nm[2 * i], nm[2 * i + 1]), 0xD8);
        avx2_store(norm + 16 * g, n16);
        __m256i o[3];
        avx2_join3(o, c);
        avx2_store(cof + 48 * g, o[0]);
        avx2_store(cof + 48 * g + 16, o[1]);
        avx2_store(cof + 48 * g + 32, o[2]);
      }
    }
  }
}

// Base multiplication for k = 4 on 32-bit lanes, 8 blocks at a time: madd
// forms the same 32-bit sums of products as block_mul from pairs of
// coefficients, and the same reductions follow.
// Pairs (c0, c1) and (c2, c3) of 8 blocks of 4, in the block order 0, 1, 4,
// 5, 2, 3, 6, 7.
ZELM_TARGET_AVX2 inline void avx2_pairs(const int16_t *x, __m256i &p01, __m256i &p23) {
  const __m256 n0 = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x)));
  const __m256 n1 = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 16)));
  p01 = _mm256_castps_si256(_mm256_shuffle_ps(n0, n1, 0x88));
  p23 = _mm256_castps_si256(_mm256_shuffle_ps(n0, n1, 0xDD));
}

template <class P, bool Add>
ZELM_TARGET_AVX2 void basemul_avx2_k4(int16_t *out, const int16_t *a, const int16_t *b, const int16_t *c) {
  static_assert(P::k == 4, "blocks of 4");
  const int32_t *zt = baseinv_consts<P>::table.z;
  const __m256i swap = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,
                                        2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  const __m256i himask = _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
  const __m256i lomask = _mm256_set1_epi32(0x0000FFFF);
  const __m256i r2 = _mm256_set1_epi32(ntrup_mont_rpow(1));
  const __m256i r1 = _mm256_set1_epi32(ntrup_mont_rpow(0));
  // G groups at a time, step by step, so that their chains overlap.
  constexpr int G = 3;
  static_assert(P::n / 32 % G == 0, "whole sets of groups");
  for (int g0 = 0; g0 < P::n / 32; g0 += G) {
    __m256i a01[G], a23[G], b01[G], b23[G], t0[G], t1[G], t2[G], s[G][4];
    for (int i = 0; i < G; i++) {
      avx2_pairs(a + 32 * (g0 + i), a01[i], a23[i]);
      avx2_pairs(b + 32 * (g0 + i), b01[i], b23[i]);
    }
    for (int i = 0; i < G; i++) {
      const __m256i b21 = _mm256_blend_epi16(b23[i], b01[i], 0xAA);  // (y2, y1)
      const __m256i b32 = _mm256_shuffle_epi8(b23[i], swap);         // (y3, y2)
      const __m256i b_3 = _mm256_and_si256(b23[i], himask);          // (0, y3)
      t0[i] = avx2_mont32(_mm256_add_epi32(_mm256_madd_epi16(a01[i], b_3), _mm256_madd_epi16(a23[i], b21)));
      t1[i] = avx2_mont32(_mm256_madd_epi16(a23[i], b32));
      t2[i] = avx2_mont32(_mm256_madd_epi16(a23[i], b_3));
    }
    for (int i = 0; i < G; i++) {
      const __m256i b10 = _mm256_shuffle_epi8(b01[i], swap);         // (y1, y0)
      const __m256i b32 = _mm256_shuffle_epi8(b23[i], swap);         // (y3, y2)
      const __m256i b21 = _mm256_blend_epi16(b23[i], b01[i], 0xAA);  // (y2, y1)
      const __m256i b0_ = _mm256_and_si256(b01[i], lomask);          // (y0, 0)
      const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(zt + 8 * (g0 + i)));
      s[i][0] = avx2_mont32(_mm256_add_epi32(_mm256_madd_epi16(a01[i], b0_), avx2_mul32(t0[i], z)));
      s[i][1] = avx2_mont32(_mm256_add_epi32(_mm256_madd_epi16(a01[i], b10), avx2_mul32(t1[i], z)));
      s[i][2] = avx2_mont32(_mm256_add_epi32(
          _mm256_add_epi32(_mm256_madd_epi16(a01[i], b21), _mm256_madd_epi16(a23[i], b0_)), avx2_mul32(t2[i], z)));
      s[i][3] = avx2_mont32(_mm256_add_epi32(_mm256_madd_epi16(a01[i], b32), _mm256_madd_epi16(a23[i], b10)));
      for (int j = 0; j < 4; j++) s[i][j] = avx2_mul32(s[i][j], r2);
    }
    for (int i = 0; i < G; i++) {
      const int off = 32 * (g0 + i);
      if constexpr (Add) {
        __m256i c01, c23;
        avx2_pairs(c + off, c01, c23);
        s[i][0] = _mm256_add_epi32(s[i][0], avx2_mul32(_mm256_srai_epi32(_mm256_slli_epi32(c01, 16), 16), r1));
        s[i][1] = _mm256_add_epi32(s[i][1], avx2_mul32(_mm256_srai_epi32(c01, 16), r1));
        s[i][2] = _mm256_add_epi32(s[i][2], avx2_mul32(_mm256_srai_epi32(_mm256_slli_epi32(c23, 16), 16), r1));
        s[i][3] = _mm256_add_epi32(s[i][3], avx2_mul32(_mm256_srai_epi32(c23, 16), r1));
      } else {
        (void)c;
        (void)r1;
      }
    }
    for (int i = 0; i < G; i++) {
      const int off = 32 * (g0 + i);
      const __m256i o0 = avx2_mont32(s[i][0]), o1 = avx2_mont32(s[i][1]);
      const __m256i o2 = avx2_mont32(s[i][2]), o3 = avx2_mont32(s[i][3]);
      const __m256i p01 = _mm256_blend_epi16(o0, _mm256_slli_epi32(o1, 16), 0xAA);
      const __m256i p23 = _mm256_blend_epi16(o2, _mm256_slli_epi32(o3, 16), 0xAA);
      avx2_store(out + off, _mm256_unpacklo_epi32(p01, p23));
      avx2_store(out + off + 16, _mm256_unpackhi_epi32(p01, p23));
    }
  }
}

// Base multiplication for k = 3: the split by index modulo 3 gives
// coefficient r of 16 blocks in vector r; pairs of them interleaved to 32-bit
// lanes (blocks 0-3, 8-11 from the low unpack, 4-7, 12-15 from the high one)
// feed madd as for k = 4.
ZELM_TARGET_AVX2 inline void avx2_load3(const int16_t *x, __m256i y[3]) {
  avx2_split3(y, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x)),
              _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 16)),
              _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 32)));
}

template <bool Hi>
ZELM_TARGET_AVX2 inline __m256i avx2_unpack16(__m256i x, __m256i y) {
  return Hi ? _mm256_unpackhi_epi16(x, y) : _mm256_unpacklo_epi16(x, y);
}

template <bool Hi, bool Add>
ZELM_TARGET_AVX2 inline void basemul_k3_half(__m256i o[3], const __m256i x[3], const __m256i y[3],
                                                            const __m256i c[3], __m256i zr) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i r2 = _mm256_set1_epi32(ntrup_mont_rpow(1));
  const __m256i r1 = _mm256_set1_epi32(ntrup_mont_rpow(0));
  const __m256i z = avx2_unpack16<Hi>(zr, _mm256_srai_epi16(zr, 15));
  const __m256i a01 = avx2_unpack16<Hi>(x[0], x[1]);
  const __m256i a12 = avx2_unpack16<Hi>(x[1], x[2]);
  const __m256i a2z = avx2_unpack16<Hi>(x[2], zero);
  const __m256i b21 = avx2_unpack16<Hi>(y[2], y[1]);
  const __m256i b0z = avx2_unpack16<Hi>(y[0], zero);
  const __m256i b10 = avx2_unpack16<Hi>(y[1], y[0]);
  const __m256i t0 = avx2_mont32(_mm256_madd_epi16(a12, b21));
  const __m256i t1 = avx2_mont32(_mm256_madd_epi16(a2z, b21));
  __m256i s0 = avx2_mont32(_mm256_add_epi32(_mm256_madd_epi16(a01, b0z), avx2_mul32(t0, z)));
  __m256i s1 = avx2_mont32(_mm256_add_epi32(_mm256_madd_epi16(a01, b10), avx2_mul32(t1, z)));
  __m256i s2 = avx2_mont32(_mm256_add_epi32(_mm256_madd_epi16(a01, b21), _mm256_madd_epi16(a2z, b0z)));
  s0 = avx2_mul32(s0, r2);
  s1 = avx2_mul32(s1, r2);
  s2 = avx2_mul32(s2, r2);
  if constexpr (Add) {
    s0 = _mm256_add_epi32(s0, avx2_mul32(avx2_unpack16<Hi>(c[0], _mm256_srai_epi16(c[0], 15)), r1));
    s1 = _mm256_add_epi32(s1, avx2_mul32(avx2_unpack16<Hi>(c[1], _mm256_srai_epi16(c[1], 15)), r1));
    s2 = _mm256_add_epi32(s2, avx2_mul32(avx2_unpack16<Hi>(c[2], _mm256_srai_epi16(c[2], 15)), r1));
  } else {
    (void)c;
    (void)r1;
  }
  o[0] = avx2_mont32(s0);
  o[1] = avx2_mont32(s1);
  o[2] = avx2_mont32(s2);
}

template <class P, bool Add>
ZELM_TARGET_AVX2 void basemul_avx2_k3(int16_t *out, const int16_t *a, const int16_t *b, const int16_t *c) {
  static_assert(P::k == 3, "blocks of 3");
  const int16_t *bz = ntrup_consts<P>::block_roots.v;
  // Two groups at a time (four independent halves), so that their chains
  // overlap.
  constexpr int G = 2;
  static_assert(P::n / 48 % G == 0, "whole sets of groups");
  for (int g0 = 0; g0 < P::n / 48; g0 += G) {
    __m256i x[G][3], y[G][3], cc[G][3], zr[G], lo[G][3], hi[G][3];
    for (int i = 0; i < G; i++) {
      const int off = 48 * (g0 + i);
      avx2_load3(a + off, x[i]);
      avx2_load3(b + off, y[i]);
      if constexpr (Add) avx2_load3(c + off, cc[i]);
      else cc[i][0] = cc[i][1] = cc[i][2] = _mm256_setzero_si256();
      zr[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bz + 16 * (g0 + i)));
    }
    for (int i = 0; i < G; i++) {
      basemul_k3_half<false, Add>(lo[i], x[i], y[i], cc[i], zr[i]);
      basemul_k3_half<true, Add>(hi[i], x[i], y[i], cc[i], zr[i]);
    }
    for (int i = 0; i < G; i++) {
      const int off = 48 * (g0 + i);
      __m256i r[3], o[3];
      // packs puts blocks 0-3, 4-7 in the low half and 8-11, 12-15 in the high.
      for (int j = 0; j < 3; j++) r[j] = _mm256_packs_epi32(lo[i][j], hi[i][j]);
      avx2_join3(o, r);
      avx2_store(out + off, o[0]);
      avx2_store(out + off + 16, o[1]);
      avx2_store(out + off + 32, o[2]);
    }
  }
}

// The upper levels (first split, radix-3 levels and, for k = 3, radix-2
// levels with blocks of 16 or more) on whole vectors with broadcast roots.
template <int N, int D>
ZELM_TARGET_AVX2 inline void avx2_radix3(int16_t *a, const int16_t *zetas, int &z) {
  static_assert(D % 16 == 0, "whole vectors");
  const int16_t om = ntrup_mont(ntrup_omega);
  const __m256i w = _mm256_set1_epi16(om), wq = _mm256_set1_epi16(ntrup_times_qinv(om));
  for (int s = 0; s < N; s += 3 * D, z += 2) {
    const __m256i g1 = _mm256_set1_epi16(zetas[z]), g1q = _mm256_set1_epi16(ntrup_times_qinv(zetas[z]));
    const __m256i g2 = _mm256_set1_epi16(zetas[z + 1]), g2q = _mm256_set1_epi16(ntrup_times_qinv(zetas[z + 1]));
    for (int j = s; j < s + D; j += 16) {
      const __m256i x0 = avx2_load(a + j);
      const __m256i u = avx2_fqmul(avx2_load(a + j + D), g1, g1q);
      const __m256i v = avx2_fqmul(avx2_load(a + j + 2 * D), g2, g2q);
      const __m256i t = avx2_fqmul(_mm256_sub_epi16(u, v), w, wq);
      avx2_store(a + j, _mm256_add_epi16(_mm256_add_epi16(x0, u), v));
      avx2_store(a + j + D, _mm256_sub_epi16(_mm256_add_epi16(x0, t), v));
      avx2_store(a + j + 2 * D, _mm256_sub_epi16(_mm256_sub_epi16(x0, u), t));
    }
  }
}

template <int N, int D, bool Reduce>
ZELM_TARGET_AVX2 inline void avx2_radix2(int16_t *a, const int16_t *zetas, int &z) {
  static_assert(D % 16 == 0, "whole vectors");
  for (int s = 0; s < N; s += 2 * D, z++) {
    const __m256i g = _mm256_set1_epi16(zetas[z]), gq = _mm256_set1_epi16(ntrup_times_qinv(zetas[z]));
    for (int j = s; j < s + D; j += 16) {
      const __m256i lo = avx2_load(a + j);
      const __m256i t = avx2_fqmul(avx2_load(a + j + D), g, gq);
      __m256i x = _mm256_add_epi16(lo, t), y = _mm256_sub_epi16(lo, t);
      if constexpr (Reduce) {
        x = avx2_barrett(x);
        y = avx2_barrett(y);
      }
      avx2_store(a + j, x);
      avx2_store(a + j + D, y);
    }
  }
}

template <class P, size_t... L>
ZELM_TARGET_AVX2 inline void avx2_radix3_levels(int16_t *a, const int16_t *zetas, std::index_sequence<L...>) {
  int z = 2;
  (avx2_radix3<P::n, radix3_d<P>(static_cast<int>(L))>(a, zetas, z), ...);
}

template <class P, size_t... L>
ZELM_TARGET_AVX2 inline void avx2_radix2_levels([[maybe_unused]] int16_t *a,
                                                               [[maybe_unused]] const int16_t *zetas,
                                                               std::index_sequence<L...>) {
  [[maybe_unused]] int z = radix2_start<P>(0);
  (avx2_radix2<P::n, radix2_d<P>(static_cast<int>(L)), P::radix2_reduce>(a, zetas, z), ...);
}

template <class P>
ZELM_TARGET_AVX2 void ntt_upper_avx2(int16_t *a) {
  constexpr int h = P::n / 2;
  static_assert(h % 16 == 0, "whole vectors");
  const int16_t *zetas = ntrup_consts<P>::zetas.v;
  const __m256i zeta = _mm256_set1_epi16(zetas[1]), zetaq = _mm256_set1_epi16(ntrup_times_qinv(zetas[1]));
  for (int i = 0; i < h; i += 16) {
    const __m256i x = avx2_load(a + i), y = avx2_load(a + i + h);
    const __m256i t = avx2_fqmul(y, zeta, zetaq);
    avx2_store(a + i + h, _mm256_sub_epi16(_mm256_add_epi16(x, y), t));
    avx2_store(a + i, _mm256_add_epi16(x, t));
  }
  avx2_radix3_levels<P>(a, zetas, std::make_index_sequence<P::radix3_levels>());
  // Without reductions inside the radix-2 levels ("NTRU+768") those between
  // whole vectors run with the last ones in ntt_lower_avx2, block by block
  // in registers.
  if constexpr (!ntt_radix2_in_registers<P>) {
    avx2_radix2_levels<P>(a, zetas, std::make_index_sequence<ntt_upper_radix2<P>>());
  }
}

// The inverse of the upper levels, on whole vectors with broadcast roots:
// the same steps as invntt_upper, lane by lane.
template <int N, int D>
ZELM_TARGET_AVX2 inline void avx2_inv_radix2(int16_t *a, const int16_t *zinv) {
  static_assert(D % 16 == 0, "whole vectors");
  for (int b = 0; b < N / (2 * D); b++) {
    const __m256i g = _mm256_set1_epi16(zinv[b]), gq = _mm256_set1_epi16(ntrup_times_qinv(zinv[b]));
    int16_t *lo = a + 2 * D * b, *hi = lo + D;
    for (int j = 0; j < D; j += 16) {
      const __m256i x = avx2_load(lo + j), y = avx2_load(hi + j);
      avx2_store(lo + j, avx2_barrett(_mm256_add_epi16(x, y)));
      avx2_store(hi + j, avx2_fqmul(_mm256_sub_epi16(x, y), g, gq));
    }
  }
}

template <int N, int D>
ZELM_TARGET_AVX2 inline void avx2_inv_radix3(int16_t *a, const int16_t *zinv) {
  static_assert(D % 16 == 0, "whole vectors");
  const int16_t om = ntrup_mont(ntrup_omega);
  const __m256i w = _mm256_set1_epi16(om), wq = _mm256_set1_epi16(ntrup_times_qinv(om));
  for (int b = 0; b < N / (3 * D); b++) {
    const __m256i g1 = _mm256_set1_epi16(zinv[2 * b]), g1q = _mm256_set1_epi16(ntrup_times_qinv(zinv[2 * b]));
    const __m256i g2 = _mm256_set1_epi16(zinv[2 * b + 1]), g2q = _mm256_set1_epi16(ntrup_times_qinv(zinv[2 * b + 1]));
    int16_t *a0 = a + 3 * D * b, *a1 = a0 + D, *a2 = a1 + D;
    for (int j = 0; j < D; j += 16) {
      const __m256i y0 = avx2_load(a0 + j), y1 = avx2_load(a1 + j), y2 = avx2_load(a2 + j);
      const __m256i t = avx2_fqmul(_mm256_sub_epi16(y1, y2), w, wq);
      avx2_store(a0 + j, avx2_barrett(_mm256_add_epi16(_mm256_add_epi16(y0, y1), y2)));
      avx2_store(a1 + j, avx2_fqmul(_mm256_sub_epi16(_mm256_sub_epi16(y0, y1), t), g1, g1q));
      avx2_store(a2 + j, avx2_fqmul(_mm256_add_epi16(_mm256_sub_epi16(y0, y2), t), g2, g2q));
    }
  }
}

template <class P, int Top, size_t... L>
ZELM_TARGET_AVX2 inline void avx2_inv_radix2_levels([[maybe_unused]] int16_t *a,
                                                                   [[maybe_unused]] const int16_t *zinv,
                                                                   std::index_sequence<L...>) {
  (avx2_inv_radix2<P::n, radix2_d<P>(Top - 1 - static_cast<int>(L))>(
       a, zinv + radix2_start<P>(Top - 1 - static_cast<int>(L))),
   ...);
}

template <class P, size_t... L>
ZELM_TARGET_AVX2 inline void avx2_inv_radix3_levels(int16_t *a, const int16_t *zinv,
                                                                   std::index_sequence<L...>) {
  (avx2_inv_radix3<P::n, radix3_d<P>(P::radix3_levels - 1 - static_cast<int>(L))>(
       a, zinv + radix3_start<P>(P::radix3_levels - 1 - static_cast<int>(L))),
   ...);
}

template <class P>
ZELM_TARGET_AVX2 void invntt_upper_avx2(int16_t *a) {
  using C = ntrup_consts<P>;
  constexpr int h = P::n / 2;
  static_assert(h % 16 == 0, "whole vectors");
  avx2_inv_radix2_levels<P, ntt_upper_radix2<P>>(a, C::zetas_inv.v, std::make_index_sequence<ntt_upper_radix2<P>>());
  avx2_inv_radix3_levels<P>(a, C::zetas_inv.v, std::make_index_sequence<P::radix3_levels>());
  const __m256i shi = _mm256_set1_epi16(C::split_hi), shiq = _mm256_set1_epi16(ntrup_times_qinv(C::split_hi));
  const __m256i slo = _mm256_set1_epi16(C::split_lo), sloq = _mm256_set1_epi16(ntrup_times_qinv(C::split_lo));
  const __m256i us = _mm256_set1_epi16(C::unscale), usq = _mm256_set1_epi16(ntrup_times_qinv(C::unscale));
  for (int i = 0; i < h; i += 16) {
    const __m256i x = avx2_load(a + i), y = avx2_load(a + i + h);
    const __m256i hs = avx2_fqmul(_mm256_sub_epi16(x, y), shi, shiq);
    avx2_store(a + i, avx2_fqmul(_mm256_sub_epi16(_mm256_add_epi16(x, y), hs), slo, sloq));
    avx2_store(a + i + h, avx2_fqmul(hs, us, usq));
  }
}

// Block inversion, second step: the same chain and scalings as
// baseinv_finish, 16 norms a vector, each inverse then spread over its
// block's coefficients.
ZELM_TARGET_AVX2 inline __m256i avx2_fqmul_var(__m256i a, __m256i b) {
  return avx2_fqmul(a, b, _mm256_mullo_epi16(b, _mm256_set1_epi16(static_cast<int16_t>(ntrup_qinv))));
}

template <class P>
ZELM_TARGET_AVX2 int baseinv_finish_avx2(int16_t *out, const int16_t *norm, const int16_t *cof) {
  constexpr int k = P::k;
  constexpr int16_t to_mont = ntrup_mont_rpow(k == 4 ? 4 : 3);
  constexpr int16_t fix = ntrup_mont_rpow(k == 4 ? 2 : 1);
  constexpr unsigned e = static_cast<unsigned>(ntrup_q - 2);
  const __m256i qinv = _mm256_set1_epi16(static_cast<int16_t>(ntrup_qinv));
  const __m256i tm = _mm256_set1_epi16(to_mont), tmq = _mm256_set1_epi16(ntrup_times_qinv(to_mont));
  const __m256i fx = _mm256_set1_epi16(fix), fxq = _mm256_set1_epi16(ntrup_times_qinv(fix));
  constexpr int vecs = P::n / k / 16;
  // The chains of the vectors are independent: each step is taken for all
  // of them before the next, so that they overlap instead of waiting on the
  // latency of one chain.
  __m256i inv[vecs], base[vecs], baseq[vecs];
  zelm_wipe_scope wipe(inv, base, baseq);
  __m256i zero = _mm256_setzero_si256();
  for (int v = 0; v < vecs; v++) {
    const __m256i nm = avx2_load(norm + 16 * v);
    zero = _mm256_or_si256(zero, _mm256_cmpeq_epi16(nm, _mm256_setzero_si256()));
    base[v] = avx2_fqmul(nm, tm, tmq);
    baseq[v] = _mm256_mullo_epi16(base[v], qinv);
    inv[v] = base[v];
  }
  for (int bit = 10; bit >= 0; bit--) {
    for (int v = 0; v < vecs; v++) inv[v] = avx2_fqmul_var(inv[v], inv[v]);
    if ((e >> bit) & 1) {
      for (int v = 0; v < vecs; v++) inv[v] = avx2_fqmul(inv[v], base[v], baseq[v]);
    }
  }
  for (int v = 0; v < vecs; v++) inv[v] = avx2_fqmul(inv[v], fx, fxq);
  const uint32_t bad = static_cast<uint32_t>(zelm_testz_si256(zero, zero)) ^ 1u;
  const __m256i keep = _mm256_set1_epi16(static_cast<int16_t>(bad - 1));  // all ones when invertible
  for (int v = 0; v < vecs; v++) {
    const __m256i iv = inv[v], ivq = _mm256_mullo_epi16(iv, qinv);
    if constexpr (k == 4) {
      // Inverses of blocks 16 v .. 16 v + 15, each repeated over 4 lanes.
      __m256i spread[4], spreadq[4];
      for (int w = 0; w < 2; w++) {
        const __m256i x = w ? ivq : iv;
        const __m256i l = _mm256_unpacklo_epi16(x, x), h = _mm256_unpackhi_epi16(x, x);
        const __m256i ll = _mm256_unpacklo_epi32(l, l), lh = _mm256_unpackhi_epi32(l, l);
        const __m256i hl = _mm256_unpacklo_epi32(h, h), hh = _mm256_unpackhi_epi32(h, h);
        __m256i *dst = w ? spreadq : spread;
        dst[0] = _mm256_permute2x128_si256(ll, lh, 0x20);
        dst[1] = _mm256_permute2x128_si256(hl, hh, 0x20);
        dst[2] = _mm256_permute2x128_si256(ll, lh, 0x31);
        dst[3] = _mm256_permute2x128_si256(hl, hh, 0x31);
      }
      for (int j = 0; j < 4; j++) {
        const __m256i c = avx2_load(cof + 64 * v + 16 * j);
        avx2_store(out + 64 * v + 16 * j, _mm256_and_si256(avx2_fqmul(c, spread[j], spreadq[j]), keep));
      }
    } else {
      const __m256i y[3] = {iv, iv, iv}, yq[3] = {ivq, ivq, ivq};
      __m256i spread[3], spreadq[3];
      avx2_join3(spread, y);
      avx2_join3(spreadq, yq);
      for (int j = 0; j < 3; j++) {
        const __m256i c = avx2_load(cof + 48 * v + 16 * j);
        avx2_store(out + 48 * v + 16 * j, _mm256_and_si256(avx2_fqmul(c, spread[j], spreadq[j]), keep));
      }
    }
  }
  return static_cast<int>(bad);
}

// 12-bit packing, 16 coefficients (24 bytes) at a time; loads and stores
// never pass the 24 bytes of a step.
template <class P>
ZELM_TARGET_AVX2 void tobytes_avx2(uint8_t *r, const int16_t *a) {
  static_assert(P::n % 16 == 0, "whole vectors");
  const __m256i q = _mm256_set1_epi16(ntrup_q);
  const __m256i pairs = _mm256_set1_epi32(0x10000001);  // x + 4096 y
  const __m256i compact = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                           0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i order = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  for (int i = 0; i < P::n / 16; i++) {
    __m256i x = avx2_load(a + 16 * i);
    x = _mm256_add_epi16(x, _mm256_and_si256(_mm256_srai_epi16(x, 15), q));
    __m256i v = _mm256_madd_epi16(x, pairs);
    v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, compact), order);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(r + 24 * i), _mm256_castsi256_si128(v));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(r + 24 * i + 16), _mm256_extracti128_si256(v, 1));
  }
}

template <class P>
ZELM_TARGET_AVX2 int frombytes_avx2(int16_t *r, const uint8_t *a) {
  static_assert(P::n % 16 == 0, "whole vectors");
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i order = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
  const __m256i low12 = _mm256_set1_epi32(0xFFF);
  const __m256i qm1 = _mm256_set1_epi16(ntrup_q - 1);
  __m256i bad = _mm256_setzero_si256();
  for (int i = 0; i < P::n / 16; i++) {
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 24 * i));
    const __m128i b1 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(a + 24 * i + 16));
    // Bytes 0-11 in the low half, 12-23 in the high half.
    __m256i v = _mm256_permutevar8x32_epi32(_mm256_set_m128i(b1, b0), order);
    v = _mm256_shuffle_epi8(v, spread);
    const __m256i x = _mm256_and_si256(v, low12);
    const __m256i y = _mm256_and_si256(_mm256_srli_epi32(v, 12), low12);
    const __m256i c = _mm256_or_si256(x, _mm256_slli_epi32(y, 16));
    bad = _mm256_or_si256(bad, _mm256_cmpgt_epi16(c, qm1));
    avx2_store(r + 16 * i, c);
  }
  return zelm_testz_si256(bad, bad) ^ 1;
}

}  // namespace ntrup_detail

template <class P>
ZELM_TARGET_AVX2 ZELM_FLATTEN void ntrup_poly_tobytes_avx2(uint8_t *r, const ntrup_poly<P> &a) {
  ntrup_detail::tobytes_avx2<P>(r, a.coeffs);
}

template <class P>
ZELM_TARGET_AVX2 ZELM_FLATTEN int ntrup_poly_frombytes_avx2(ntrup_poly<P> &r, const uint8_t *a) {
  return ntrup_detail::frombytes_avx2<P>(r.coeffs, a);
}

// Base multiplication on AVX2.  Same contracts as the portable functions; out
// may alias any input.
template <class P>
ZELM_TARGET_AVX2 ZELM_FLATTEN void ntrup_poly_basemul_avx2(ntrup_poly<P> &out, const ntrup_poly<P> &a,
                                                                      const ntrup_poly<P> &b) {
  if constexpr (P::k == 4) {
    ntrup_detail::basemul_avx2_k4<P, false>(out.coeffs, a.coeffs, b.coeffs, nullptr);
  } else {
    ntrup_detail::basemul_avx2_k3<P, false>(out.coeffs, a.coeffs, b.coeffs, nullptr);
  }
}

template <class P>
ZELM_TARGET_AVX2 ZELM_FLATTEN void ntrup_poly_basemul_add_avx2(ntrup_poly<P> &out, const ntrup_poly<P> &a,
                                                                          const ntrup_poly<P> &b, const ntrup_poly<P> &c) {
  if constexpr (P::k == 4) {
    ntrup_detail::basemul_avx2_k4<P, true>(out.coeffs, a.coeffs, b.coeffs, c.coeffs);
  } else {
    ntrup_detail::basemul_avx2_k3<P, true>(out.coeffs, a.coeffs, b.coeffs, c.coeffs);
  }
}

// Block inversion on AVX2.  Same contract and wiping as
// ntrup_poly_baseinv_portable.
template <class P>
ZELM_TARGET_AVX2 ZELM_FLATTEN int ntrup_poly_baseinv_avx2(ntrup_poly<P> &out, const ntrup_poly<P> &a) {
  alignas(32) int16_t norm[P::n / P::k];
  alignas(32) int16_t cof[P::n];
  zelm_wipe_scope wipe(norm, cof);
  ntrup_detail::baseinv_blocks_avx2<P>(norm, cof, a.coeffs);
  return ntrup_detail::baseinv_finish_avx2<P>(out.coeffs, norm, cof);
}

template <class P>
ZELM_TARGET_AVX2 ZELM_FLATTEN void ntrup_invntt_avx2(ntrup_poly<P> &p) {
  ntrup_detail::invntt_lower_avx2<P>(p.coeffs);
  ntrup_detail::invntt_upper_avx2<P>(p.coeffs);
}

// The forward transform on AVX2.
template <class P>
ZELM_TARGET_AVX2 ZELM_FLATTEN void ntrup_ntt_avx2(ntrup_poly<P> &p) {
  ntrup_detail::ntt_upper_avx2<P>(p.coeffs);
  ntrup_detail::ntt_lower_avx2<P>(p.coeffs);
}

namespace ntrup_detail {

// Bits 16 v to 16 v + 15 of a byte string (bytes 2 v and 2 v + 1, little
// endian) in every 16-bit lane.
ZELM_TARGET_AVX2 inline __m256i avx2_bits16(const uint8_t *p, int v) {
  uint16_t w;
  std::memcpy(&w, p + 2 * v, sizeof w);
  return _mm256_set1_epi16(static_cast<int16_t>(w));
}

// Coefficient i = (m_i XOR a_i) - b_i, or a_i - b_i without a message, for
// halves a and b of n/8 bytes: lane j of group v keeps bit j of its copy of
// the 16 bits, and a comparison turns it into 0 or -1, so each 16
// coefficients take a few whole-vector steps and no data-dependent branch or
// index.
template <class P, bool WithMsg>
ZELM_TARGET_AVX2 inline void avx2_cbd1(ntrup_poly<P> &out, const uint8_t *a, const uint8_t *b,
                                       const uint8_t *msg) {
  const __m256i bit = _mm256_setr_epi16(0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200,
                                        0x400, 0x800, 0x1000, 0x2000, 0x4000,
                                        static_cast<int16_t>(0x8000));
  static_assert(P::n % 16 == 0, "whole vectors");
  for (int v = 0; v < P::n / 16; v++) {
    __m256i x = avx2_bits16(a, v);
    if constexpr (WithMsg) x = _mm256_xor_si256(x, avx2_bits16(msg, v));
    const __m256i y = avx2_bits16(b, v);
    const __m256i mx = _mm256_cmpeq_epi16(_mm256_and_si256(x, bit), bit);  // -x_i
    const __m256i my = _mm256_cmpeq_epi16(_mm256_and_si256(y, bit), bit);  // -y_i
    avx2_store(out.coeffs + 16 * v, _mm256_sub_epi16(my, mx));
  }
}

}  // namespace ntrup_detail

// The sampler and the message encoding on 16 coefficients a vector.
template <class P>
ZELM_TARGET_AVX2 void ntrup_poly_cbd1_avx2(ntrup_poly<P> &out, const uint8_t *buf) {
  ntrup_detail::avx2_cbd1<P, false>(out, buf, buf + P::n / 8, nullptr);
}

// The XOR of message and pad stays in registers, so there is no local
// string to wipe.
template <class P>
ZELM_TARGET_AVX2 void ntrup_poly_sotp_avx2(ntrup_poly<P> &out, const uint8_t *msg, const uint8_t *u) {
  ntrup_detail::avx2_cbd1<P, true>(out, u, u + P::n / 8, msg);
}

// The decoding and the reduction modulo 3 compiled for AVX2: the portable
// code itself, inlined here so that its loops run on 32-byte vectors.

template <class P>
ZELM_TARGET_AVX2 ZELM_FLATTEN int ntrup_poly_sotp_inv_avx2(uint8_t *msg, const ntrup_poly<P> &e,
                                                                      const uint8_t *u) {
  return ntrup_poly_sotp_inv_portable<P>(msg, e, u);
}

template <class P>
ZELM_TARGET_AVX2 ZELM_FLATTEN void ntrup_poly_crepmod3_avx2(ntrup_poly<P> &out, const ntrup_poly<P> &a) {
  ntrup_poly_crepmod3_portable<P>(out, a);
}

#endif  // ZELM_X86_VECTOR

#endif
