// Sizes of NTRU+ keys, ciphertexts and their parts, from a variant's
// parameter struct P.
#ifndef ZELM_NTRUPLUS_SIZES_H
#define ZELM_NTRUPLUS_SIZES_H

#include <cstddef>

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
