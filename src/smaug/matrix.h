// Vectors and k x k matrices of polynomials and the module products of key
// generation, encryption and decryption.
#ifndef ZELM_SMAUG_MATRIX_H
#define ZELM_SMAUG_MATRIX_H

#include "common/cpu.h"
#include "common/secret.h"
#include "smaug/poly.h"

template <class P>
struct smaug_polyvec {
  smaug_poly vec[P::smaug_k];
};

// Row-major: entry A[i][j] at position i*k + j.
template <class P>
struct smaug_matrix {
  smaug_poly entry[P::smaug_k * P::smaug_k];
};

namespace smaug_detail {

// t <- t + sum * 2^shift.
template <class P>
inline void add_scaled(smaug_poly *t, const smaug_poly *sum, unsigned shift) {
  for (unsigned c = 0; c < smaug_n; c++)
    t->coeffs[c] = static_cast<uint16_t>(t->coeffs[c] + (sum->coeffs[c] << shift));
}

// sum <- sum_m x'_m y_m over m < k, with x'_m the centred entries of the
// left-aligned x[m * stride] (matrix entries or b) and y_m evaluated already;
// acc is the caller's, which wipes it.
template <class P>
inline void split_dot(smaug_poly *sum, smaug_product_sum *acc, const smaug_poly *x,
                      unsigned stride, const smaug_poly_split *y) {
  constexpr unsigned sigma = 16 - P::smaug_log_q;
  smaug_poly_split xe;
  smaug_product_sum_zero<P>(acc);
  for (unsigned m = 0; m < P::smaug_k; m++) {
    smaug_poly_split_eval<P>(&xe, &x[m * stride], sigma);
    smaug_product_sum_mul_acc<P>(acc, &xe, &y[m]);
  }
  smaug_product_sum_finish<P>(sum, acc);
}

}  // namespace smaug_detail

// The x86 vector twins of the products below.
#include "smaug/matrix_avx2.h"

// Key generation: b_i <- b_i - (sum_j A'[i][j] s_j) * 2^sigma with A' the
// centred matrix entries; b enters holding e and leaves holding e - A s mod q.
template <class P>
inline void smaug_matrix_mul_sub_portable(smaug_polyvec<P> *b, const smaug_matrix<P> *a,
                                          const smaug_polyvec<P> *s) {
  constexpr unsigned sigma = 16 - P::smaug_log_q;
  constexpr unsigned k = P::smaug_k;
  smaug_poly_split se[k];
  smaug_product_sum acc;
  smaug_poly sum;
  zelm_wipe_scope wipe(se, acc, sum);
  for (unsigned j = 0; j < k; j++) smaug_poly_split_eval<P>(&se[j], &s->vec[j], 0);
  for (unsigned i = 0; i < k; i++) {
    smaug_detail::split_dot<P>(&sum, &acc, &a->entry[i * k], 1, se);
    for (unsigned c = 0; c < smaug_n; c++)
      b->vec[i].coeffs[c] =
          static_cast<uint16_t>(b->vec[i].coeffs[c] - (sum.coeffs[c] << sigma));
  }
}

template <class P>
inline void smaug_matrix_mul_sub(smaug_polyvec<P> *b, const smaug_matrix<P> *a,
                                 const smaug_polyvec<P> *s) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx512vl()) {
    smaug_matrix_mul_sub_avx512vl<P>(b, a, s);
    return;
  }
  if (zelm_use_avx2()) {
    smaug_matrix_mul_sub_avx2<P>(b, a, s);
    return;
  }
#endif
  smaug_matrix_mul_sub_portable<P>(b, a, s);
}

// Encryption: u_j = (sum_i A'[i][j] r_i) * 2^sigma, that is A^T r mod q,
// left-aligned, from the splits re of r's polynomials.  Column j of A is
// walked, not row j.
template <class P>
inline void smaug_transpose_mul_split_portable(smaug_polyvec<P> *u, const smaug_matrix<P> *a,
                                               const smaug_poly_split *re) {
  constexpr unsigned sigma = 16 - P::smaug_log_q;
  constexpr unsigned k = P::smaug_k;
  smaug_product_sum acc;
  smaug_poly sum;
  zelm_wipe_scope wipe(acc, sum);
  for (unsigned j = 0; j < k; j++) {
    smaug_detail::split_dot<P>(&sum, &acc, &a->entry[j], k, re);
    for (unsigned c = 0; c < smaug_n; c++)
      u->vec[j].coeffs[c] = static_cast<uint16_t>(sum.coeffs[c] << sigma);
  }
}

template <class P>
inline void smaug_matrix_transpose_mul_portable(smaug_polyvec<P> *u,
                                                const smaug_matrix<P> *a,
                                                const smaug_polyvec<P> *r) {
  smaug_poly_split re[P::smaug_k];
  zelm_wipe_scope wipe(re);
  for (unsigned i = 0; i < P::smaug_k; i++) smaug_poly_split_eval<P>(&re[i], &r->vec[i], 0);
  smaug_transpose_mul_split_portable<P>(u, a, re);
}

// t <- t + (sum_i a'_i c_i) * 2^sigma with a'_i the centred entries of the
// left-aligned vector a (shift sigma) and c a vector of small polynomials.
template <class P>
inline void smaug_inner_product_add_portable(smaug_poly *t, const smaug_polyvec<P> *a,
                                             const smaug_polyvec<P> *c, unsigned sigma) {
  smaug_poly_split ae, ce;
  smaug_product_sum acc;
  smaug_poly sum;
  zelm_wipe_scope wipe(ce, acc, sum);
  smaug_product_sum_zero<P>(&acc);
  for (unsigned i = 0; i < P::smaug_k; i++) {
    smaug_poly_split_eval<P>(&ae, &a->vec[i], sigma);
    smaug_poly_split_eval<P>(&ce, &c->vec[i], 0);
    smaug_product_sum_mul_acc<P>(&acc, &ae, &ce);
  }
  smaug_product_sum_finish<P>(&sum, &acc);
  smaug_detail::add_scaled<P>(t, &sum, sigma);
}

// Both products of encryption with r evaluated once for the two.
template <class P>
inline void smaug_encrypt_products_portable(smaug_polyvec<P> *u, smaug_poly *t,
                                            const smaug_matrix<P> *a, const smaug_polyvec<P> *b,
                                            const smaug_polyvec<P> *r) {
  constexpr unsigned sigma = 16 - P::smaug_log_q;
  constexpr unsigned k = P::smaug_k;
  smaug_poly_split re[k];
  smaug_product_sum acc;
  smaug_poly sum;
  zelm_wipe_scope wipe(re, acc, sum);
  for (unsigned i = 0; i < k; i++) smaug_poly_split_eval<P>(&re[i], &r->vec[i], 0);
  smaug_transpose_mul_split_portable<P>(u, a, re);
  smaug_detail::split_dot<P>(&sum, &acc, b->vec, 1, re);
  smaug_detail::add_scaled<P>(t, &sum, sigma);
}

template <class P>
inline void smaug_inner_product_add(smaug_poly *t, const smaug_polyvec<P> *a,
                                    const smaug_polyvec<P> *c, unsigned sigma) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx512vl()) {
    smaug_inner_product_add_avx512vl<P>(t, a, c, sigma);
    return;
  }
  if (zelm_use_avx2()) {
    smaug_inner_product_add_avx2<P>(t, a, c, sigma);
    return;
  }
#endif
  smaug_inner_product_add_portable<P>(t, a, c, sigma);
}

// Encryption's two products: u = A^T r (left-aligned modulo q) and
// t <- t + <b, r> * 2^sigma.
template <class P>
inline void smaug_encrypt_products(smaug_polyvec<P> *u, smaug_poly *t, const smaug_matrix<P> *a,
                                   const smaug_polyvec<P> *b, const smaug_polyvec<P> *r) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx512vl()) {
    smaug_encrypt_products_avx512vl<P>(u, t, a, b, r);
    return;
  }
  if (zelm_use_avx2()) {
    smaug_encrypt_products_avx2<P>(u, t, a, b, r);
    return;
  }
#endif
  smaug_encrypt_products_portable<P>(u, t, a, b, r);
}

#endif
