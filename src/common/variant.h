// What every variant offers the binding: its three entry points with the one
// argument order all schemes share, and a row of its sizes and entry points.
//
// A scheme lists its variants once, as an X-macro of (prefix, parameter
// struct) pairs next to its parameter structs.  Its variants.h expands the
// list with ZELM_SIG_VARIANT or ZELM_KEM_VARIANT, giving each prefix a struct
// of sizes derived from the parameter set, and its entry_points.cpp expands
// it with ZELM_SIG_ENTRY_POINTS or ZELM_KEM_ENTRY_POINTS over the scheme's
// operations instantiated for each parameter set.  A new parameter set is
// thus one struct and one line of the list, plus its row in the binding's
// registry; nothing in a scheme refers back to the binding.
//
// Entry points return 0 on success and a non-zero status otherwise; the caller
// owns every buffer, outputs are exactly the row's sizes, and no pointer is
// null (an empty input points at a valid, never-written buffer).
#ifndef ZELM_COMMON_VARIANT_H
#define ZELM_COMMON_VARIANT_H

#include <cstddef>
#include <cstdint>

typedef int (*sig_keypair_fn)(uint8_t *public_key, uint8_t *secret_key);
typedef int (*sig_sign_fn)(uint8_t *signature, size_t *signature_length,
                           const uint8_t *message, size_t message_length,
                           const uint8_t *context, size_t context_length,
                           const uint8_t *secret_key);
typedef int (*sig_verify_fn)(const uint8_t *signature, size_t signature_length,
                             const uint8_t *message, size_t message_length,
                             const uint8_t *context, size_t context_length,
                             const uint8_t *public_key);
typedef int (*kem_keypair_fn)(uint8_t *public_key, uint8_t *secret_key);
typedef int (*kem_encapsulate_fn)(uint8_t *ciphertext, uint8_t *shared_secret,
                                  const uint8_t *public_key);
typedef int (*kem_decapsulate_fn)(uint8_t *shared_secret,
                                  const uint8_t *ciphertext,
                                  const uint8_t *secret_key);

// One signature variant: sizes from its parameter set and its entry points.
struct sig_variant {
  size_t public_key_bytes;
  size_t secret_key_bytes;
  size_t signature_bytes;
  sig_keypair_fn keypair;
  sig_sign_fn sign;
  sig_verify_fn verify;
};

// One KEM variant.
struct kem_variant {
  size_t public_key_bytes;
  size_t secret_key_bytes;
  size_t ciphertext_bytes;
  size_t shared_secret_bytes;
  kem_keypair_fn keypair;
  kem_encapsulate_fn encapsulate;
  kem_decapsulate_fn decapsulate;
};

// Declares prefix_keypair, prefix_sign and prefix_verify and the row
// prefix_variant; S supplies public_key_bytes, secret_key_bytes and
// signature_bytes.
#define ZELM_SIG_VARIANT(prefix, S)                                                         \
  extern "C" int prefix##_keypair(uint8_t *public_key, uint8_t *secret_key);                \
  extern "C" int prefix##_sign(uint8_t *signature, size_t *signature_length,                \
                               const uint8_t *message, size_t message_length,               \
                               const uint8_t *context, size_t context_length,               \
                               const uint8_t *secret_key);                                  \
  extern "C" int prefix##_verify(const uint8_t *signature, size_t signature_length,         \
                                 const uint8_t *message, size_t message_length,             \
                                 const uint8_t *context, size_t context_length,             \
                                 const uint8_t *public_key);                                \
  inline constexpr sig_variant prefix##_variant = {                                         \
      S::public_key_bytes, S::secret_key_bytes, S::signature_bytes,                         \
      prefix##_keypair,    prefix##_sign,       prefix##_verify};

// Declares prefix_keypair, prefix_encapsulate and prefix_decapsulate and the
// row prefix_variant; S supplies public_key_bytes, secret_key_bytes,
// ciphertext_bytes and shared_secret_bytes.
#define ZELM_KEM_VARIANT(prefix, S)                                                         \
  extern "C" int prefix##_keypair(uint8_t *public_key, uint8_t *secret_key);                \
  extern "C" int prefix##_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret,          \
                                      const uint8_t *public_key);                           \
  extern "C" int prefix##_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,    \
                                      const uint8_t *secret_key);                           \
  inline constexpr kem_variant prefix##_variant = {                                         \
      S::public_key_bytes, S::secret_key_bytes,  S::ciphertext_bytes,                       \
      S::shared_secret_bytes, prefix##_keypair, prefix##_encapsulate,                       \
      prefix##_decapsulate};

// Defines the entry points declared by ZELM_SIG_VARIANT(prefix, ...) as calls
// of the scheme's operations (function templates instantiated for the
// variant's parameter set).
#define ZELM_SIG_ENTRY_POINTS(prefix, keypair_op, sign_op, verify_op)                       \
  extern "C" int prefix##_keypair(uint8_t *public_key, uint8_t *secret_key) {               \
    return keypair_op(public_key, secret_key);                                              \
  }                                                                                         \
  extern "C" int prefix##_sign(uint8_t *signature, size_t *signature_length,                \
                               const uint8_t *message, size_t message_length,               \
                               const uint8_t *context, size_t context_length,               \
                               const uint8_t *secret_key) {                                 \
    return sign_op(signature, signature_length, message, message_length, context,           \
                   context_length, secret_key);                                             \
  }                                                                                         \
  extern "C" int prefix##_verify(const uint8_t *signature, size_t signature_length,         \
                                 const uint8_t *message, size_t message_length,             \
                                 const uint8_t *context, size_t context_length,             \
                                 const uint8_t *public_key) {                               \
    return verify_op(signature, signature_length, message, message_length, context,         \
                     context_length, public_key);                                           \
  }

// The KEM counterpart of ZELM_SIG_ENTRY_POINTS.
#define ZELM_KEM_ENTRY_POINTS(prefix, keypair_op, encapsulate_op, decapsulate_op)           \
  extern "C" int prefix##_keypair(uint8_t *public_key, uint8_t *secret_key) {               \
    return keypair_op(public_key, secret_key);                                              \
  }                                                                                         \
  extern "C" int prefix##_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret,          \
                                      const uint8_t *public_key) {                          \
    return encapsulate_op(ciphertext, shared_secret, public_key);                           \
  }                                                                                         \
  extern "C" int prefix##_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,    \
                                      const uint8_t *secret_key) {                          \
    return decapsulate_op(shared_secret, ciphertext, secret_key);                           \
  }

#endif
