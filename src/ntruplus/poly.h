// NTRU+ polynomials over Z_q[X]/(X^n - X^(n/2) + 1): the mixed radix-3 /
// radix-2 number-theoretic transform and the block-wise operations on
// transformed polynomials.  Written once over a parameter struct P (see
// params.h).
//
// A transformed polynomial is n/k consecutive blocks of k coefficients; block
// 2j holds the residue modulo X^k - g_j and block 2j + 1 the residue modulo
// X^k + g_j, with g_j the j-th root of the last radix-2 level.
#ifndef ZELM_NTRUPLUS_POLY_H
#define ZELM_NTRUPLUS_POLY_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/cpu.h"
#include "common/secret.h"
#include "ntruplus/arith.h"
#include "ntruplus/poly_arm64.h"

template <class P>
struct ntrup_poly {
  int16_t coeffs[P::n];
};

// Per-variant constants in Montgomery form, computed at compile time from the
// plain roots.
template <class P>
struct ntrup_consts {
  static constexpr ntrup_table<P::zetas_size> zetas = ntrup_mont_table(P::zetas, false);
  static constexpr ntrup_table<P::zetas_size> zetas_inv = ntrup_mont_table(P::zetas, true);
  static constexpr int16_t omega = ntrup_mont(ntrup_omega);
  // Radix-2 and radix-3 levels each multiply by 2 or 3 on the way back.
  static constexpr int32_t scale = ntrup_powmod(2, P::radix2_levels) * ntrup_powmod(3, P::radix3_levels);
  // Undoing the first split: hi = (A - B) / (2 zeta - 1), lo = (A + B - hi) / 2,
  // both also divided by the scale.
  static constexpr int16_t split_hi = ntrup_mont(ntrup_invmod(2 * P::zetas[1] - 1));
  static constexpr int16_t split_lo = ntrup_mont(ntrup_invmod(2 * scale));
  static constexpr int16_t unscale = ntrup_mont(ntrup_invmod(scale));
  // The constant of every final block: the pair root for even blocks, its
  // negation for odd ones (Montgomery form).
  static constexpr ntrup_table<P::n / P::k> block_roots = [] {
    ntrup_table<P::n / P::k> t{};
    for (int b = 0; b < P::n / P::k; b++) {
      const int16_t g = zetas.v[P::zetas_size / 2 + b / 2];
      t.v[b] = static_cast<int16_t>(b & 1 ? -g : g);
    }
    return t;
  }();
};

namespace ntrup_detail {

constexpr int pow3(int e) { return e == 0 ? 1 : 3 * pow3(e - 1); }

// The levels are instantiated with their block size as a constant, so that
// every inner loop has a fixed trip count.  On arm64 every level (and the
// loops over the whole polynomial) runs on its twin in poly_arm64.h.
#if ZELM_ARM64
#define ZELM_NTRUP_NEON(cond, call) \
  if constexpr (cond) {              \
    if (zelm_use_neon()) {           \
      call;                          \
      return;                        \
    }                                \
  }
#else
#define ZELM_NTRUP_NEON(cond, call)
#endif

// One radix-3 level: each block of 3D coefficients, with the next pair
// (g, g^2), splits X^(3D) - g^3 into X^D - g, X^D - w g and X^D - w^2 g.
template <int N, int D>
inline void ntt_radix3(int16_t *a, const int16_t *zetas, int &z, int16_t omega) {
  ZELM_NTRUP_NEON(D % 8 == 0, (ntrup_neon::ntt_radix3<N, D>(a, zetas, z, omega)))
  for (int s = 0; s < N; s += 3 * D, z += 2) {
    const int16_t g1 = zetas[z], g2 = zetas[z + 1];
    int16_t *a0 = a + s, *a1 = a0 + D, *a2 = a1 + D;
    for (int j = 0; j < D; j++) {
      int16_t x0 = a0[j];
      int16_t u = ntrup_fqmul(g1, a1[j]);
      int16_t v = ntrup_fqmul(g2, a2[j]);
      int16_t w = ntrup_fqmul(omega, static_cast<int16_t>(u - v));
      a0[j] = static_cast<int16_t>(x0 + u + v);
      a1[j] = static_cast<int16_t>(x0 + w - v);
      a2[j] = static_cast<int16_t>(x0 - u - w);
    }
  }
}

// One radix-2 level: each block of 2D coefficients, with the next root g,
// splits X^(2D) - g^2 into X^D - g and X^D + g.
template <int N, int D, bool Reduce>
inline void ntt_radix2(int16_t *a, const int16_t *zetas, int &z) {
  ZELM_NTRUP_NEON(D % 8 == 0, (ntrup_neon::ntt_radix2<N, D, Reduce>(a, zetas, z)))
  ZELM_NTRUP_NEON(D == 4 && N % 16 == 0, (ntrup_neon::ntt_radix2_4<N, Reduce>(a, zetas, z)))
  ZELM_NTRUP_NEON((D == 12 || D == 6 || D == 3) && N % 48 == 0,
                  (ntrup_neon::ntt_radix2_triples<N, D, Reduce>(a, zetas, z)))
  for (int s = 0; s < N; s += 2 * D, z++) {
    const int16_t g = zetas[z];
    int16_t *lo = a + s, *hi = lo + D;
    for (int j = 0; j < D; j++) {
      int16_t t = ntrup_fqmul(g, hi[j]);
      int16_t x = static_cast<int16_t>(lo[j] + t);
      int16_t y = static_cast<int16_t>(lo[j] - t);
      if constexpr (Reduce) {
        x = ntrup_barrett_reduce(x);
        y = ntrup_barrett_reduce(y);
      }
      lo[j] = x;
      hi[j] = y;
    }
  }
}

// Inverse of one radix-2 level (without the halving), roots inverted; zinv
// points at the level's first root.
template <int N, int D>
inline void invntt_radix2(int16_t *a, const int16_t *zinv) {
  ZELM_NTRUP_NEON(D % 8 == 0, (ntrup_neon::invntt_radix2<N, D>(a, zinv)))
  ZELM_NTRUP_NEON(D == 4 && N % 16 == 0, (ntrup_neon::invntt_radix2_4<N>(a, zinv)))
  ZELM_NTRUP_NEON((D == 12 || D == 6 || D == 3) && N % 48 == 0,
                  (ntrup_neon::invntt_radix2_triples<N, D>(a, zinv)))
  for (int b = 0; b < N / (2 * D); b++) {
    const int16_t g = zinv[b];
    int16_t *lo = a + 2 * D * b, *hi = lo + D;
    for (int j = 0; j < D; j++) {
      int16_t x = lo[j], y = hi[j];
      lo[j] = ntrup_barrett_reduce(static_cast<int16_t>(x + y));
      hi[j] = ntrup_fqmul(static_cast<int16_t>(x - y), g);
    }
  }
}

// Inverse of one radix-3 level (without the division by 3).
template <int N, int D>
inline void invntt_radix3(int16_t *a, const int16_t *zinv, int16_t omega) {
  ZELM_NTRUP_NEON(D % 8 == 0, (ntrup_neon::invntt_radix3<N, D>(a, zinv, omega)))
  for (int b = 0; b < N / (3 * D); b++) {
    const int16_t g1 = zinv[2 * b], g2 = zinv[2 * b + 1];
    int16_t *a0 = a + 3 * D * b, *a1 = a0 + D, *a2 = a1 + D;
    for (int j = 0; j < D; j++) {
      int16_t y0 = a0[j], y1 = a1[j], y2 = a2[j];
      int16_t w = ntrup_fqmul(static_cast<int16_t>(y1 - y2), omega);
      a0[j] = ntrup_barrett_reduce(static_cast<int16_t>(y0 + y1 + y2));
      // y0 + w^2 y1 + w y2 and y0 + w y1 + w^2 y2, using w^2 = -1 - w.
      a1[j] = ntrup_fqmul(static_cast<int16_t>(y0 - y1 - w), g1);
      a2[j] = ntrup_fqmul(static_cast<int16_t>(y0 - y2 + w), g2);
    }
  }
}

// Block size of radix-3 level L (0 first) and of radix-2 level L.
template <class P>
constexpr int radix3_d(int level) { return P::n / 2 / pow3(level + 1); }
template <class P>
constexpr int radix2_d(int level) { return (P::n / 2 / pow3(P::radix3_levels)) >> (level + 1); }
// Index of the first root of radix-2 level L, and of radix-3 level L.
template <class P>
constexpr int radix2_start(int level) {
  return level == P::radix2_levels ? P::zetas_size : radix2_start<P>(level + 1) - P::n / (2 * radix2_d<P>(level));
}
template <class P>
constexpr int radix3_start(int level) {
  return level == P::radix3_levels ? radix2_start<P>(0) : radix3_start<P>(level + 1) - 2 * (P::n / (3 * radix3_d<P>(level)));
}

template <class P, size_t... L>
inline void ntt_levels(int16_t *a, const int16_t *zetas, int16_t omega, std::index_sequence<L...>) {
  int z = 2;
  (ntt_radix3<P::n, radix3_d<P>(L)>(a, zetas, z, omega), ...);
}

// Radix-2 levels First, First + 1, ...
template <class P, int First, size_t... L>
inline void ntt_radix2_levels([[maybe_unused]] int16_t *a, [[maybe_unused]] const int16_t *zetas,
                              std::index_sequence<L...>) {
  [[maybe_unused]] int z = radix2_start<P>(First);
  (ntt_radix2<P::n, radix2_d<P>(First + static_cast<int>(L)), P::radix2_reduce>(a, zetas, z), ...);
}

// The transform is run in two parts: the levels whose blocks span whole
// 16-coefficient vectors, and the last ones (blocks of 8 and 4 for k = 4; all
// four radix-2 levels, inside 48-coefficient blocks, for k = 3), which the
// vector code runs with in-register shuffles.
template <class P>
constexpr int ntt_upper_radix2 = P::k == 4 ? P::radix2_levels - 2 : 0;

template <int H>
inline void ntt_split(int16_t *a, int16_t zeta) {
  ZELM_NTRUP_NEON(H % 8 == 0, (ntrup_neon::ntt_split<H>(a, zeta)))
  for (int i = 0; i < H; i++) {
    int16_t t = ntrup_fqmul(zeta, a[i + H]);
    a[i + H] = static_cast<int16_t>(a[i] + a[i + H] - t);
    a[i] = static_cast<int16_t>(a[i] + t);
  }
}

template <int N>
inline void reduce_all(int16_t *a) {
  ZELM_NTRUP_NEON(N % 8 == 0, ntrup_neon::reduce<N>(a))
  for (int i = 0; i < N; i++) a[i] = ntrup_barrett_reduce(a[i]);
}

template <class P>
inline void ntt_upper(int16_t *a) {
  constexpr int n = P::n;
  constexpr int h = n / 2;
  const int16_t *zetas = ntrup_consts<P>::zetas.v;
  // X^n - X^(n/2) + 1 = (X^(n/2) - zeta)(X^(n/2) - (1 - zeta)).
  const int16_t zeta = zetas[1];
  ntt_split<h>(a, zeta);
  // The levels use up the table exactly and end in blocks of degree k.
  static_assert(radix3_start<P>(0) == 2, "table layout");
  static_assert(radix2_d<P>(P::radix2_levels - 1) == P::k, "final block degree");
  ntt_levels<P>(a, zetas, ntrup_consts<P>::omega, std::make_index_sequence<P::radix3_levels>());
  ntt_radix2_levels<P, 0>(a, zetas, std::make_index_sequence<ntt_upper_radix2<P>>());
}

template <class P>
inline void ntt_lower(int16_t *a) {
  constexpr int first = ntt_upper_radix2<P>;
  ntt_radix2_levels<P, first>(a, ntrup_consts<P>::zetas.v,
                              std::make_index_sequence<P::radix2_levels - first>());
  if constexpr (!P::radix2_reduce) reduce_all<P::n>(a);
}

// Radix-2 levels Top - 1, Top - 2, ... (smallest blocks first).
template <class P, int Top, size_t... L>
inline void invntt_radix2_levels([[maybe_unused]] int16_t *a, [[maybe_unused]] const int16_t *zinv,
                                 std::index_sequence<L...>) {
  (invntt_radix2<P::n, radix2_d<P>(Top - 1 - static_cast<int>(L))>(
       a, zinv + radix2_start<P>(Top - 1 - static_cast<int>(L))),
   ...);
}

template <class P, size_t... L>
inline void invntt_radix3_levels(int16_t *a, const int16_t *zinv, int16_t omega, std::index_sequence<L...>) {
  (invntt_radix3<P::n, radix3_d<P>(P::radix3_levels - 1 - L)>(a, zinv + radix3_start<P>(P::radix3_levels - 1 - L), omega), ...);
}

// The inverse transform in the same two parts as the forward one: first the
// last levels, then the rest.
template <class P>
inline void invntt_lower(int16_t *a) {
  invntt_radix2_levels<P, P::radix2_levels>(a, ntrup_consts<P>::zetas_inv.v,
                                            std::make_index_sequence<P::radix2_levels - ntt_upper_radix2<P>>());
}

template <int H>
inline void invntt_join(int16_t *a, int16_t split_hi, int16_t split_lo, int16_t unscale) {
  ZELM_NTRUP_NEON(H % 8 == 0, (ntrup_neon::invntt_join<H>(a, split_hi, split_lo, unscale)))
  for (int i = 0; i < H; i++) {
    int16_t x = a[i], y = a[i + H];
    int16_t hs = ntrup_fqmul(static_cast<int16_t>(x - y), split_hi);
    a[i] = ntrup_fqmul(static_cast<int16_t>(x + y - hs), split_lo);
    a[i + H] = ntrup_fqmul(hs, unscale);
  }
}

template <class P>
inline void invntt_upper(int16_t *a) {
  using C = ntrup_consts<P>;
  constexpr int h = P::n / 2;
  invntt_radix2_levels<P, ntt_upper_radix2<P>>(a, C::zetas_inv.v, std::make_index_sequence<ntt_upper_radix2<P>>());
  invntt_radix3_levels<P>(a, C::zetas_inv.v, C::omega, std::make_index_sequence<P::radix3_levels>());
  invntt_join<h>(a, C::split_hi, C::split_lo, C::unscale);
}

}  // namespace ntrup_detail

// Forward transform, in place.  Inputs must be small (|x| <= 1728 is ample
// for every variant); every output is in [-1729, 1729].
template <class P>
void ntrup_ntt_portable(ntrup_poly<P> &p) {
  ntrup_detail::ntt_upper<P>(p.coeffs);
  ntrup_detail::ntt_lower<P>(p.coeffs);
}

// Inverse transform, in place.  Inputs in (-q, q); outputs in (-q, q).
template <class P>
void ntrup_invntt_portable(ntrup_poly<P> &p) {
  ntrup_detail::invntt_lower<P>(p.coeffs);
  ntrup_detail::invntt_upper<P>(p.coeffs);
}

namespace ntrup_detail {

// One block of out = x * y (+ c) modulo X^k - zeta, zeta given in Montgomery
// form.  The block products come out of their reductions as x y 2^-16; a
// last Montgomery multiplication by 2^32 mod q cancels that factor, and an
// addend enters that last reduction multiplied by 2^16 mod q.  Reads the
// block completely before writing it, so o may alias any input.
template <int K, bool Add>
inline void block_mul(int16_t *o, const int16_t *x, const int16_t *y, const int16_t *c, int32_t z) {
  constexpr int32_t r2 = ntrup_mont_rpow(1);  // 2^32 mod q
  constexpr int32_t r1 = ntrup_mont_rpow(0);  // 2^16 mod q
  int32_t s[K];
  if constexpr (K == 4) {
    const int32_t x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    const int32_t y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3];
    const int32_t t0 = ntrup_montgomery_reduce(x1 * y3 + x2 * y2 + x3 * y1);
    const int32_t t1 = ntrup_montgomery_reduce(x2 * y3 + x3 * y2);
    const int32_t t2 = ntrup_montgomery_reduce(x3 * y3);
    s[0] = ntrup_montgomery_reduce(x0 * y0 + t0 * z);
    s[1] = ntrup_montgomery_reduce(x0 * y1 + x1 * y0 + t1 * z);
    s[2] = ntrup_montgomery_reduce(x0 * y2 + x1 * y1 + x2 * y0 + t2 * z);
    s[3] = ntrup_montgomery_reduce(x0 * y3 + x1 * y2 + x2 * y1 + x3 * y0);
  } else {
    static_assert(K == 3, "blocks of degree 3 or 4");
    const int32_t x0 = x[0], x1 = x[1], x2 = x[2];
    const int32_t y0 = y[0], y1 = y[1], y2 = y[2];
    const int32_t t0 = ntrup_montgomery_reduce(x1 * y2 + x2 * y1);
    const int32_t t1 = ntrup_montgomery_reduce(x2 * y2);
    s[0] = ntrup_montgomery_reduce(x0 * y0 + t0 * z);
    s[1] = ntrup_montgomery_reduce(x0 * y1 + x1 * y0 + t1 * z);
    s[2] = ntrup_montgomery_reduce(x0 * y2 + x1 * y1 + x2 * y0);
  }
  if constexpr (Add) {
    int32_t add[K];
    for (int i = 0; i < K; i++) add[i] = c[i];
    for (int i = 0; i < K; i++) o[i] = ntrup_montgomery_reduce(s[i] * r2 + add[i] * r1);
  } else {
    for (int i = 0; i < K; i++) o[i] = ntrup_montgomery_reduce(s[i] * r2);
  }
}

// out = a * b (+ c) blockwise, each block with its constant from a table so
// that the loop has no branch on the block index and runs on vector lanes.
template <class P, bool Add>
void basemul(int16_t *out, const int16_t *a, const int16_t *b, const int16_t *c) {
  constexpr int k = P::k;
  const int16_t *bz = ntrup_consts<P>::block_roots.v;
  ZELM_NTRUP_NEON((P::n / k) % 8 == 0,
                  (ntrup_neon::basemul<k, P::n / k, Add>(out, a, b, c, bz, ntrup_mont_rpow(1),
                                                         ntrup_mont_rpow(0))))
  for (int blk = 0; blk < P::n / k; blk++) {
    const int off = k * blk;
    block_mul<k, Add>(out + off, a + off, b + off, Add ? c + off : nullptr, bz[blk]);
  }
}

}  // namespace ntrup_detail

// out = a * b blockwise.  a in (-2q, 2q), b in (-q, q); out in (-q, q).
template <class P>
void ntrup_poly_basemul_portable(ntrup_poly<P> &out, const ntrup_poly<P> &a, const ntrup_poly<P> &b) {
  ntrup_detail::basemul<P, false>(out.coeffs, a.coeffs, b.coeffs, nullptr);
}

// out = a * b + c blockwise.  c in (-q, q); out in (-q, q).
template <class P>
void ntrup_poly_basemul_add_portable(ntrup_poly<P> &out, const ntrup_poly<P> &a, const ntrup_poly<P> &b,
                            const ntrup_poly<P> &c) {
  ntrup_detail::basemul<P, true>(out.coeffs, a.coeffs, b.coeffs, c.coeffs);
}

// x^(q-2) = x^-1 for Montgomery-form x (0 for 0), over a whole array at a time
// so that the fixed chain of squarings and multiplications runs on lanes.
template <int N>
void ntrup_fqinv_array(int16_t *out, const int16_t *x) {
  constexpr unsigned e = static_cast<unsigned>(ntrup_q - 2);
  ZELM_NTRUP_NEON(N % 8 == 0, (ntrup_neon::fqinv_array<N, e>(out, x)))
  for (int i = 0; i < N; i++) out[i] = x[i];
  // Left-to-right over the bits of the public exponent below its top bit.
  for (int bit = 10; bit >= 0; bit--) {
    for (int i = 0; i < N; i++) out[i] = ntrup_fqmul(out[i], out[i]);
    if ((e >> bit) & 1) {
      for (int i = 0; i < N; i++) out[i] = ntrup_fqmul(out[i], x[i]);
    }
  }
  static_assert((e >> 11) == 1, "exponent has 12 bits");
}

namespace ntrup_detail {

// Norms and cofactors of every block.  The norms come out of the reductions
// as D 2^-48 (k = 4) or D 2^-32 (k = 3) and the cofactors with a factor
// 2^-32 or 2^-16.
template <class P>
inline void baseinv_blocks(int16_t *norm, int16_t *cof, const int16_t *in) {
  constexpr int k = P::k;
  constexpr int blocks = P::n / k;
  const int16_t *bz = ntrup_consts<P>::block_roots.v;
  ZELM_NTRUP_NEON(blocks % 8 == 0, (ntrup_neon::baseinv_blocks<k, blocks>(norm, cof, in, bz)))
  // Block by block with no branch on the block index, so that the loop runs
  // on vector lanes.
  for (int blk = 0; blk < blocks; blk++) {
    const int32_t z = bz[blk];
    const int16_t *x = in + k * blk;
    int16_t *o = cof + k * blk;
    if constexpr (k == 4) {
      int32_t a0 = x[0], a1 = x[1], a2 = x[2], a3 = x[3];
      // Even and odd parts E, O in Y = X^2: E^2 - Y O^2 = F - G Y, and the
      // norm is (F - G Y)(F + G Y) = F^2 - c G^2.
      int32_t s = ntrup_montgomery_reduce(a2 * a2 - 2 * a1 * a3);
      int32_t f = ntrup_montgomery_reduce(a0 * a0 + s * z);
      int32_t t = ntrup_montgomery_reduce(a3 * a3);
      int32_t gg = ntrup_montgomery_reduce(a1 * a1 - 2 * a0 * a2 + t * z);
      int32_t g2 = ntrup_montgomery_reduce(gg * gg);
      norm[blk] = ntrup_montgomery_reduce(f * f - g2 * z);
      int32_t ga2 = ntrup_montgomery_reduce(gg * a2);
      int32_t ga3 = ntrup_montgomery_reduce(gg * a3);
      o[0] = ntrup_montgomery_reduce(f * a0 + ga2 * z);
      o[1] = ntrup_montgomery_reduce(-(f * a1 + ga3 * z));
      o[2] = ntrup_montgomery_reduce(f * a2 + gg * a0);
      o[3] = ntrup_montgomery_reduce(-(f * a3 + gg * a1));
    } else {
      int32_t a0 = x[0], a1 = x[1], a2 = x[2];
      int32_t t12 = ntrup_montgomery_reduce(a1 * a2);
      int32_t t22 = ntrup_montgomery_reduce(a2 * a2);
      int32_t e0 = ntrup_montgomery_reduce(a0 * a0 - t12 * z);
      int32_t e1 = ntrup_montgomery_reduce(t22 * z - a0 * a1);
      int32_t e2 = ntrup_montgomery_reduce(a1 * a1 - a0 * a2);
      int32_t s = ntrup_montgomery_reduce(a1 * e2 + a2 * e1);
      norm[blk] = ntrup_montgomery_reduce(a0 * e0 + s * z);
      o[0] = static_cast<int16_t>(e0);
      o[1] = static_cast<int16_t>(e1);
      o[2] = static_cast<int16_t>(e2);
    }
  }
}

// Inverts the norms and scales the cofactors by them into out; returns 1
// (and an all-zero out) when some norm is zero, else 0.
template <class P>
inline int baseinv_finish(int16_t *out, int16_t *norm, int16_t *inv, const int16_t *cof) {
  constexpr int k = P::k;
  constexpr int blocks = P::n / k;
  // The first constant brings a norm to Montgomery form D 2^16, the second
  // turns its inverse into the factor that cancels the cofactors' own.
  constexpr int16_t to_mont = ntrup_mont_rpow(k == 4 ? 4 : 3);
  constexpr int16_t fix = ntrup_mont_rpow(k == 4 ? 2 : 1);
  // A norm is zero modulo q exactly when its representative in (-q, q) is 0.
  uint32_t zero = 0;
  for (int blk = 0; blk < blocks; blk++) {
    zero |= (static_cast<uint32_t>(static_cast<uint16_t>(norm[blk])) - 1) >> 31;
    norm[blk] = ntrup_fqmul(norm[blk], to_mont);
  }
  ntrup_fqinv_array<blocks>(inv, norm);
  for (int blk = 0; blk < blocks; blk++) inv[blk] = ntrup_fqmul(inv[blk], fix);

  const int16_t keep = static_cast<int16_t>(zero - 1);  // all ones when invertible
  for (int blk = 0; blk < blocks; blk++) {
    for (int i = 0; i < k; i++) {
      out[k * blk + i] = static_cast<int16_t>(ntrup_fqmul(cof[k * blk + i], inv[blk]) & keep);
    }
  }
  return static_cast<int>(zero);
}

}  // namespace ntrup_detail

// out = a^-1 blockwise.  Returns 0, or 1 when some block is not invertible,
// in which case all of out is zero.  The work and the memory accesses are the
// same for every input; the working arrays are wiped before returning.
// Inputs in (-q, q); out in (-q, q).  out may alias a.
template <class P>
int ntrup_poly_baseinv_portable(ntrup_poly<P> &out, const ntrup_poly<P> &a) {
  int16_t norm[P::n / P::k], inv[P::n / P::k];
  int16_t cof[P::n];
  zelm_wipe_scope wipe(norm, inv, cof);
  ntrup_detail::baseinv_blocks<P>(norm, cof, a.coeffs);
  return ntrup_detail::baseinv_finish<P>(out.coeffs, norm, inv, cof);
}

#undef ZELM_NTRUP_NEON

#endif
