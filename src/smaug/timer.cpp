// Entry points of "TiMER".
#include "binding/entry_points.h"
#include "smaug/kem.h"

extern "C" {

int timer_keypair(uint8_t *public_key, uint8_t *secret_key) {
  return smaug_keypair<timer_params>(public_key, secret_key);
}

int timer_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key) {
  return smaug_encapsulate<timer_params>(ciphertext, shared_secret, public_key);
}

int timer_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,
                      const uint8_t *secret_key) {
  return smaug_decapsulate<timer_params>(shared_secret, ciphertext, secret_key);
}

}  // extern "C"
