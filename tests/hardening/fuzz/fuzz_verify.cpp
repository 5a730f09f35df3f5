// Verification with arbitrary signature, message and context bytes against a
// fixed valid public key.  Input: one byte of context length, the context,
// then signature_bytes of signature, then the message.  A short input gives
// a short signature, which exercises the length check.
#include "fuzz_common.h"
#include "support/test_rng.h"

namespace {
const sig_scheme *scheme;
std::unique_ptr<uint8_t[]> public_key;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  scheme = fuzz_sig();
  public_key.reset(new uint8_t[scheme->public_key_bytes]);
  std::unique_ptr<uint8_t[]> sk(new uint8_t[scheme->secret_key_bytes]);
  uint8_t seed[48] = {1, 2, 3};
  test_rng_seed(seed);
  fuzz_require_keypair(scheme->keypair(public_key.get(), sk.get()), scheme->id);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  size_t ctxlen = data[0];
  data++;
  size--;
  if (ctxlen > size) ctxlen = size;
  fuzz_block ctx(data, ctxlen, ctxlen);
  data += ctxlen;
  size -= ctxlen;
  const size_t siglen = size < scheme->signature_bytes ? size : scheme->signature_bytes;
  fuzz_block sig(data, siglen, siglen);
  fuzz_block msg(data + siglen, size - siglen, size - siglen);
  const int status = scheme->verify(sig.get(), siglen, msg.get(), msg.n, ctx.get(), ctx.n,
                                    public_key.get());
  // Deterministic: the same input gives the same answer.
  const int again = scheme->verify(sig.get(), siglen, msg.get(), msg.n, ctx.get(), ctx.n,
                                   public_key.get());
  if (status != again) std::abort();
  if (status == -2) std::abort();  // no allocation fails here
  return 0;
}
