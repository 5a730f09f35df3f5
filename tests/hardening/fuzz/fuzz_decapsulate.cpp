// Decapsulation of arbitrary ciphertexts under a fixed valid secret key, and
// of arbitrary ciphertexts under arbitrary secret keys.  Input: one mode
// byte; mode even: the ciphertext; mode odd: the ciphertext, then the secret
// key (short inputs are zero-padded).
#include "fuzz_common.h"
#include "support/test_rng.h"

namespace {
const kem_scheme *scheme;
std::unique_ptr<uint8_t[]> secret_key;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  scheme = fuzz_kem();
  secret_key.reset(new uint8_t[scheme->secret_key_bytes]);
  std::unique_ptr<uint8_t[]> pk(new uint8_t[scheme->public_key_bytes]);
  uint8_t seed[48] = {4, 5, 6};
  test_rng_seed(seed);
  fuzz_require_keypair(scheme->keypair(pk.get(), secret_key.get()), scheme->id);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const bool own_key = data[0] & 1;
  data++;
  size--;
  fuzz_block ct(data, size, scheme->ciphertext_bytes);
  const size_t rest = size > scheme->ciphertext_bytes ? size - scheme->ciphertext_bytes : 0;
  fuzz_block sk(own_key ? data + scheme->ciphertext_bytes : data, own_key ? rest : 0,
                scheme->secret_key_bytes);
  if (!own_key) std::memcpy(sk.get(), secret_key.get(), scheme->secret_key_bytes);
  fuzz_block ss(nullptr, 0, scheme->shared_secret_bytes), ss2(nullptr, 0, scheme->shared_secret_bytes);
  const int status = scheme->decapsulate(ss.get(), ct.get(), sk.get());
  const int again = scheme->decapsulate(ss2.get(), ct.get(), sk.get());
  if (status != again || std::memcmp(ss.get(), ss2.get(), ss.n) != 0) std::abort();
  if (status == -1 || status == -2) std::abort();  // decapsulation draws and allocates nothing
  return 0;
}
