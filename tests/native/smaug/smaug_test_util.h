// Helpers shared by the SMAUG-T tests: a seeded generator for fixtures and a
// schoolbook negacyclic product as the oracle for the fast one.
#ifndef ZELM_TEST_SMAUG_UTIL_H
#define ZELM_TEST_SMAUG_UTIL_H

#include <cstdint>
#include <random>

#include "binding/registry.h"
#include "smaug/kem.h"

using P128 = smaug_t128_params;
using P192 = smaug_t192_params;
using P256 = smaug_t256_params;
using PTimer = timer_params;

// a*b in Z_(2^16)[x]/(x^256 + 1), coefficient by coefficient.
inline smaug_poly schoolbook_product(const smaug_poly &a, const smaug_poly &b) {
  uint32_t acc[smaug_n] = {0};
  for (unsigned i = 0; i < smaug_n; i++)
    for (unsigned j = 0; j < smaug_n; j++) {
      uint32_t term = static_cast<uint32_t>(a.coeffs[i]) * b.coeffs[j];
      if (i + j < smaug_n) acc[i + j] += term;
      else acc[i + j - smaug_n] -= term;
    }
  smaug_poly r;
  for (unsigned i = 0; i < smaug_n; i++) r.coeffs[i] = static_cast<uint16_t>(acc[i]);
  return r;
}

inline smaug_poly random_poly(std::mt19937 &rng) {
  smaug_poly a;
  for (auto &c : a.coeffs) c = static_cast<uint16_t>(rng());
  return a;
}

// Coefficients uniform in {-1, 0, +1} (as 16-bit words).
inline smaug_poly random_ternary(std::mt19937 &rng) {
  smaug_poly a;
  for (auto &c : a.coeffs) c = static_cast<uint16_t>(static_cast<int>(rng() % 3) - 1);
  return a;
}

inline void fill_random(uint8_t *p, size_t n, std::mt19937 &rng) {
  for (size_t i = 0; i < n; i++) p[i] = static_cast<uint8_t>(rng());
}

#endif
