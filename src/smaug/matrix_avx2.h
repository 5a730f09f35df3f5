// The AVX2 and AVX-512VL twins of the module products of matrix.h, on the
// evaluated operands of poly_avx2.h.  matrix.h includes this file after its
// types and before its dispatching functions; the include of matrix.h comes
// before the guard so that either header may be included first.
#include "smaug/matrix.h"

#ifndef ZELM_SMAUG_MATRIX_AVX2_H
#define ZELM_SMAUG_MATRIX_AVX2_H

#include "common/cpu.h"
#include "common/secret.h"
#include "smaug/poly.h"
#include "smaug/poly_avx2.h"

#if ZELM_X86_VECTOR
namespace smaug_avx2 {

// acc += a * b on 256-bit vectors, or on 512-bit ones (Wide: the AVX-512VL
// path, whose CPUs have AVX-512BW).
template <class P, bool Wide>
ZELM_TARGET_AVX2 inline void mul_acc(smaug_prod_acc *acc, const smaug_poly_eval *a,
                                     const smaug_poly_eval *b) {
  if constexpr (Wide)
    smaug_prod_mul_acc_avx512<P>(acc, a, b);
  else
    smaug_prod_mul_acc_avx2<P>(acc, a, b);
}

// sum <- sum_m x'_m y_m over m < k, with x'_m the centred entries of the
// left-aligned x[m * stride] (matrix entries or b) and y_m evaluated already.
template <class P, bool Wide>
ZELM_TARGET_AVX2 inline void evaluated_dot(smaug_poly *sum, smaug_prod_acc *acc,
                                           const smaug_poly *x, unsigned stride,
                                           const smaug_poly_eval *y) {
  constexpr unsigned sigma = 16 - P::smaug_log_q;
  smaug_poly_eval xe;
  smaug_prod_zero_avx2<P>(acc);
  for (unsigned m = 0; m < P::smaug_k; m++) {
    smaug_poly_eval_avx2<P, Wide>(&xe, &x[m * stride], sigma);
    mul_acc<P, Wide>(acc, &xe, &y[m]);
  }
  smaug_prod_interpolate_avx2<P, Wide>(sum, acc);
}

}  // namespace smaug_avx2

// The module products with shared evaluations and one interpolation per
// output polynomial (see poly_avx2.h).
template <class P, bool Wide = false>
ZELM_TARGET_AVX2 inline void smaug_matrix_mul_sub_avx2(smaug_polyvec<P> *b, const smaug_matrix<P> *a,
                                                 const smaug_polyvec<P> *s) {
  constexpr unsigned sigma = 16 - P::smaug_log_q;
  constexpr unsigned k = P::smaug_k;
  smaug_poly_eval se[k];
  smaug_prod_acc acc;
  smaug_poly sum;
  zelm_wipe_scope wipe(se, acc, sum);
  for (unsigned j = 0; j < k; j++) smaug_poly_eval_avx2<P, Wide>(&se[j], &s->vec[j], 0);
  for (unsigned i = 0; i < k; i++) {
    smaug_avx2::evaluated_dot<P, Wide>(&sum, &acc, &a->entry[i * k], 1, se);
    for (unsigned c = 0; c < smaug_n; c++)
      b->vec[i].coeffs[c] =
          static_cast<uint16_t>(b->vec[i].coeffs[c] - (sum.coeffs[c] << sigma));
  }
}

// u = A^T r from the evaluations re of r's polynomials.
template <class P, bool Wide = false>
ZELM_TARGET_AVX2 inline void smaug_transpose_mul_evaluated_avx2(smaug_polyvec<P> *u,
                                                          const smaug_matrix<P> *a,
                                                          const smaug_poly_eval *re) {
  constexpr unsigned sigma = 16 - P::smaug_log_q;
  constexpr unsigned k = P::smaug_k;
  smaug_prod_acc acc;
  smaug_poly sum;
  zelm_wipe_scope wipe(acc, sum);
  for (unsigned j = 0; j < k; j++) {
    smaug_avx2::evaluated_dot<P, Wide>(&sum, &acc, &a->entry[j], k, re);
    for (unsigned c = 0; c < smaug_n; c++)
      u->vec[j].coeffs[c] = static_cast<uint16_t>(sum.coeffs[c] << sigma);
  }
}

template <class P, bool Wide = false>
ZELM_TARGET_AVX2 inline void smaug_matrix_transpose_mul_avx2(smaug_polyvec<P> *u,
                                                       const smaug_matrix<P> *a,
                                                       const smaug_polyvec<P> *r) {
  smaug_poly_eval re[P::smaug_k];
  zelm_wipe_scope wipe(re);
  for (unsigned i = 0; i < P::smaug_k; i++) smaug_poly_eval_avx2<P, Wide>(&re[i], &r->vec[i], 0);
  smaug_transpose_mul_evaluated_avx2<P, Wide>(u, a, re);
}

template <class P, bool Wide = false>
ZELM_TARGET_AVX2 inline void smaug_inner_product_add_avx2(smaug_poly *t, const smaug_polyvec<P> *a,
                                                    const smaug_polyvec<P> *c, unsigned sigma) {
  smaug_poly_eval ae, ce;
  smaug_prod_acc acc;
  smaug_poly sum;
  zelm_wipe_scope wipe(ce, acc, sum);
  smaug_prod_zero_avx2<P>(&acc);
  for (unsigned i = 0; i < P::smaug_k; i++) {
    smaug_poly_eval_avx2<P, Wide>(&ae, &a->vec[i], sigma);
    smaug_poly_eval_avx2<P, Wide>(&ce, &c->vec[i], 0);
    smaug_avx2::mul_acc<P, Wide>(&acc, &ae, &ce);
  }
  smaug_prod_interpolate_avx2<P, Wide>(&sum, &acc);
  for (unsigned i = 0; i < smaug_n; i++)
    t->coeffs[i] = static_cast<uint16_t>(t->coeffs[i] + (sum.coeffs[i] << sigma));
}
#endif

#if ZELM_X86_VECTOR
// Both products of encryption, u = A^T r and t <- t + <b, r>, with r
// evaluated once for the two.
template <class P, bool Wide = false>
ZELM_TARGET_AVX2 inline void smaug_encrypt_products_avx2(smaug_polyvec<P> *u, smaug_poly *t,
                                                   const smaug_matrix<P> *a,
                                                   const smaug_polyvec<P> *b,
                                                   const smaug_polyvec<P> *r) {
  constexpr unsigned sigma = 16 - P::smaug_log_q;
  constexpr unsigned k = P::smaug_k;
  smaug_poly_eval re[k];
  smaug_prod_acc acc;
  smaug_poly sum;
  zelm_wipe_scope wipe(re, acc, sum);
  for (unsigned i = 0; i < k; i++) smaug_poly_eval_avx2<P, Wide>(&re[i], &r->vec[i], 0);
  smaug_transpose_mul_evaluated_avx2<P, Wide>(u, a, re);
  smaug_avx2::evaluated_dot<P, Wide>(&sum, &acc, b->vec, 1, re);
  for (unsigned c = 0; c < smaug_n; c++)
    t->coeffs[c] = static_cast<uint16_t>(t->coeffs[c] + (sum.coeffs[c] << sigma));
}
template <class P>
ZELM_TARGET_AVX512VL ZELM_FLATTEN inline void smaug_matrix_mul_sub_avx512vl(smaug_polyvec<P> *b,
                                                         const smaug_matrix<P> *a,
                                                         const smaug_polyvec<P> *s) {
  smaug_matrix_mul_sub_avx2<P, true>(b, a, s);
}

template <class P>
ZELM_TARGET_AVX512VL ZELM_FLATTEN inline void smaug_inner_product_add_avx512vl(smaug_poly *t,
                                                            const smaug_polyvec<P> *a,
                                                            const smaug_polyvec<P> *c,
                                                            unsigned sigma) {
  smaug_inner_product_add_avx2<P, true>(t, a, c, sigma);
}

template <class P>
ZELM_TARGET_AVX512VL ZELM_FLATTEN inline void smaug_encrypt_products_avx512vl(smaug_polyvec<P> *u, smaug_poly *t,
                                                           const smaug_matrix<P> *a,
                                                           const smaug_polyvec<P> *b,
                                                           const smaug_polyvec<P> *r) {
  smaug_encrypt_products_avx2<P, true>(u, t, a, b, r);
}
#endif

#endif
