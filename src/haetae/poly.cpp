#include "haetae/poly.h"

#include "common/cpu.h"

using haetae::N;
using haetae::Q;

void haetae_reduce_mod_q_portable(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] = haetae_mod_q(a->coeffs[i]);
}

void haetae_reduce_mod_q(haetae_poly *a) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_reduce_mod_q_avx2(a);
#endif
  haetae_reduce_mod_q_portable(a);
}

void haetae_reduce_mod_q_small(haetae_poly *a) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_reduce_mod_q_avx2(a);
#endif
  for (int i = 0; i < N; ++i) {
    const int32_t r = a->coeffs[i] + (haetae_sign_mask(a->coeffs[i]) & Q);  // [0, 2q)
    a->coeffs[i] = r - (Q & ~haetae_sign_mask(r - Q));
  }
}

void haetae_reduce_mod_2q(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] = haetae_mod_2q(a->coeffs[i]);
}

void haetae_caddq(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] += haetae_sign_mask(a->coeffs[i]) & Q;
}

namespace {

// The transforms of the portable code, two layers per pass: each group of
// four coefficients (len apart within a block of 4*len) is loaded once, goes
// through the butterflies of both layers and is stored once.  Every
// coefficient sees the same operations in the same order as with one layer
// per pass, so the results are the same; the AVX2 twins (poly_avx2.cpp)
// compute the same butterflies eight at a time.
// haetae_montgomery_reduce(z * b) with the factor t = z b q^-1 mod 2^32 from
// 32-bit products (the low half of the 64-bit one is the same), a form the
// compilers vectorise with widening multiplies.  q comes in as a value (see
// opaque_q) so that t * q is one multiplication.
ZELM_ALWAYS_INLINE inline int32_t mont_mul(int32_t z, int32_t b, int32_t q) {
  const int32_t t = int32_t(uint32_t(z) * uint32_t(b) * uint32_t(haetae::QINV));
  return int32_t((int64_t(z) * b - int64_t(t) * q) >> 32);
}

// q read once per transform through a volatile: with q as a constant GCC
// multiplies t by it with six shifts, subtractions and copies (q = 2^16 -
// 2^10 + 1), which costs a third more instructions and time per butterfly
// than the one multiplication it makes with q in a register.
const volatile int32_t opaque_q = Q;

ZELM_ALWAYS_INLINE inline void fwd_butterfly(int32_t &x, int32_t &y, int32_t zeta, int32_t q) {
  const int32_t t = mont_mul(zeta, y, q);
  y = x - t;
  x = x + t;
}

ZELM_ALWAYS_INLINE inline void inv_butterfly(int32_t &x, int32_t &y, int32_t zeta, int32_t q) {
  const int32_t t = x;
  x = t + y;
  y = mont_mul(zeta, t - y, q);
}

// The forward layers len and len / 2 (len = 128, 32, 8, 2): block b of 2*len
// takes zeta number first + b in the first layer, and its two halves
// 2*(first + b) and 2*(first + b) + 1 in the second.
ZELM_ALWAYS_INLINE inline void ntt_two_layers(int32_t *a, int len, int first, int32_t q) {
  const int h = len / 2;
  for (int start = 0, b = 0; start < N; start += 2 * len, ++b) {
    const int32_t z1 = haetae_zetas[first + b];
    const int32_t z2 = haetae_zetas[2 * (first + b)];
    const int32_t z3 = haetae_zetas[2 * (first + b) + 1];
    for (int j = start; j < start + h; ++j) {
      int32_t a0 = a[j], a1 = a[j + h], a2 = a[j + len], a3 = a[j + len + h];
      fwd_butterfly(a0, a2, z1, q);
      fwd_butterfly(a1, a3, z1, q);
      fwd_butterfly(a0, a1, z2, q);
      fwd_butterfly(a2, a3, z3, q);
      a[j] = a0;
      a[j + h] = a1;
      a[j + len] = a2;
      a[j + len + h] = a3;
    }
  }
}

ZELM_ALWAYS_INLINE inline void ntt_body(haetae_poly *p) {
  int32_t *a = p->coeffs;
  const int32_t q = opaque_q;
  ntt_two_layers(a, 128, 1, q);
  ntt_two_layers(a, 32, 4, q);
  ntt_two_layers(a, 8, 16, q);
  ntt_two_layers(a, 2, 64, q);
}

// The inverse layers len and 2 * len (len = 1, 4, 16, 64): the first layer's
// blocks of 2*len take -zeta number N/len - 1 - (their index), the second
// layer's blocks of 4*len -zeta number N/(2*len) - 1 - (their index).  With
// scale, the outputs are also multiplied by INVNTT_SCALE (Montgomery), the
// last step of the inverse transform.
ZELM_ALWAYS_INLINE inline void invntt_two_layers(int32_t *a, int len, bool scale, int32_t q) {
  const int32_t f = haetae::INVNTT_SCALE;
  for (int start = 0, b = 0; start < N; start += 4 * len, ++b) {
    const int32_t z1 = -haetae_zetas[N / len - 1 - 2 * b];
    const int32_t z2 = -haetae_zetas[N / len - 2 - 2 * b];
    const int32_t z3 = -haetae_zetas[N / (2 * len) - 1 - b];
    for (int j = start; j < start + len; ++j) {
      int32_t a0 = a[j], a1 = a[j + len], a2 = a[j + 2 * len], a3 = a[j + 3 * len];
      inv_butterfly(a0, a1, z1, q);
      inv_butterfly(a2, a3, z2, q);
      inv_butterfly(a0, a2, z3, q);
      inv_butterfly(a1, a3, z3, q);
      if (scale) {
        a0 = mont_mul(f, a0, q);
        a1 = mont_mul(f, a1, q);
        a2 = mont_mul(f, a2, q);
        a3 = mont_mul(f, a3, q);
      }
      a[j] = a0;
      a[j + len] = a1;
      a[j + 2 * len] = a2;
      a[j + 3 * len] = a3;
    }
  }
}

ZELM_ALWAYS_INLINE inline void invntt_body(haetae_poly *p) {
  int32_t *a = p->coeffs;
  const int32_t q = opaque_q;
  invntt_two_layers(a, 1, false, q);
  invntt_two_layers(a, 4, false, q);
  invntt_two_layers(a, 16, false, q);
  invntt_two_layers(a, 64, true, q);
}

}  // namespace

void haetae_ntt_portable(haetae_poly *p) { ntt_body(p); }
void haetae_invntt_portable(haetae_poly *p) { invntt_body(p); }

void haetae_ntt(haetae_poly *p) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_ntt_avx2(p);
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) return haetae_ntt_neon(p);
#endif
  haetae_ntt_portable(p);
}

void haetae_invntt(haetae_poly *p) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_invntt_avx2(p);
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) return haetae_invntt_neon(p);
#endif
  haetae_invntt_portable(p);
}

void haetae_pointwise_montgomery_portable(haetae_poly *out, const haetae_poly *a,
                                          const haetae_poly *b) {
  const int32_t q = opaque_q;
  for (int i = 0; i < N; ++i) out->coeffs[i] = mont_mul(a->coeffs[i], b->coeffs[i], q);
}

void haetae_matrix_row_product_portable(haetae_poly *out, const haetae_poly *row,
                                        const haetae_poly *vec, int count) {
  haetae_pointwise_montgomery_portable(out, &row[0], &vec[0]);
  // The sum wraps modulo 2^32, as the vector twin's additions do: in range
  // for reduced inputs, and defined for any others.
  const int32_t q = opaque_q;
  for (int j = 1; j < count; ++j)
    for (int i = 0; i < N; ++i)
      out->coeffs[i] = static_cast<int32_t>(
          static_cast<uint32_t>(out->coeffs[i]) +
          static_cast<uint32_t>(mont_mul(row[j].coeffs[i], vec[j].coeffs[i], q)));
}

void haetae_pointwise_montgomery(haetae_poly *out, const haetae_poly *a,
                                 const haetae_poly *b) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_pointwise_montgomery_avx2(out, a, b);
#endif
  haetae_pointwise_montgomery_portable(out, a, b);
}

void haetae_matrix_row_product(haetae_poly *out, const haetae_poly *row,
                               const haetae_poly *vec, int count) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_matrix_row_product_avx2(out, row, vec, count);
#endif
  haetae_matrix_row_product_portable(out, row, vec, count);
}

void haetae_round13(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] = (a->coeffs[i] + 4096) >> 13;
}

void haetae_lsb_decompose(haetae_poly *b1, haetae_poly *b0, const haetae_poly *a) {
  for (int i = 0; i < N; ++i) {
    const int32_t v = a->coeffs[i];
    const int32_t lsb = v & 1;
    const int32_t low = lsb - 2 * (lsb & (v >> 1));
    b0->coeffs[i] = low;
    b1->coeffs[i] = (v - low) >> 1;
  }
}

void haetae_lift_mod_2q_portable(haetae_poly *out, const haetae_poly *v,
                                 const haetae_poly *parity) {
  for (int i = 0; i < N; ++i) {
    const int32_t x = v->coeffs[i];
    const int32_t p = parity ? parity->coeffs[i] : 0;
    out->coeffs[i] = haetae_mod_2q(x + Q * ((x ^ p) & 1));
  }
}

void haetae_lift_mod_2q(haetae_poly *out, const haetae_poly *v, const haetae_poly *parity) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_lift_mod_2q_avx2(out, v, parity);
#endif
  haetae_lift_mod_2q_portable(out, v, parity);
}

void haetae_split_z1(haetae_poly *low, haetae_poly *high, const haetae_poly *z) {
  for (int i = 0; i < N; ++i) {
    const int32_t v = z->coeffs[i];
    int32_t lo = v & 255;
    lo -= 256 & haetae_sign_mask(127 - lo);
    low->coeffs[i] = lo;
    high->coeffs[i] = (v + 128) >> 8;
  }
}
