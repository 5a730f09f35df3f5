// Parameter sets of the six AIMer variants.  Scheme code is written once as
// templates over one of these structs; every value is a compile-time
// constant of its variant.
#ifndef ZELM_AIMER_PARAMS_H
#define ZELM_AIMER_PARAMS_H

#include <cstddef>
#include <cstdint>

// "aimer-128f": GF(2^128), 2 input S-boxes, 16 parties,
// 33 repetitions, SHAKE128.
struct aimer_params_128f {
  static constexpr unsigned W = 2;  // 64-bit words per element
  static constexpr unsigned B = 16;  // bytes per element, seed and salt
  static constexpr unsigned ell = 2;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {3, 7, 11};
  static constexpr unsigned N = 16;  // simulated parties
  static constexpr unsigned log2_N = 4;
  static constexpr unsigned tau = 33;  // parallel repetitions
  static constexpr bool xof_shake128 = true;
  static constexpr uint8_t digest_prefix = 0x00;
};

// "aimer-128s": GF(2^128), 2 input S-boxes, 256 parties,
// 17 repetitions, SHAKE128.
struct aimer_params_128s {
  static constexpr unsigned W = 2;  // 64-bit words per element
  static constexpr unsigned B = 16;  // bytes per element, seed and salt
  static constexpr unsigned ell = 2;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {3, 7, 11};
  static constexpr unsigned N = 256;  // simulated parties
  static constexpr unsigned log2_N = 8;
  static constexpr unsigned tau = 17;  // parallel repetitions
  static constexpr bool xof_shake128 = true;
  static constexpr uint8_t digest_prefix = 0x10;
};

// "aimer-192f": GF(2^192), 2 input S-boxes, 16 parties,
// 49 repetitions, SHAKE256.
struct aimer_params_192f {
  static constexpr unsigned W = 3;  // 64-bit words per element
  static constexpr unsigned B = 24;  // bytes per element, seed and salt
  static constexpr unsigned ell = 2;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {11, 23, 47};
  static constexpr unsigned N = 16;  // simulated parties
  static constexpr unsigned log2_N = 4;
  static constexpr unsigned tau = 49;  // parallel repetitions
  static constexpr bool xof_shake128 = false;
  static constexpr uint8_t digest_prefix = 0x20;
};

// "aimer-192s": GF(2^192), 2 input S-boxes, 256 parties,
// 25 repetitions, SHAKE256.
struct aimer_params_192s {
  static constexpr unsigned W = 3;  // 64-bit words per element
  static constexpr unsigned B = 24;  // bytes per element, seed and salt
  static constexpr unsigned ell = 2;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {11, 23, 47};
  static constexpr unsigned N = 256;  // simulated parties
  static constexpr unsigned log2_N = 8;
  static constexpr unsigned tau = 25;  // parallel repetitions
  static constexpr bool xof_shake128 = false;
  static constexpr uint8_t digest_prefix = 0x30;
};

// "aimer-256f": GF(2^256), 3 input S-boxes, 16 parties,
// 65 repetitions, SHAKE256.
struct aimer_params_256f {
  static constexpr unsigned W = 4;  // 64-bit words per element
  static constexpr unsigned B = 32;  // bytes per element, seed and salt
  static constexpr unsigned ell = 3;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {3, 7, 11, 19};
  static constexpr unsigned N = 16;  // simulated parties
  static constexpr unsigned log2_N = 4;
  static constexpr unsigned tau = 65;  // parallel repetitions
  static constexpr bool xof_shake128 = false;
  static constexpr uint8_t digest_prefix = 0x40;
};

// "aimer-256s": GF(2^256), 3 input S-boxes, 256 parties,
// 33 repetitions, SHAKE256.
struct aimer_params_256s {
  static constexpr unsigned W = 4;  // 64-bit words per element
  static constexpr unsigned B = 32;  // bytes per element, seed and salt
  static constexpr unsigned ell = 3;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {3, 7, 11, 19};
  static constexpr unsigned N = 256;  // simulated parties
  static constexpr unsigned log2_N = 8;
  static constexpr unsigned tau = 33;  // parallel repetitions
  static constexpr bool xof_shake128 = false;
  static constexpr uint8_t digest_prefix = 0x50;
};

// Every variant, as X(prefix of its entry points, parameter struct): the
// registry's rows and the entry points are generated from this list.
#define AIMER_VARIANTS(X)       \
  X(aimer128f, aimer_params_128f) \
  X(aimer128s, aimer_params_128s) \
  X(aimer192f, aimer_params_192f) \
  X(aimer192s, aimer_params_192s) \
  X(aimer256f, aimer_params_256f) \
  X(aimer256s, aimer_params_256s)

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
