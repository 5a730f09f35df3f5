// Entry points of "SMAUG-T256".
#include "binding/entry_points.h"
#include "smaug/kem.h"

extern "C" {

int smaugt256_keypair(uint8_t *public_key, uint8_t *secret_key) {
  return smaug_keypair<smaug_t256_params>(public_key, secret_key);
}

int smaugt256_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key) {
  return smaug_encapsulate<smaug_t256_params>(ciphertext, shared_secret, public_key);
}

int smaugt256_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,
                          const uint8_t *secret_key) {
  return smaug_decapsulate<smaug_t256_params>(shared_secret, ciphertext, secret_key);
}

}  // extern "C"
