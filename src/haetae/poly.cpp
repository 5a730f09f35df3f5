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

void haetae_reduce_mod_2q(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] = haetae_mod_2q(a->coeffs[i]);
}

void haetae_caddq(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] += haetae_sign_mask(a->coeffs[i]) & Q;
}

namespace {

// The transforms of the portable code; the AVX2 twins (poly_avx2.cpp) compute the same
// butterflies eight at a time.
ZELM_ALWAYS_INLINE inline void ntt_body(haetae_poly *p) {
  int32_t *a = p->coeffs;
  int k = 0;
  for (int len = 128; len > 0; len >>= 1) {
    for (int start = 0; start < N; start += 2 * len) {
      const int64_t zeta = haetae_zetas[++k];
      for (int j = start; j < start + len; ++j) {
        const int32_t t = haetae_montgomery_reduce(zeta * a[j + len]);
        a[j + len] = a[j] - t;
        a[j] = a[j] + t;
      }
    }
  }
}

ZELM_ALWAYS_INLINE inline void invntt_body(haetae_poly *p) {
  int32_t *a = p->coeffs;
  int k = N;
  for (int len = 1; len < N; len <<= 1) {
    for (int start = 0; start < N; start += 2 * len) {
      const int64_t zeta = -haetae_zetas[--k];
      for (int j = start; j < start + len; ++j) {
        const int32_t t = a[j];
        a[j] = t + a[j + len];
        a[j + len] = haetae_montgomery_reduce(zeta * (t - a[j + len]));
      }
    }
  }
  for (int j = 0; j < N; ++j)
    a[j] = haetae_montgomery_reduce(static_cast<int64_t>(haetae::INVNTT_SCALE) * a[j]);
}

}  // namespace

void haetae_ntt_portable(haetae_poly *p) { ntt_body(p); }
void haetae_invntt_portable(haetae_poly *p) { invntt_body(p); }

void haetae_ntt(haetae_poly *p) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_ntt_avx2(p);
#endif
  haetae_ntt_portable(p);
}

void haetae_invntt(haetae_poly *p) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_invntt_avx2(p);
#endif
  haetae_invntt_portable(p);
}

void haetae_pointwise_montgomery_portable(haetae_poly *out, const haetae_poly *a,
                                          const haetae_poly *b) {
  for (int i = 0; i < N; ++i)
    out->coeffs[i] = haetae_montgomery_reduce(static_cast<int64_t>(a->coeffs[i]) *
                                              b->coeffs[i]);
}

void haetae_matrix_row_product_portable(haetae_poly *out, const haetae_poly *row,
                                        const haetae_poly *vec, int count) {
  haetae_pointwise_montgomery_portable(out, &row[0], &vec[0]);
  // The sum wraps modulo 2^32, as the vector twin's additions do: in range
  // for reduced inputs, and defined for any others.
  for (int j = 1; j < count; ++j)
    for (int i = 0; i < N; ++i)
      out->coeffs[i] = static_cast<int32_t>(
          static_cast<uint32_t>(out->coeffs[i]) +
          static_cast<uint32_t>(haetae_montgomery_reduce(static_cast<int64_t>(row[j].coeffs[i]) *
                                                         vec[j].coeffs[i])));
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
