// Encapsulation with arbitrary public keys (short inputs zero-padded).  With
// a never-failing random source every status other than 0 must be a
// rejection of the key, never -1 or -2.
#include "fuzz_common.h"
#include "support/test_rng.h"

namespace {
const kem_scheme *scheme;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  scheme = fuzz_kem();
  std::unique_ptr<uint8_t[]> pk(new uint8_t[scheme->public_key_bytes]),
      sk(new uint8_t[scheme->secret_key_bytes]);
  uint8_t seed[48] = {7, 8, 9};
  test_rng_seed(seed);
  fuzz_require_keypair(scheme->keypair(pk.get(), sk.get()), scheme->id);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_block pk(data, size, scheme->public_key_bytes);
  fuzz_block ct(nullptr, 0, scheme->ciphertext_bytes), ss(nullptr, 0, scheme->shared_secret_bytes);
  uint8_t seed[48] = {0};
  test_rng_seed(seed);
  const int status = scheme->encapsulate(ct.get(), ss.get(), pk.get());
  if (status == -1 || status == -2) std::abort();
  return 0;
}
