// Entry points of "SMAUG-T192".
#include "binding/entry_points.h"
#include "smaug/kem.h"

extern "C" {

int smaugt192_keypair(uint8_t *public_key, uint8_t *secret_key) {
  return smaug_keypair<smaug_t192_params>(public_key, secret_key);
}

int smaugt192_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key) {
  return smaug_encapsulate<smaug_t192_params>(ciphertext, shared_secret, public_key);
}

int smaugt192_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,
                          const uint8_t *secret_key) {
  return smaug_decapsulate<smaug_t192_params>(shared_secret, ciphertext, secret_key);
}

}  // extern "C"
