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
#ifndef ZELM_NTRUPLUS_AVX2_H
#define ZELM_NTRUPLUS_AVX2_H

#include "common/cpu.h"
#include "ntruplus/poly.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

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

// Per-lane roots of the last levels (Montgomery form) and their products
// with q^-1 modulo 2^16.
template <class P>
struct lower_table {
  int16_t tw[lower_levels<P>][lower_groups<P>][16];
  int16_t twq[lower_levels<P>][lower_groups<P>][16];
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

__attribute__((target("avx2"))) inline __m256i avx2_fqmul(__m256i a, __m256i b, __m256i bq) {
  const __m256i q = _mm256_set1_epi16(ntrup_q);
  __m256i hi = _mm256_mulhi_epi16(a, b);
  __m256i t = _mm256_mullo_epi16(a, bq);
  return _mm256_sub_epi16(hi, _mm256_mulhi_epi16(t, q));
}

__attribute__((target("avx2"))) inline __m256i avx2_barrett(__m256i a) {
  __m256i hi = _mm256_mulhi_epi16(a, _mm256_set1_epi16(static_cast<int16_t>(ntrup_barrett_v)));
  __m256i t = _mm256_mulhrs_epi16(hi, _mm256_set1_epi16(32));  // (hi + 512) >> 10
  return _mm256_sub_epi16(a, _mm256_mullo_epi16(t, _mm256_set1_epi16(ntrup_q)));
}

// Lower (Hi = false) or upper partner of every lane for butterflies Dist
// lanes apart.
template <int Dist, bool Hi>
__attribute__((target("avx2"))) inline __m256i avx2_partner(__m256i a) {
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
__attribute__((target("avx2"))) inline __m256i avx2_lane_sign() {
  alignas(32) int16_t s[16];
  for (int m = 0; m < 16; m++) s[m] = (m & Dist) ? -1 : 1;
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(s));
}

template <int Dist, bool Reduce>
__attribute__((target("avx2"))) inline __m256i avx2_butterfly(__m256i a, __m256i g, __m256i gq) {
  __m256i lo = avx2_partner<Dist, false>(a);
  __m256i t = avx2_fqmul(avx2_partner<Dist, true>(a), g, gq);
  __m256i r = _mm256_add_epi16(lo, _mm256_sign_epi16(t, avx2_lane_sign<Dist>()));
  if constexpr (Reduce) r = avx2_barrett(r);
  return r;
}

template <class P, bool Inv = false>
__attribute__((target("avx2"))) inline __m256i avx2_tw(int l, int v) {
  const lower_table<P> &t = Inv ? lower_consts<P>::inv_table : lower_consts<P>::table;
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(t.tw[l][v]));
}
template <class P, bool Inv = false>
__attribute__((target("avx2"))) inline __m256i avx2_twq(int l, int v) {
  const lower_table<P> &t = Inv ? lower_consts<P>::inv_table : lower_consts<P>::table;
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(t.twq[l][v]));
}

// Inverse butterfly Dist lanes apart: lower lanes get the reduced sum,
// upper lanes (L - H) times the inverse root.
template <int Dist>
__attribute__((target("avx2"))) inline __m256i avx2_inv_butterfly(__m256i a, __m256i g, __m256i gq) {
  __m256i lo = avx2_partner<Dist, false>(a), hi = avx2_partner<Dist, true>(a);
  __m256i sum = avx2_barrett(_mm256_add_epi16(lo, hi));
  __m256i dif = avx2_fqmul(_mm256_sub_epi16(lo, hi), g, gq);
  // The sign vector is negative exactly on the upper lanes.
  return _mm256_blendv_epi8(sum, dif, avx2_lane_sign<Dist>());
}

// Splits 48 coefficients by index modulo 3 (lane m of out[r] = in[3 m + r]),
// and the inverse.  Each 128-bit half is done alike: the halves are first
// regrouped so that half 0 holds coefficients 0-23 and half 1 holds 24-47.
__attribute__((target("avx2"))) inline void avx2_split3(__m256i out[3], __m256i v0, __m256i v1, __m256i v2) {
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

__attribute__((target("avx2"))) inline void avx2_join3(__m256i out[3], const __m256i y[3]) {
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

template <class P>
__attribute__((target("avx2"))) void ntt_lower_avx2(int16_t *a) {
  constexpr bool red = P::radix2_reduce;
  if constexpr (P::k == 4) {
    static_assert(lower_levels<P> == 2, "blocks of 8 and 4 left");
    for (int v = 0; v < lower_groups<P>; v++) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + 16 * v));
      x = avx2_butterfly<8, red>(x, avx2_tw<P>(0, v), avx2_twq<P>(0, v));
      x = avx2_butterfly<4, red>(x, avx2_tw<P>(1, v), avx2_twq<P>(1, v));
      if constexpr (!red) x = avx2_barrett(x);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(a + 16 * v), x);
    }
  } else {
    static_assert(lower_levels<P> == 4 && red, "four reducing levels inside blocks of 48");
    for (int v = 0; v < lower_groups<P>; v++) {
      int16_t *s = a + 48 * v;
      __m256i y[3];
      avx2_split3(y, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 16)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32)));
      const __m256i g0 = avx2_tw<P>(0, v), q0 = avx2_twq<P>(0, v);
      const __m256i g1 = avx2_tw<P>(1, v), q1 = avx2_twq<P>(1, v);
      const __m256i g2 = avx2_tw<P>(2, v), q2 = avx2_twq<P>(2, v);
      const __m256i g3 = avx2_tw<P>(3, v), q3 = avx2_twq<P>(3, v);
      for (int r = 0; r < 3; r++) {
        __m256i x = y[r];
        x = avx2_butterfly<8, true>(x, g0, q0);
        x = avx2_butterfly<4, true>(x, g1, q1);
        x = avx2_butterfly<2, true>(x, g2, q2);
        x = avx2_butterfly<1, true>(x, g3, q3);
        y[r] = x;
      }
      __m256i o[3];
      avx2_join3(o, y);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(s), o[0]);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(s + 16), o[1]);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(s + 32), o[2]);
    }
  }
}

// Table level l of the last levels, in the inverse order.
template <class P>
__attribute__((target("avx2"))) void invntt_lower_avx2(int16_t *a) {
  if constexpr (P::k == 4) {
    for (int v = 0; v < lower_groups<P>; v++) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + 16 * v));
      x = avx2_inv_butterfly<4>(x, avx2_tw<P, true>(1, v), avx2_twq<P, true>(1, v));
      x = avx2_inv_butterfly<8>(x, avx2_tw<P, true>(0, v), avx2_twq<P, true>(0, v));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(a + 16 * v), x);
    }
  } else {
    for (int v = 0; v < lower_groups<P>; v++) {
      int16_t *s = a + 48 * v;
      __m256i y[3];
      avx2_split3(y, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 16)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32)));
      const __m256i g0 = avx2_tw<P, true>(0, v), q0 = avx2_twq<P, true>(0, v);
      const __m256i g1 = avx2_tw<P, true>(1, v), q1 = avx2_twq<P, true>(1, v);
      const __m256i g2 = avx2_tw<P, true>(2, v), q2 = avx2_twq<P, true>(2, v);
      const __m256i g3 = avx2_tw<P, true>(3, v), q3 = avx2_twq<P, true>(3, v);
      for (int r = 0; r < 3; r++) {
        __m256i x = y[r];
        x = avx2_inv_butterfly<1>(x, g3, q3);
        x = avx2_inv_butterfly<2>(x, g2, q2);
        x = avx2_inv_butterfly<4>(x, g1, q1);
        x = avx2_inv_butterfly<8>(x, g0, q0);
        y[r] = x;
      }
      __m256i o[3];
      avx2_join3(o, y);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(s), o[0]);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(s + 16), o[1]);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(s + 32), o[2]);
    }
  }
}

}  // namespace ntrup_detail

template <class P>
__attribute__((target("avx2"), flatten)) void ntrup_invntt_avx2(ntrup_poly<P> &p) {
  ntrup_detail::invntt_lower_avx2<P>(p.coeffs);
  ntrup_detail::invntt_upper<P>(p.coeffs);
}

// The forward transform on AVX2: the upper levels are the portable loops
// compiled for AVX2, the last levels the shuffle form above.
template <class P>
__attribute__((target("avx2"), flatten)) void ntrup_ntt_avx2(ntrup_poly<P> &p) {
  ntrup_detail::ntt_upper<P>(p.coeffs);
  ntrup_detail::ntt_lower_avx2<P>(p.coeffs);
}

#endif  // ZELM_X86_VECTOR

#endif
