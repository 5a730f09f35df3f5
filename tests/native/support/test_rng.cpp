#include "test_rng.h"

#include <cstdlib>
#include <cstring>

#if defined(ZELM_TEST_AES_BUILTIN)
#include "aes256.h"
#else
#include <openssl/evp.h>
#endif

#include "../../../src/common/ct.h"
#include "../../../src/common/randombytes.h"

namespace {

// Counter-mode blocks under one key: for each of nblocks blocks, V is
// incremented and AES-256(key, V) written to out.
#if defined(ZELM_TEST_AES_BUILTIN)
// Builds without OpenSSL (cross builds replayed under emulation) use the
// small AES of aes256.cpp.
void counter_blocks(const uint8_t key[32], uint8_t v[16], uint8_t *out, size_t nblocks) {
  aes256_key k;
  aes256_expand(&k, key);
  for (size_t b = 0; b < nblocks; b++) {
    for (int i = 15; i >= 0; i--)
      if (++v[i] != 0) break;
    aes256_encrypt(&k, v, out + 16 * b);
  }
}
#else
// One OpenSSL cipher context per thread, set up once and then only re-keyed
// (the cipher fetch and set-up of a full initialisation cost several
// thousand cycles), with every call's counter blocks encrypted in one
// update, keeps the generator cheap enough not to distort benchmarks of the
// operations that draw from it.
struct cipher_context {
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  bool ready = false;
  ~cipher_context() { EVP_CIPHER_CTX_free(ctx); }  // released when the thread ends
};

void counter_blocks(const uint8_t key[32], uint8_t v[16], uint8_t *out, size_t nblocks) {
  thread_local cipher_context context;
  EVP_CIPHER_CTX *ctx = context.ctx;
  if (ctx == nullptr) std::abort();
  if (!context.ready) {
    if (EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)
      std::abort();
    context.ready = true;
  }
  if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, nullptr) != 1) std::abort();
  // The counter values V + 1 .. V + nblocks, then their encryptions in place.
  for (size_t b = 0; b < nblocks; b++) {
    for (int i = 15; i >= 0; i--)
      if (++v[i] != 0) break;
    std::memcpy(out + 16 * b, v, 16);
  }
  int len = 0;
  const int total = static_cast<int>(16 * nblocks);
  if (EVP_EncryptUpdate(ctx, out, &len, out, total) != 1 || len != total) std::abort();
}
#endif

void update(ctr_drbg *d, const uint8_t *provided) {
  uint8_t temp[48];
  counter_blocks(d->key, d->v, temp, 3);
  if (provided)
    for (int i = 0; i < 48; i++) temp[i] ^= provided[i];
  std::memcpy(d->key, temp, 32);
  std::memcpy(d->v, temp + 32, 16);
}

struct thread_rng {
  ctr_drbg drbg;
  unsigned long calls = 0;
  unsigned long fail_at = 0;
  bool seeded = false;
  bool stuck = false;
  uint8_t pattern[32];
};

thread_local thread_rng rng;

}  // namespace

void ctr_drbg_init(ctr_drbg *d, const uint8_t entropy[48]) {
  std::memset(d->key, 0, 32);
  std::memset(d->v, 0, 16);
  update(d, entropy);
}

void ctr_drbg_randombytes(ctr_drbg *d, uint8_t *out, size_t n) {
  uint8_t blocks[256];
  while (n > 0) {
    size_t take = n < sizeof blocks ? n : sizeof blocks;
    counter_blocks(d->key, d->v, blocks, (take + 15) / 16);
    std::memcpy(out, blocks, take);
    out += take;
    n -= take;
  }
  update(d, nullptr);
}

void test_rng_seed(const uint8_t seed[48]) {
  ctr_drbg_init(&rng.drbg, seed);
  rng.calls = 0;
  rng.seeded = true;
  rng.stuck = false;
}

void test_rng_stuck(const uint8_t *pattern) {
  rng.stuck = pattern != nullptr;
  if (rng.stuck) std::memcpy(rng.pattern, pattern, sizeof rng.pattern);
}

void test_rng_fail_at(unsigned long k) {
  rng.fail_at = k == 0 ? 0 : rng.calls + k;
}

unsigned long test_rng_calls() { return rng.calls; }

int random_bytes(uint8_t *buf, size_t len) {
  if (!rng.seeded) {
    uint8_t zero[48] = {0};
    test_rng_seed(zero);
  }
  rng.calls++;
  if (rng.fail_at != 0 && rng.calls >= rng.fail_at) return -1;
  if (rng.stuck) {
    for (size_t i = 0; i < len; i++) buf[i] = rng.pattern[i % sizeof rng.pattern];
  } else {
    ctr_drbg_randombytes(&rng.drbg, buf, len);
  }
  // Every random byte is secret until the scheme reveals something derived
  // from it (constant-time check builds only; a no-op otherwise).
  zelm_ct_poison(buf, len);
  return 0;
}
