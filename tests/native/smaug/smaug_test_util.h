// Helpers shared by the SMAUG-T tests: a seeded generator for fixtures and a
// schoolbook negacyclic product as the oracle for the fast one.
#ifndef ZELM_TEST_SMAUG_UTIL_H
#define ZELM_TEST_SMAUG_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>

#include "binding/registry.h"
#include "smaug/kem.h"

using P128 = smaug_params_t128;
using P192 = smaug_params_t192;
using P256 = smaug_params_t256;
using PTimer = smaug_params_timer;

// The variant lists of the typed tests (the three SMAUG-T sets, and those
// with TiMER), each test named after its variant: .../T128, .../TiMER.
using SmaugTVariants = ::testing::Types<P128, P192, P256>;
using AllVariants = ::testing::Types<P128, P192, P256, PTimer>;
struct VariantNames {
  template <class P>
  static std::string GetName(int) {
    if (std::is_same<P, PTimer>::value) return "TiMER";
    return "T" + std::to_string(128 + 64 * (P::smaug_k - 2));
  }
};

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

// Reference samplers, one vector at a time, for checking key generation's
// sampler that draws the secret and the error together.
// The first attempt of every polynomial runs four sponges at a time; the
// rare polynomial that runs out of replacement values retries alone with
// the next counters.  Returns 0, or -1 when a polynomial exhausts them.
template <class P>
inline int smaug_sample_secret_vector(smaug_polyvec<P> *s, const uint8_t seed[32]) {
  constexpr unsigned k = P::smaug_k;
  uint8_t input[4][34];
  uint8_t stream[4][smaug_secret_xof_bytes];
  for (unsigned first = 0; first < k; first += 4) {
    for (unsigned l = 0; l < 4; l++) {
      const unsigned i = first + l < k ? first + l : first;
      std::memcpy(input[l], seed, 32);
      input[l][32] = static_cast<uint8_t>(k * i);
      input[l][33] = 0;
    }
    shake256x4(stream[0], stream[1], stream[2], stream[3], sizeof stream[0], input[0],
               input[1], input[2], input[3], sizeof input[0]);
    for (unsigned l = 0; l < 4 && first + l < k; l++) {
      if (smaug_secret_from_stream<P>(&s->vec[first + l], stream[l]) == 0) continue;
      if (smaug_retry_secret<P>(&s->vec[first + l], input[l]) != 0) return -1;
    }
  }
  return 0;
}

template <class P>
inline void smaug_sample_error_vector(smaug_polyvec<P> *e, const uint8_t seed[32]) {
  constexpr unsigned k = P::smaug_k;
  uint8_t input[4][33];
  uint8_t stream[4][smaug_error_xof_bytes];
  for (unsigned first = 0; first < k; first += 4) {
    for (unsigned l = 0; l < 4; l++) {
      const unsigned i = first + l < k ? first + l : first;
      std::memcpy(input[l], seed, 32);
      input[l][32] = static_cast<uint8_t>(k * i);
    }
    shake256x4(stream[0], stream[1], stream[2], stream[3], sizeof stream[0], input[0],
               input[1], input[2], input[3], sizeof input[0]);
    for (unsigned l = 0; l < 4 && first + l < k; l++)
      smaug_error_from_stream<P>(&e->vec[first + l], stream[l]);
  }
}

// A[i][j] from SHAKE128(seed_A || i || j), one sponge per entry.
template <class P>
inline void smaug_expand_matrix(smaug_matrix<P> *a, const uint8_t seed[32]) {
  for (unsigned e = 0; e < P::smaug_k * P::smaug_k; e++) {
    uint8_t input[34];
    uint8_t stream[smaug_matrix_stream_bytes<P>];
    smaug_matrix_entry_input<P>(input, seed, e);
    shake128(stream, sizeof stream, input, sizeof input);
    smaug_matrix_entry_from_stream<P>(&a->entry[e], stream);
  }
}

// The public key unpacked as encapsulation does it (its hash dropped).
template <class P>
inline void smaug_unpack_public_key(smaug_public_key<P> *pk, const uint8_t *in) {
  uint8_t h[32];
  smaug_unpack_public_key_hashing<P>(pk, h, in, nullptr);
}

template <class P>
inline void smaug_indcpa_encrypt(uint8_t *ciphertext, const uint8_t *public_key,
                                 const uint8_t *message, const uint8_t coins[32]) {
  smaug_public_key<P> pk;
  smaug_unpack_public_key<P>(&pk, public_key);
  smaug_indcpa_encrypt_expanded<P>(ciphertext, &pk, message, coins);
}

// u = A^T r on the fastest product this CPU has.
template <class P>
inline void smaug_matrix_transpose_mul(smaug_polyvec<P> *u, const smaug_matrix<P> *a,
                                       const smaug_polyvec<P> *r) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    smaug_matrix_transpose_mul_avx2<P>(u, a, r);
    return;
  }
#endif
  smaug_matrix_transpose_mul_portable<P>(u, a, r);
}

#endif
