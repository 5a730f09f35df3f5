// Arithmetic modulo q = 3457 for NTRU+: Montgomery and Barrett reductions on
// signed 16-bit lanes, and the compile-time tables derived from the plain
// roots of unity.
#ifndef ZELM_NTRUPLUS_ARITH_H
#define ZELM_NTRUPLUS_ARITH_H

#include <cstdint>

constexpr int16_t ntrup_q = 3457;
// q^-1 modulo 2^16.
constexpr int32_t ntrup_qinv = 12929;
// Barrett multiplier: round(2^26 / q).
constexpr int32_t ntrup_barrett_v = 19412;
// omega = zeta - 1, a primitive cube root of unity.
constexpr int16_t ntrup_omega = 2734;

// a * 2^-16 mod q for |a| < q * 2^15; the result lies in (-q, q).
inline int16_t ntrup_montgomery_reduce(int32_t a) {
  // The low 16 bits of a * q^-1, read as a signed value.
  int16_t t = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(ntrup_qinv)));
  return static_cast<int16_t>((a - static_cast<int32_t>(t) * ntrup_q) >> 16);
}

// a * b * 2^-16 mod q, the same value as ntrup_montgomery_reduce(a * b).
// Written with 16-bit halves so that loops over it vectorise on 16-bit
// lanes: a * b and t * q agree in their low 16 bits, so the difference of
// their high halves is the exact quotient.
inline int16_t ntrup_fqmul(int16_t a, int16_t b) {
  const int32_t p = static_cast<int32_t>(a) * b;
  const int16_t hi = static_cast<int16_t>(p >> 16);
  const int16_t t = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(p) * static_cast<uint16_t>(ntrup_qinv)));
  const int16_t u = static_cast<int16_t>((static_cast<int32_t>(t) * ntrup_q) >> 16);
  return static_cast<int16_t>(hi - u);
}

// A representative of a mod q in [-1729, 1729]: a - round(a * 19412 / 2^26) q,
// with the rounding taken from the high half of a * 19412 (the same quotient
// as (a * 19412 + 2^25) >> 26).
inline int16_t ntrup_barrett_reduce(int16_t a) {
  const int16_t hi = static_cast<int16_t>((static_cast<int32_t>(a) * ntrup_barrett_v) >> 16);
  const int16_t t = static_cast<int16_t>((hi + 512) >> 10);
  return static_cast<int16_t>(a - t * ntrup_q);
}

// Compile-time helpers.  Constants that enter ntrup_fqmul are kept in
// Montgomery form (times 2^16 mod q), centred in [-(q-1)/2, (q-1)/2].

constexpr int32_t ntrup_canonical(int64_t x) {
  int64_t r = x % ntrup_q;
  return static_cast<int32_t>(r < 0 ? r + ntrup_q : r);
}

constexpr int16_t ntrup_centred(int64_t x) {
  int32_t r = ntrup_canonical(x);
  return static_cast<int16_t>(r > ntrup_q / 2 ? r - ntrup_q : r);
}

constexpr int32_t ntrup_powmod(int64_t x, unsigned e) {
  int64_t base = ntrup_canonical(x), acc = 1;
  while (e != 0) {
    if (e & 1) acc = acc * base % ntrup_q;
    base = base * base % ntrup_q;
    e >>= 1;
  }
  return static_cast<int32_t>(acc);
}

constexpr int32_t ntrup_invmod(int64_t x) { return ntrup_powmod(x, ntrup_q - 2); }

// 2^(16 e) mod q, for e of either sign.
constexpr int32_t ntrup_rpow(int e) {
  return e >= 0 ? ntrup_powmod(65536, static_cast<unsigned>(e))
                : ntrup_invmod(ntrup_powmod(65536, static_cast<unsigned>(-e)));
}

// The Montgomery form of x: ntrup_fqmul(y, ntrup_mont(x)) = x * y mod q.
constexpr int16_t ntrup_mont(int64_t x) {
  return ntrup_centred(static_cast<int64_t>(ntrup_canonical(x)) * 65536);
}

// A constant c such that ntrup_fqmul(y, c) = y * 2^(16 e) mod q.
constexpr int16_t ntrup_mont_rpow(int e) { return ntrup_mont(ntrup_rpow(e)); }

template <int N>
struct ntrup_table {
  int16_t v[N];
};

// Montgomery forms of a table of plain roots, or of their inverses.
template <int N>
constexpr ntrup_table<N> ntrup_mont_table(const int16_t (&plain)[N], bool inverse) {
  ntrup_table<N> t{};
  for (int i = 0; i < N; i++) {
    int32_t x = inverse ? ntrup_invmod(plain[i]) : ntrup_canonical(plain[i]);
    t.v[i] = ntrup_mont(x);
  }
  return t;
}

#endif
