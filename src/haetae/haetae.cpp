// Entry points of the three HAETAE modes.
#include "binding/entry_points.h"
#include "common/randombytes.h"
#include "haetae/sign.h"

namespace {

// Draws a fresh 32-byte seed and derives the key pair from it, so the keys depend only on that
// seed and the mode P.
template <class P>
int keypair(uint8_t *public_key, uint8_t *secret_key) {
  uint8_t seed[32];
  // If the random source fails, this returns -1 without calling key derivation.
  if (random_bytes(seed, sizeof seed) != 0) return -1;
  return haetae_keypair_from_seed<P>(public_key, secret_key, seed);
}

// Reports zero length until signing succeeds, so a caller that ignores the return value still sees
// an empty signature on every failure path.
template <class P>
int sign(uint8_t *signature, size_t *signature_length, const uint8_t *message,
         size_t message_length, const uint8_t *context, size_t context_length,
         const uint8_t *secret_key) {
  *signature_length = 0;
  // Accepts contexts of 0 to 255 bytes: a length of 255 passes, while 256 returns -1 before any
  // randomness is drawn.
  if (context_length >= 256) return -1;
  uint8_t rnd[32];
  // Fresh randomness on each call, so signing the same message twice yields different signatures.
  if (random_bytes(rnd, sizeof rnd) != 0) return -1;
  // Any nonzero status from the signer becomes -1, and the length stays 0.
  if (haetae_sign_with_randomness<P>(signature, message, message_length, context,
                                     context_length, rnd, secret_key) != 0)
    return -1;
  *signature_length = P::SIGNATURE_BYTES;
  return 0;
}

template <class P>
int verify(const uint8_t *signature, size_t signature_length, const uint8_t *message,
           size_t message_length, const uint8_t *context, size_t context_length,
           const uint8_t *public_key) {
  // Passes everything through, with the signature's length checked by the callee, and returns its
  // status unchanged.
  return haetae_verify_signature<P>(signature, signature_length, message, message_length,
                                    context, context_length, public_key);
}

}  // namespace

// Expands into three extern "C" functions, prefix_keypair, prefix_sign and prefix_verify, each
// forwarding to the helper above instantiated with haetae::mode.
#define HAETAE_ENTRY_POINTS(prefix, mode)                                              \
  extern "C" int prefix##_keypair(uint8_t *public_key, uint8_t *secret_key) {          \
    return keypair<haetae::mode>(public_key, secret_key);                              \
  }                                                                                    \
  extern "C" int prefix##_sign(uint8_t *signature, size_t *signature_length,           \
                               const uint8_t *message, size_t message_length,          \
                               const uint8_t *context, size_t context_length,          \
                               const uint8_t *secret_key) {                            \
    return sign<haetae::mode>(signature, signature_length, message, message_length,   \
                              context, context_length, secret_key);                    \
  }                                                                                    \
  extern "C" int prefix##_verify(const uint8_t *signature, size_t signature_length,    \
                                 const uint8_t *message, size_t message_length,        \
                                 const uint8_t *context, size_t context_length,        \
                                 const uint8_t *public_key) {                          \
    return verify<haetae::mode>(signature, signature_length, message, message_length, \
                                context, context_length, public_key);                  \
  }

// Nine exported functions in all, e.g. haetae3_verify runs verify<haetae::mode3>.
HAETAE_ENTRY_POINTS(haetae2, mode2)
HAETAE_ENTRY_POINTS(haetae3, mode3)
HAETAE_ENTRY_POINTS(haetae5, mode5)
