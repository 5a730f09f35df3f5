// The AVX2 twins of the polynomial arithmetic (poly.cpp has the portable
// code).
#include "haetae/poly.h"

#include "common/cpu.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

using haetae::N;
using haetae::Q;

namespace {

// The scalar Barrett reduction of haetae_mod_q and haetae_mod_2q on eight
// lanes: the quotient from the 64-bit products of the even and the odd lanes
// with the multiplier m (2^32 / mod), then the same two corrections, which
// leave each lane in [0, mod).
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline __m256i barrett_avx2(__m256i x, __m256i m,
                                                             __m256i mod) {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(x, m), 32);
  const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(x, 32), m);
  const __m256i t = _mm256_blend_epi32(even, odd, 0xAA);
  __m256i r = _mm256_sub_epi32(x, _mm256_mullo_epi32(t, mod));
  r = _mm256_add_epi32(r, _mm256_and_si256(_mm256_srai_epi32(r, 31), _mm256_add_epi32(mod, mod)));
  r = _mm256_sub_epi32(r, mod);
  return _mm256_add_epi32(r, _mm256_and_si256(_mm256_srai_epi32(r, 31), mod));
}

}  // namespace

// haetae_mod_q on eight lanes.
ZELM_TARGET_AVX2 void haetae_reduce_mod_q_avx2(haetae_poly *a) {
  const __m256i m = _mm256_set1_epi32(66575), q = _mm256_set1_epi32(Q);
  for (int i = 0; i < N; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a->coeffs + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(a->coeffs + i), barrett_avx2(x, m, q));
  }
}

namespace {

// z * 2^32 mod q reduction of eight products at once: with zq = z q^-1 mod
// 2^32 the Montgomery factor is b zq mod 2^32, and the 64-bit differences
// z b - t q are formed on the even and the odd lanes exactly as the scalar
// reduction forms them, their high halves being the results.
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline __m256i mont_mul(__m256i b, __m256i z,
                                                                       __m256i zq) {
  const __m256i q = _mm256_set1_epi32(Q);
  const __m256i t = _mm256_mullo_epi32(b, zq);
  const __m256i even = _mm256_sub_epi64(_mm256_mul_epi32(z, b), _mm256_mul_epi32(t, q));
  const __m256i odd =
      _mm256_sub_epi64(_mm256_mul_epi32(_mm256_srli_epi64(z, 32), _mm256_srli_epi64(b, 32)),
                       _mm256_mul_epi32(_mm256_srli_epi64(t, 32), q));
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

constexpr int32_t times_qinv(int32_t z) {
  return int32_t(uint32_t(z) * uint32_t(haetae::QINV));
}

// Twiddles of the three shortest layers, laid out for two blocks of eight
// coefficients at a time (block pair p covers coefficients 16p .. 16p+15):
// per pair the lanes of layer len = 4, 2, 1 of the forward transform, and
// of layer len = 1, 2, 4 of the inverse one (negated), each with its
// product with q^-1.
struct short_layer_twiddles {
  int32_t fwd[16][3][2][8];
  int32_t inv[16][3][2][8];
};

constexpr short_layer_twiddles make_short_layer_twiddles() {
  short_layer_twiddles t{};
  for (int p = 0; p < 16; ++p) {
    for (int h = 0; h < 2; ++h) {  // 128-bit half: block m = 2p + h
      const int m = 2 * p + h;
      for (int i = 0; i < 4; ++i) {
        const int32_t f[3] = {haetae_zetas[32 + m], haetae_zetas[64 + 2 * m + i / 2],
                              haetae_zetas[128 + 4 * m + i]};
        const int32_t v[3] = {-haetae_zetas[255 - 4 * m - i], -haetae_zetas[127 - 2 * m - i / 2],
                              -haetae_zetas[63 - m]};
        for (int l = 0; l < 3; ++l) {
          t.fwd[p][l][0][4 * h + i] = f[l];
          t.fwd[p][l][1][4 * h + i] = times_qinv(f[l]);
          t.inv[p][l][0][4 * h + i] = v[l];
          t.inv[p][l][1][4 * h + i] = times_qinv(v[l]);
        }
      }
    }
  }
  return t;
}

constexpr short_layer_twiddles kShortTwiddles = make_short_layer_twiddles();

ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline __m256i load8(const int32_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline void store8(int32_t *p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline __m256i unpacklo64(__m256i a, __m256i b) {
  return _mm256_unpacklo_epi64(a, b);
}
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline __m256i unpackhi64(__m256i a, __m256i b) {
  return _mm256_unpackhi_epi64(a, b);
}

}  // namespace

// The layers with len >= 8 butterfly eight neighbours at once; the last
// three layers work on two blocks of eight, rearranged between the layers
// so that every butterfly pairs lanes of two vectors.
ZELM_TARGET_AVX2 void haetae_ntt_avx2(haetae_poly *p) {
  int32_t *a = p->coeffs;
  int k = 0;
  for (int len = 128; len >= 8; len >>= 1) {
    for (int start = 0; start < N; start += 2 * len) {
      const int32_t zeta = haetae_zetas[++k];
      const __m256i z = _mm256_set1_epi32(zeta), zq = _mm256_set1_epi32(times_qinv(zeta));
      for (int j = start; j < start + len; j += 8) {
        const __m256i x = load8(a + j);
        const __m256i t = mont_mul(load8(a + j + len), z, zq);
        store8(a + j + len, _mm256_sub_epi32(x, t));
        store8(a + j, _mm256_add_epi32(x, t));
      }
    }
  }
  for (int pair = 0; pair < 16; ++pair) {
    const auto &tw = kShortTwiddles.fwd[pair];
    const __m256i A = load8(a + 16 * pair), B = load8(a + 16 * pair + 8);
    // len 4: [A0..3 | B0..3] against [A4..7 | B4..7]
    __m256i x = _mm256_permute2x128_si256(A, B, 0x20);
    __m256i y = _mm256_permute2x128_si256(A, B, 0x31);
    __m256i t = mont_mul(y, load8(tw[0][0]), load8(tw[0][1]));
    y = _mm256_sub_epi32(x, t);
    x = _mm256_add_epi32(x, t);
    // len 2: [A0 A1 A4 A5 | ..] against [A2 A3 A6 A7 | ..]
    __m256i x2 = unpacklo64(x, y), y2 = unpackhi64(x, y);
    t = mont_mul(y2, load8(tw[1][0]), load8(tw[1][1]));
    y2 = _mm256_sub_epi32(x2, t);
    x2 = _mm256_add_epi32(x2, t);
    // len 1: [A0 A2 A4 A6 | ..] against [A1 A3 A5 A7 | ..]
    const __m256i lo = _mm256_unpacklo_epi32(x2, y2), hi = _mm256_unpackhi_epi32(x2, y2);
    __m256i x3 = unpacklo64(lo, hi), y3 = unpackhi64(lo, hi);
    t = mont_mul(y3, load8(tw[2][0]), load8(tw[2][1]));
    y3 = _mm256_sub_epi32(x3, t);
    x3 = _mm256_add_epi32(x3, t);
    const __m256i r1 = _mm256_unpacklo_epi32(x3, y3), r2 = _mm256_unpackhi_epi32(x3, y3);
    store8(a + 16 * pair, _mm256_permute2x128_si256(r1, r2, 0x20));
    store8(a + 16 * pair + 8, _mm256_permute2x128_si256(r1, r2, 0x31));
  }
}

ZELM_TARGET_AVX2 void haetae_invntt_avx2(haetae_poly *p) {
  int32_t *a = p->coeffs;
  for (int pair = 0; pair < 16; ++pair) {
    const auto &tw = kShortTwiddles.inv[pair];
    const __m256i A = load8(a + 16 * pair), B = load8(a + 16 * pair + 8);
    const __m256i lo = _mm256_permute2x128_si256(A, B, 0x20);  // A0..3 | B0..3
    const __m256i hi = _mm256_permute2x128_si256(A, B, 0x31);  // A4..7 | B4..7
    // len 1: [A0 A2 A4 A6 | ..] against [A1 A3 A5 A7 | ..]
    __m256i x = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(lo),
                                                      _mm256_castsi256_ps(hi), 0x88));
    __m256i y = _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(lo),
                                                      _mm256_castsi256_ps(hi), 0xDD));
    __m256i t = x;
    x = _mm256_add_epi32(t, y);
    y = mont_mul(_mm256_sub_epi32(t, y), load8(tw[0][0]), load8(tw[0][1]));
    // len 2: [A0 A1 A4 A5 | ..] against [A2 A3 A6 A7 | ..]
    const __m256i p0 = _mm256_unpacklo_epi32(x, y), p1 = _mm256_unpackhi_epi32(x, y);
    x = unpacklo64(p0, p1);
    y = unpackhi64(p0, p1);
    t = x;
    x = _mm256_add_epi32(t, y);
    y = mont_mul(_mm256_sub_epi32(t, y), load8(tw[1][0]), load8(tw[1][1]));
    // len 4: [A0..3 | B0..3] against [A4..7 | B4..7]
    const __m256i x4 = unpacklo64(x, y), y4 = unpackhi64(x, y);
    x = _mm256_add_epi32(x4, y4);
    y = mont_mul(_mm256_sub_epi32(x4, y4), load8(tw[2][0]), load8(tw[2][1]));
    store8(a + 16 * pair, _mm256_permute2x128_si256(x, y, 0x20));
    store8(a + 16 * pair + 8, _mm256_permute2x128_si256(x, y, 0x31));
  }
  int k = 32;
  for (int len = 8; len < N; len <<= 1) {
    for (int start = 0; start < N; start += 2 * len) {
      const int32_t zeta = -haetae_zetas[--k];
      const __m256i z = _mm256_set1_epi32(zeta), zq = _mm256_set1_epi32(times_qinv(zeta));
      for (int j = start; j < start + len; j += 8) {
        const __m256i t = load8(a + j), u = load8(a + j + len);
        store8(a + j, _mm256_add_epi32(t, u));
        store8(a + j + len, mont_mul(_mm256_sub_epi32(t, u), z, zq));
      }
    }
  }
  const __m256i f = _mm256_set1_epi32(haetae::INVNTT_SCALE);
  const __m256i fq = _mm256_set1_epi32(times_qinv(haetae::INVNTT_SCALE));
  for (int j = 0; j < N; j += 8) store8(a + j, mont_mul(load8(a + j), f, fq));
}

namespace {

// Montgomery products of eight coefficient pairs, the factor q^-1 taken
// into one operand first.
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline __m256i mont_product(const int32_t *a,
                                                                           const int32_t *b) {
  const __m256i x = load8(a);
  return mont_mul(load8(b), x, _mm256_mullo_epi32(x, _mm256_set1_epi32(haetae::QINV)));
}

}  // namespace

ZELM_TARGET_AVX2 void haetae_pointwise_montgomery_avx2(haetae_poly *out,
                                                                      const haetae_poly *a,
                                                                      const haetae_poly *b) {
  for (int i = 0; i < N; i += 8) store8(out->coeffs + i, mont_product(a->coeffs + i, b->coeffs + i));
}

ZELM_TARGET_AVX2 void haetae_matrix_row_product_avx2(haetae_poly *out,
                                                                    const haetae_poly *row,
                                                                    const haetae_poly *vec,
                                                                    int count) {
  for (int i = 0; i < N; i += 8) {
    __m256i sum = mont_product(row[0].coeffs + i, vec[0].coeffs + i);
    for (int j = 1; j < count; ++j)
      sum = _mm256_add_epi32(sum, mont_product(row[j].coeffs + i, vec[j].coeffs + i));
    store8(out->coeffs + i, sum);
  }
}

// Eight lanes at a time: q added where the parity differs, then
// haetae_mod_2q with its Barrett quotient from the 64-bit products on the
// even and the odd lanes and the same corrections.
ZELM_TARGET_AVX2 void haetae_lift_mod_2q_avx2(haetae_poly *out,
                                                             const haetae_poly *v,
                                                             const haetae_poly *parity) {
  const __m256i m = _mm256_set1_epi32(33287), dq = _mm256_set1_epi32(haetae::DQ);
  const __m256i q = _mm256_set1_epi32(Q);
  const __m256i one = _mm256_set1_epi32(1);
  for (int i = 0; i < N; i += 8) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v->coeffs + i));
    const __m256i p =
        parity ? _mm256_loadu_si256(reinterpret_cast<const __m256i *>(parity->coeffs + i))
               : _mm256_setzero_si256();
    const __m256i odd_sum = _mm256_and_si256(_mm256_xor_si256(x, p), one);
    x = _mm256_add_epi32(x, _mm256_mullo_epi32(odd_sum, q));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out->coeffs + i), barrett_avx2(x, m, dq));
  }
}

#endif
