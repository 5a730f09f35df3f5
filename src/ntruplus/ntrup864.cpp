// Entry points of "NTRU+864".
#include "binding/entry_points.h"
#include "ntruplus/kem.h"
#include "ntruplus/params864.h"

extern "C" int ntrup864_keypair(uint8_t *public_key, uint8_t *secret_key) {
  return ntrup_crypto_kem_keypair<ntrup_params_864>(public_key, secret_key);
}

extern "C" int ntrup864_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret,
                                    const uint8_t *public_key) {
  return ntrup_crypto_kem_enc<ntrup_params_864>(ciphertext, shared_secret, public_key);
}

extern "C" int ntrup864_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,
                                    const uint8_t *secret_key) {
  return ntrup_crypto_kem_dec<ntrup_params_864>(shared_secret, ciphertext, secret_key);
}
