// Entry points of "NTRU+1152".
#include "binding/entry_points.h"
#include "ntruplus/kem.h"
#include "ntruplus/params1152.h"

extern "C" int ntrup1152_keypair(uint8_t *public_key, uint8_t *secret_key) {
  return ntrup_crypto_kem_keypair<ntrup_params_1152>(public_key, secret_key);
}

extern "C" int ntrup1152_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret,
                                    const uint8_t *public_key) {
  return ntrup_crypto_kem_enc<ntrup_params_1152>(ciphertext, shared_secret, public_key);
}

extern "C" int ntrup1152_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,
                                    const uint8_t *secret_key) {
  return ntrup_crypto_kem_dec<ntrup_params_1152>(shared_secret, ciphertext, secret_key);
}
