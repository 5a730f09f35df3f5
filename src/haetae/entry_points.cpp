// Entry points of every HAETAE mode, one set per line of HAETAE_VARIANTS:
// the random source at the edges of the deterministic key generation and
// signing of sign.h.
#include "common/randombytes.h"
#include "common/secret.h"
#include "common/status.h"
#include "haetae/sign.h"
#include "haetae/variants.h"

namespace {

template <class P>
int haetae_keypair(uint8_t *public_key, uint8_t *secret_key) {
  uint8_t seed[32];
  zelm_wipe_scope wipe(seed);
  if (random_bytes(seed, sizeof seed) != ZELM_OK) return ZELM_FAILED;
  return haetae_keypair_from_seed<P>(public_key, secret_key, seed);
}

template <class P>
int haetae_sign(uint8_t *signature, size_t *signature_length, const uint8_t *message,
                size_t message_length, const uint8_t *context, size_t context_length,
                const uint8_t *secret_key) {
  *signature_length = 0;
  if (context_length >= 256) return ZELM_FAILED;
  uint8_t rnd[32];
  zelm_wipe_scope wipe(rnd);
  if (random_bytes(rnd, sizeof rnd) != ZELM_OK) return ZELM_FAILED;
  if (haetae_sign_with_randomness<P>(signature, message, message_length, context,
                                     context_length, rnd, secret_key) != 0)
    return ZELM_FAILED;
  *signature_length = P::SIGNATURE_BYTES;
  return ZELM_OK;
}

}  // namespace

#define HAETAE_ENTRY_POINTS(prefix, P) \
  ZELM_SIG_ENTRY_POINTS(prefix, haetae_keypair<P>, haetae_sign<P>, haetae_verify<P>)

HAETAE_VARIANTS(HAETAE_ENTRY_POINTS)
