// Plain modular reference arithmetic for the NTRU+ tests: block constants
// found by walking the factorisation tree, direct residues, the schoolbook
// ring product and block determinants.  Slow and obvious on purpose.
#ifndef ZELM_TEST_NTRUPLUS_RING_MODEL_H
#define ZELM_TEST_NTRUPLUS_RING_MODEL_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ntruplus/params.h"
#include "ntruplus/poly.h"

namespace ntrup_model {

constexpr int64_t q = 3457;

inline int64_t mod(int64_t x) { return ((x % q) + q) % q; }

inline int64_t power(int64_t x, int64_t e) {
  int64_t r = 1;
  x = mod(x);
  while (e) {
    if (e & 1) r = r * x % q;
    x = x * x % q;
    e >>= 1;
  }
  return r;
}

// Constants beta_b of the final blocks (the block holds the residue modulo
// X^k - beta_b), derived from the table by walking the tree; also checks that
// every table entry is a root of its parent's constant.  Returns an empty
// vector when some entry is not.
template <class P>
std::vector<int64_t> block_constants() {
  const int64_t zeta = 2735, omega = 2734;
  std::vector<int64_t> betas = {zeta, mod(1 - zeta)};
  int idx = 2;
  for (int l = 0; l < P::radix3_levels; l++) {
    std::vector<int64_t> next;
    for (int64_t beta : betas) {
      int64_t g = P::zetas[idx], g2 = P::zetas[idx + 1];
      idx += 2;
      if (power(g, 3) != beta || g2 != g * g % q) return {};
      next.push_back(g);
      next.push_back(omega * g % q);
      next.push_back(omega * omega % q * g % q);
    }
    betas = next;
  }
  for (int l = 0; l < P::radix2_levels; l++) {
    std::vector<int64_t> next;
    for (int64_t beta : betas) {
      int64_t g = P::zetas[idx++];
      if (g * g % q != beta) return {};
      next.push_back(g);
      next.push_back(mod(-g));
    }
    betas = next;
  }
  if (idx != P::zetas_size || static_cast<int>(betas.size()) != P::n / P::k) return {};
  return betas;
}

// Residue of a (normal domain) modulo X^k - beta, coefficients in [0, q).
template <class P>
std::vector<int64_t> residue(const ntrup_poly<P> &a, int64_t beta) {
  std::vector<int64_t> r(P::k, 0);
  for (int i = 0; i < P::n; i++) {
    r[i % P::k] = mod(r[i % P::k] + a.coeffs[i] * power(beta, i / P::k));
  }
  return r;
}

// a * b modulo X^n - X^(n/2) + 1, coefficients in [0, q).
template <class P>
std::vector<int64_t> ring_product(const ntrup_poly<P> &a, const ntrup_poly<P> &b) {
  const int n = P::n, h = n / 2;
  std::vector<int64_t> full(2 * n, 0);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) full[i + j] += static_cast<int64_t>(a.coeffs[i]) * b.coeffs[j];
  // X^n = X^(n/2) - 1, from the top down.
  for (int i = 2 * n - 1; i >= n; i--) {
    full[i - h] += full[i];
    full[i - n] -= full[i];
    full[i] = 0;
  }
  std::vector<int64_t> r(n);
  for (int i = 0; i < n; i++) r[i] = mod(full[i]);
  return r;
}

// Determinant modulo q of multiplication by the block x in Z_q[X]/(X^k - c):
// zero exactly when the block is not invertible.
inline int64_t block_det(const int16_t *x, int k, int64_t c) {
  int64_t m[4][4];
  for (int col = 0; col < k; col++) {
    // x * X^col reduced: coefficient i comes from x[i - col], wrapping with c.
    for (int row = 0; row < k; row++) {
      int src = row - col;
      m[row][col] = src >= 0 ? mod(x[src]) : mod(c * x[src + k]);
    }
  }
  int64_t det = 1;
  for (int col = 0; col < k; col++) {
    int piv = -1;
    for (int row = col; row < k; row++)
      if (m[row][col] != 0) { piv = row; break; }
    if (piv < 0) return 0;
    if (piv != col) {
      for (int j = 0; j < k; j++) std::swap(m[piv][j], m[col][j]);
      det = mod(-det);
    }
    det = det * m[col][col] % q;
    int64_t inv = power(m[col][col], q - 2);
    for (int row = col + 1; row < k; row++) {
      int64_t f = m[row][col] * inv % q;
      for (int j = col; j < k; j++) m[row][j] = mod(m[row][j] - f * m[col][j]);
    }
  }
  return det;
}

// x * y modulo X^k - c for blocks of k coefficients.
inline std::vector<int64_t> block_product(const int16_t *x, const int16_t *y, int k, int64_t c) {
  std::vector<int64_t> r(k, 0);
  for (int i = 0; i < k; i++)
    for (int j = 0; j < k; j++) {
      int64_t t = mod(int64_t{x[i]} * y[j]);
      if (i + j >= k) r[i + j - k] = mod(r[i + j - k] + t * c);
      else r[i + j] = mod(r[i + j] + t);
    }
  return r;
}

// Names typed tests by variant: .../768, .../864, .../1152.
struct VariantNames {
  template <class P>
  static std::string GetName(int) {
    return std::to_string(P::n);
  }
};

template <class P>
void random_poly(ntrup_poly<P> &a, std::mt19937 &rng, int bound) {
  std::uniform_int_distribution<int> dist(-bound, bound);
  for (int i = 0; i < P::n; i++) a.coeffs[i] = static_cast<int16_t>(dist(rng));
}

}  // namespace ntrup_model

#endif
