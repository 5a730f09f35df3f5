// Entry points of "aimer-128f".
#include "aimer/params_128f.h"
#include "aimer/sign.h"
#include "binding/entry_points.h"

extern "C" {

int aimer128f_keypair(uint8_t *public_key, uint8_t *secret_key) {
  return aimer_keypair<aimer_params_128f>(public_key, secret_key);
}

int aimer128f_sign(uint8_t *signature, size_t *signature_length, const uint8_t *message,
                   size_t message_length, const uint8_t *context, size_t context_length,
                   const uint8_t *secret_key) {
  return aimer_sign<aimer_params_128f>(signature, signature_length, message, message_length,
                                     context, context_length, secret_key);
}

int aimer128f_verify(const uint8_t *signature, size_t signature_length, const uint8_t *message,
                     size_t message_length, const uint8_t *context, size_t context_length,
                     const uint8_t *public_key) {
  return aimer_verify<aimer_params_128f>(signature, signature_length, message, message_length,
                                       context, context_length, public_key);
}

}  // extern "C"
