// The registry: every algorithm id with its exact sizes and entry points.
// Each row is a variant's row (common/variant.h) under its id.
#ifndef ZELM_BINDING_REGISTRY_H
#define ZELM_BINDING_REGISTRY_H

#include <cstddef>
#include <cstdint>

#include "common/variant.h"

struct sig_scheme {
  const char *id;
  size_t public_key_bytes;
  size_t secret_key_bytes;
  size_t signature_bytes;
  sig_keypair_fn keypair;
  sig_sign_fn sign;
  sig_verify_fn verify;
};

struct kem_scheme {
  const char *id;
  size_t public_key_bytes;
  size_t secret_key_bytes;
  size_t ciphertext_bytes;
  size_t shared_secret_bytes;
  kem_keypair_fn keypair;
  kem_encapsulate_fn encapsulate;
  kem_decapsulate_fn decapsulate;
};

constexpr size_t sig_scheme_count = 9;
constexpr size_t kem_scheme_count = 7;

extern const sig_scheme sig_scheme_table[sig_scheme_count];
extern const kem_scheme kem_scheme_table[kem_scheme_count];

// The row whose id equals the given string exactly, or nullptr.
const sig_scheme *find_sig_scheme(const char *id);
const kem_scheme *find_kem_scheme(const char *id);

#endif
