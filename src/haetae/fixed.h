// Unsigned fixed-point arithmetic of the hyperball sampler.
//
//   struct haetae_fixed { uint64_t lo; uint64_t hi; };   value hi*2^48 + lo
//   haetae_fixed haetae_fixed_mul(haetae_fixed a, haetae_fixed b);   ~ a*b/2^76
//   haetae_fixed haetae_fixed_square(haetae_fixed a);                ~ a^2/2^76
//   template <class P> haetae_fixed haetae_fixed_invsqrt(haetae_fixed a);
//                                     ~ 1/sqrt(2a), a and result with 76 fraction bits
//
// Every operation is specified bit for bit (the sampler's output depends on
// each rounding), so all sums and shifts wrap modulo 2^64 exactly as written.
#ifndef ZELM_HAETAE_FIXED_H
#define ZELM_HAETAE_FIXED_H

#include <cstdint>

struct haetae_fixed {
  uint64_t lo;  // 48 bits wide in normal form
  uint64_t hi;
};

namespace haetae {
namespace wide {

constexpr uint64_t MASK48 = (uint64_t(1) << 48) - 1;

// A 128-bit unsigned integer as two limbs.
struct u128 {
  uint64_t lo;
  uint64_t hi;
};

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 native_u128;
#endif

// The full 128-bit product, without a native 128-bit type.
inline u128 mul64_portable(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
  const uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  u128 r;
  r.lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
  r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  return r;
}

inline u128 mul64(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  const native_u128 p = native_u128(a) * b;
  u128 r;
  r.lo = uint64_t(p);
  r.hi = uint64_t(p >> 64);
  return r;
#else
  return mul64_portable(a, b);
#endif
}

inline u128 add(u128 a, u128 b) {
  u128 r;
  r.lo = a.lo + b.lo;
  r.hi = a.hi + b.hi + (r.lo < a.lo);
  return r;
}

// Bits n .. n+63 of a (0 < n < 64): the shift result taken modulo 2^64.
inline uint64_t shr_low(u128 a, unsigned n) { return (a.lo >> n) | (a.hi << (64 - n)); }

}  // namespace wide
}  // namespace haetae

// a*b/2^76 for two non-negative 76-fraction-bit values, the low partial
// product rounded at bit 47 and the sum rounded at bit 27.
inline haetae_fixed haetae_fixed_mul(haetae_fixed a, haetae_fixed b) {
  using namespace haetae::wide;
  const u128 p = mul64(a.lo, b.lo);
  uint64_t t = shr_low(p, 48) + ((p.lo >> 47) & 1);
  const u128 c0 = mul64(a.lo, b.hi);
  const u128 c1 = mul64(a.hi, b.lo);
  t += (c0.lo & MASK48) + (c1.lo & MASK48);
  const uint64_t m = shr_low(c0, 48) + shr_low(c1, 48);
  const u128 p11 = mul64(a.hi, b.hi);
  const uint64_t s = ((m << 20) & MASK48) + ((p11.lo << 20) & MASK48) +
                     ((t + (uint64_t(1) << 27)) >> 28);
  haetae_fixed r;
  r.lo = s & MASK48;
  r.hi = shr_low(p11, 28) + (m >> 28) + (s >> 48);
  return r;
}

// a^2/2^76, truncated.  The low limb of a may be wider than 48 bits.
inline haetae_fixed haetae_fixed_square(haetae_fixed a) {
  using namespace haetae::wide;
  const uint64_t t = shr_low(mul64(a.lo, a.lo), 48);
  const u128 p01 = mul64(a.hi, a.lo);
  const uint64_t m = shr_low(p01, 48);
  const u128 p11 = mul64(a.hi, a.hi);
  const uint64_t s = ((2 * (p01.lo & MASK48) + t) >> 28) + ((m << 21) & MASK48) +
                     ((p11.lo << 20) & MASK48);
  haetae_fixed r;
  r.lo = s & MASK48;
  r.hi = shr_low(p11, 28) + ((2 * m) >> 28) + (s >> 48);
  return r;
}

// 1/sqrt(2a): a linear first estimate with the mode's constants, then six
// Newton steps x <- x*(1.5 - a*x^2) with the sign of the correction carried
// separately (the multiplication is unsigned).
template <class P>
haetae_fixed haetae_fixed_invsqrt(haetae_fixed a) {
  using haetae::wide::MASK48;
  const haetae_fixed k = {P::INVSQRT_K_LO, P::INVSQRT_K_HI};
  const haetae_fixed t = haetae_fixed_mul(a, k);
  uint64_t u = (t.lo ^ MASK48) + 1;
  haetae_fixed x;
  x.lo = (u & MASK48) + P::INVSQRT_C_LO;  // may exceed 2^48; the squaring accepts it
  x.hi = P::INVSQRT_C_HI - t.hi + (u >> 48);
  for (int step = 0; step < 6; ++step) {
    const haetae_fixed v = haetae_fixed_mul(a, haetae_fixed_square(x));
    u = (v.lo ^ MASK48) + 1;
    const uint64_t d_lo = u & MASK48;
    const uint64_t d_hi = uint64_t(0x17FFFFFF) - v.hi + (u >> 48);
    const uint64_t neg = d_hi >> 63;
    const uint64_t M = 0 - neg;
    const uint64_t e = (d_lo ^ (M & MASK48)) + neg;
    const haetae_fixed abs_d = {e & MASK48, (d_hi ^ M) + (e >> 48)};
    const haetae_fixed w = haetae_fixed_mul(abs_d, x);
    const uint64_t g = (w.lo ^ (M & MASK48)) + neg;
    x.lo = g & MASK48;
    x.hi = (w.hi ^ M) + (g >> 48);
  }
  return x;
}

#endif
