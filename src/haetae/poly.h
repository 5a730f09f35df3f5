// Polynomials of Z[X]/(X^256+1) modulo q = 64513 and 2q, with the reductions,
// the number-theoretic transform and the small rounding and decomposition
// steps the HAETAE procedures are built from.
#ifndef ZELM_HAETAE_POLY_H
#define ZELM_HAETAE_POLY_H

#include <cstdint>

#include "common/cpu.h"
#include "haetae/params.h"

// 256 coefficients; coefficient i belongs to X^i.  The range of the values
// (centered, [0, q), [0, 2q), NTT domain, 13 fraction bits) depends on the use.
struct haetae_poly {
  int32_t coeffs[haetae::N];
};

template <int LEN>
struct haetae_polyvec {
  haetae_poly vec[LEN];
};

namespace haetae {

constexpr int32_t QINV = 940508161;      // q^-1 mod 2^32
constexpr int32_t MONT = 14321;          // 2^32 mod q
constexpr int32_t MONT2 = 4214;          // 2^64 mod q
constexpr int32_t INVNTT_SCALE = -29720; // 2^64 / 256 mod q, centered
constexpr int32_t MONT_MINUS_2 = -28642; // -2 * 2^32 mod q, centered

}  // namespace haetae

// Signed Montgomery reduction: a * 2^-32 mod q, in (-q, q) for |a| < 2^31 q.
inline int32_t haetae_montgomery_reduce(int64_t a) {
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(
      static_cast<uint64_t>(a) * static_cast<uint32_t>(haetae::QINV)));
  return static_cast<int32_t>((a - static_cast<int64_t>(t) * haetae::Q) >> 32);
}

// Mask of all ones when x < 0, else 0.
inline int32_t haetae_sign_mask(int32_t x) { return x >> 31; }

// Representative in [0, m) of any 32-bit a, branch-free: a Barrett step
// with floor(2^32 / m) leaves r in (-2m, 2m), and masked corrections
// bring it into [0, m).
template <int32_t M>
inline int32_t haetae_barrett_mod(int32_t a) {
  constexpr int64_t v = (static_cast<int64_t>(1) << 32) / M;
  const int64_t t = (static_cast<int64_t>(a) * v) >> 32;
  int32_t r = static_cast<int32_t>(a - t * M);
  r += haetae_sign_mask(r) & (2 * M);
  r -= M;
  r += haetae_sign_mask(r) & M;
  return r;
}

// Representative in [0, q) of any 32-bit a.
inline int32_t haetae_mod_q(int32_t a) { return haetae_barrett_mod<haetae::Q>(a); }

// Representative in [0, 2q) of any 32-bit a.
inline int32_t haetae_mod_2q(int32_t a) { return haetae_barrett_mod<haetae::DQ>(a); }

// Representative in [-q, q) of any 32-bit a.
inline int32_t haetae_center_2q(int32_t a) {
  const int32_t r = haetae_mod_2q(a);
  return r - (haetae::DQ & ~haetae_sign_mask(r - haetae::Q));
}

// 426^brv(k) * 2^32 mod q, centered, where 426 is a primitive 512-th root of
// unity and brv reverses 8 bits; entry 0 is unused.
inline constexpr int32_t haetae_zetas[haetae::N] = {
    0, 26964, -16505, 22229, 30746, 20243, 19064, -31218,
    9395, -30985, 22859, -8851, 32144, 13744, 21408, 17599,
    -16039, -22946, 6241, -19553, 10681, 22935, 22431, -29104,
    28147, -27527, -29133, -20035, 20143, -11361, 30820, 25252,
    -22562, -6789, -10049, 9383, 16304, -12296, 16446, 18239,
    -1296, -19725, -32076, 11782, -17941, 29643, -8577, 7893,
    -21464, -19646, -15130, -2391, 30608, -23970, -16608, 19616,
    -7941, 26533, -19129, 27690, 7597, -11459, 10615, -9430,
    11591, 7814, 12697, 32114, -3761, -9604, 19813, 20353,
    17456, -16267, -19555, 598, -29942, 4538, 835, 15546,
    3970, -27685, 1488, 8311, -12442, 31352, -17631, 1806,
    -5342, 9790, 29068, 16507, -29051, 22131, 6759, 15510,
    -14941, 28710, 1160, -31327, 24985, 11261, -10623, -27727,
    21502, 18731, -16186, -4127, -18832, 12050, -14501, 7929,
    29563, -31064, 5913, 5322, -16405, 2844, 29439, 5876,
    -9522, -18586, -9874, 23844, 30362, -21442, 9560, 17671,
    -27989, 3350, 787, -13857, 1657, -21224, -7374, -9190,
    2464, 25555, -3529, -28772, 16588, -15739, 23475, 13666,
    5764, 30980, 13633, -7401, -30317, 28847, 7682, -11808,
    -8796, 14864, -24162, -19194, 689, -1311, -31332, -16319,
    1025, 10971, -23016, -2648, -21900, -12543, -25921, 28254,
    28521, -16160, 12380, -12882, -30332, -16630, 23439, 7742,
    17182, 17494, 5920, 13642, 7382, -18166, 21422, -30274,
    -28190, 13283, -20316, -9939, 10672, 21454, 6080, -17374,
    -29735, -25912, -10170, 3808, 10639, -26985, -10865, 25636,
    17261, -26851, -8253, -3304, 18282, -2202, -31368, -22243,
    13882, 12069, -11242, -7729, -10226, 1761, -27298, -4800,
    -17737, -22805, -3528, 65, 10770, 8908, -23751, 26934,
    21921, -27010, -21944, 8889, -1035, 23224, -9488, -5823,
    -994, -20206, 7655, -16251, -22820, -27740, 15822, 23078,
    13803, -8099, 2931, 9217, -21126, -14203, 25492, -12831,
    7947, 17463, -12979, 29003, 31612, 26554, 8241, -20175,};

void haetae_reduce_mod_q(haetae_poly *a);
// The same for coefficients known to lie in [-q, 2q): two masked
// corrections in place of the Barrett step, which compilers vectorise on
// any target (the AVX2 twin of the general reduction where it runs).
void haetae_reduce_mod_q_small(haetae_poly *a);
// The portable reduction and its AVX2 twin, which haetae_reduce_mod_q takes
// on CPUs with AVX2.
void haetae_reduce_mod_q_portable(haetae_poly *a);
#if ZELM_X86_VECTOR
void haetae_reduce_mod_q_avx2(haetae_poly *a);
#endif
void haetae_reduce_mod_2q(haetae_poly *a);
void haetae_caddq(haetae_poly *a);
void haetae_ntt(haetae_poly *a);
void haetae_invntt(haetae_poly *a);
// The transforms with the portable code and with the AVX2 build of the same
// code, which haetae_ntt and haetae_invntt choose between (the AVX2 twins are
// for CPUs with AVX2 only).
void haetae_ntt_portable(haetae_poly *a);
void haetae_invntt_portable(haetae_poly *a);
#if ZELM_X86_VECTOR
void haetae_ntt_avx2(haetae_poly *a);
void haetae_invntt_avx2(haetae_poly *a);
#endif
#if ZELM_ARM64
// The NEON twins for arm64, taken when zelm_use_neon holds.
void haetae_ntt_neon(haetae_poly *a);
void haetae_invntt_neon(haetae_poly *a);
#endif
void haetae_pointwise_montgomery(haetae_poly *out, const haetae_poly *a,
                                 const haetae_poly *b);
// out = sum over j < count of the pointwise Montgomery products a[j] * b[j],
// without reducing the sum.
void haetae_matrix_row_product(haetae_poly *out, const haetae_poly *row,
                               const haetae_poly *vec, int count);
// Both products with the portable code and with AVX2 (eight lanes at once).
void haetae_pointwise_montgomery_portable(haetae_poly *out, const haetae_poly *a,
                                          const haetae_poly *b);
void haetae_matrix_row_product_portable(haetae_poly *out, const haetae_poly *row,
                                        const haetae_poly *vec, int count);
#if ZELM_X86_VECTOR
void haetae_pointwise_montgomery_avx2(haetae_poly *out, const haetae_poly *a,
                                      const haetae_poly *b);
void haetae_matrix_row_product_avx2(haetae_poly *out, const haetae_poly *row,
                                    const haetae_poly *vec, int count);
#endif
void haetae_round13(haetae_poly *a);
void haetae_lsb_decompose(haetae_poly *b1, haetae_poly *b0, const haetae_poly *a);
// The value in [0, 2q) congruent to v mod q and to parity mod 2 (parity may be
// null for all-zero parity).
void haetae_lift_mod_2q(haetae_poly *out, const haetae_poly *v,
                        const haetae_poly *parity);
// The portable lift and its AVX2 twin, which haetae_lift_mod_2q takes on
// CPUs with AVX2 (out may be v).
void haetae_lift_mod_2q_portable(haetae_poly *out, const haetae_poly *v,
                                 const haetae_poly *parity);
#if ZELM_X86_VECTOR
void haetae_lift_mod_2q_avx2(haetae_poly *out, const haetae_poly *v,
                             const haetae_poly *parity);
#endif
void haetae_split_z1(haetae_poly *low, haetae_poly *high, const haetae_poly *z);

// High bits of w in [0, 2q) with divisor ALPHA_H, in [0, HIGHBITS_MOD).
template <class P>
void haetae_highbits(haetae_poly *out, const haetae_poly *w) {
  static_assert(P::ALPHA_H == 512 || P::ALPHA_H == 256, "divisor");
  constexpr int shift = P::ALPHA_H == 512 ? 9 : 8;
  for (int i = 0; i < haetae::N; ++i) {
    int32_t h = (w->coeffs[i] + P::ALPHA_H / 2) >> shift;
    h -= P::HIGHBITS_MOD & ~haetae_sign_mask(h - P::HIGHBITS_MOD);
    out->coeffs[i] = h;
  }
}

#endif
