// Entry points of "NTRU+768".
#include "binding/entry_points.h"
#include "ntruplus/kem.h"
#include "ntruplus/params768.h"

extern "C" int ntrup768_keypair(uint8_t *public_key, uint8_t *secret_key) {
  return ntrup_crypto_kem_keypair<ntrup_params_768>(public_key, secret_key);
}

extern "C" int ntrup768_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret,
                                    const uint8_t *public_key) {
  return ntrup_crypto_kem_enc<ntrup_params_768>(ciphertext, shared_secret, public_key);
}

extern "C" int ntrup768_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,
                                    const uint8_t *secret_key) {
  return ntrup_crypto_kem_dec<ntrup_params_768>(shared_secret, ciphertext, secret_key);
}
