// The registry: every algorithm id with its exact sizes and entry points.
// Each row is a variant's row (common/variant.h) under its id.
#ifndef ZELM_BINDING_REGISTRY_H
#define ZELM_BINDING_REGISTRY_H

#include <cstddef>
#include <cstdint>

#include "common/variant.h"

// A row is a variant's row (sizes and entry points) under its id, so that
// row.public_key_bytes, row.keypair and the rest read as in the variant.
struct sig_scheme : sig_variant {
  const char *id;
};

struct kem_scheme : kem_variant {
  const char *id;
};

constexpr size_t sig_scheme_count = 9;
constexpr size_t kem_scheme_count = 7;

extern const sig_scheme sig_scheme_table[sig_scheme_count];
extern const kem_scheme kem_scheme_table[kem_scheme_count];

// The row whose id equals the given string exactly, or nullptr.
const sig_scheme *find_sig_scheme(const char *id);
const kem_scheme *find_kem_scheme(const char *id);

#endif
