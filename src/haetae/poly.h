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

extern const int32_t haetae_zetas[haetae::N];

void haetae_reduce_mod_q(haetae_poly *a);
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
