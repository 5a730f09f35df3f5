// Byte layout of AIMer keys and signatures, and the sizes that follow from a
// variant's parameter struct P.
#ifndef ZELM_AIMER_LAYOUT_H
#define ZELM_AIMER_LAYOUT_H

#include <cstddef>

// Byte layout of a signature: salt, h1, h2, then tau proofs.
template <class P>
struct aimer_layout {
  static constexpr size_t B = P::B;
  static constexpr size_t path = 0;
  static constexpr size_t hidden_commitment = P::log2_N * B;
  static constexpr size_t delta_pt = hidden_commitment + 2 * B;
  static constexpr size_t delta_t = delta_pt + B;
  static constexpr size_t delta_c = delta_t + P::ell * B;
  static constexpr size_t hidden_alpha = delta_c + B;
  static constexpr size_t proof_bytes = hidden_alpha + (P::ell + 1) * B;
  static constexpr size_t corrections = delta_pt;  // the correction block
  static constexpr size_t correction_bytes = (P::ell + 2) * B;
  static constexpr size_t proofs = 5 * B;
  static constexpr size_t total = proofs + P::tau * proof_bytes;
};

// Public key: iv and ciphertext; secret key: the public key and the plaintext.
template <class P>
struct aimer_sizes {
  static constexpr size_t public_key_bytes = 2 * P::B;
  static constexpr size_t secret_key_bytes = 3 * P::B;
  static constexpr size_t signature_bytes = aimer_layout<P>::total;
};

#endif
