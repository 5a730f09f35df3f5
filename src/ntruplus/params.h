// Parameter sets of the three NTRU+ variants.  Scheme code is written once
// as templates over one of these structs; every value is a compile-time
// constant of its variant.
#ifndef ZELM_NTRUPLUS_PARAMS_H
#define ZELM_NTRUPLUS_PARAMS_H

#include <cstddef>

#include "ntruplus/zetas.h"

// "NTRU+768".
struct ntrup_params_768 {
  static constexpr int n = 768;
  // Degree of the blocks the transform ends with.
  static constexpr int k = 4;
  static constexpr int radix3_levels = 1;
  static constexpr int radix2_levels = 5;
  // Whether every radix-2 butterfly reduces its outputs; otherwise one
  // reduction pass follows the last level.
  static constexpr bool radix2_reduce = false;
  static constexpr int zetas_size = 192;
  static constexpr const int16_t (&zetas)[192] = ntrup_zetas_b;
};

// "NTRU+864".
struct ntrup_params_864 {
  static constexpr int n = 864;
  // Degree of the blocks the transform ends with.
  static constexpr int k = 3;
  static constexpr int radix3_levels = 2;
  static constexpr int radix2_levels = 4;
  // Whether every radix-2 butterfly reduces its outputs; otherwise one
  // reduction pass follows the last level.
  static constexpr bool radix2_reduce = true;
  static constexpr int zetas_size = 288;
  static constexpr const int16_t (&zetas)[288] = ntrup_zetas_a;
};

// "NTRU+1152".
struct ntrup_params_1152 {
  static constexpr int n = 1152;
  // Degree of the blocks the transform ends with.
  static constexpr int k = 4;
  static constexpr int radix3_levels = 2;
  static constexpr int radix2_levels = 4;
  // Whether every radix-2 butterfly reduces its outputs; otherwise one
  // reduction pass follows the last level.
  static constexpr bool radix2_reduce = true;
  static constexpr int zetas_size = 288;
  static constexpr const int16_t (&zetas)[288] = ntrup_zetas_a;
};

// Every variant, as X(prefix of its entry points, parameter struct): the
// registry's rows and the entry points are generated from this list.
#define NTRUP_VARIANTS(X)         \
  X(ntrup768, ntrup_params_768)   \
  X(ntrup864, ntrup_params_864)   \
  X(ntrup1152, ntrup_params_1152)

// Sizes of NTRU+ keys, ciphertexts and their parts.
template <class P>
struct ntrup_sizes {
  static constexpr size_t msg = P::n / 8;
  static constexpr size_t pad = P::n / 4;          // sampler input, sotp pad
  static constexpr size_t poly = 3 * P::n / 2;     // one packed polynomial
  static constexpr size_t public_key_bytes = poly;
  static constexpr size_t secret_key_bytes = 2 * poly + 32;  // f, h^-1, digest of the public key
  static constexpr size_t ciphertext_bytes = poly;
  static constexpr size_t shared_secret_bytes = 32;
};

#endif
