// zelm-rng-check: checks the deterministic random source the known-answer
// records come from, before a build replays them (cross builds use the small
// AES of the test support): AES-256 against the example vector of FIPS-197
// (appendix C.3) and the CTR_DRBG self-check value of the record format.
// Prints "ok" and exits 0, or names what differs and exits 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "../../tests/native/support/aes256.h"
#include "../../tests/native/support/test_rng.h"

namespace {

std::string hex(const uint8_t *p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

}  // namespace

int main() {
  int failed = 0;

  uint8_t key[32], block[16], out[16];
  for (int i = 0; i < 32; i++) key[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 16; i++) block[i] = static_cast<uint8_t>(0x11 * i);
  aes256_key k;
  aes256_expand(&k, key);
  aes256_encrypt(&k, block, out);
  const std::string aes = hex(out, 16);
  if (aes != "8EA2B7CA516745BFEAFC49904B496089") {
    std::printf("zelm-rng-check: AES-256 gives %s for the FIPS-197 example\n", aes.c_str());
    failed = 1;
  }

  uint8_t entropy[48], bytes[48];
  for (int i = 0; i < 48; i++) entropy[i] = static_cast<uint8_t>(i);
  ctr_drbg d;
  ctr_drbg_init(&d, entropy);
  ctr_drbg_randombytes(&d, bytes, 48);
  const std::string drbg = hex(bytes, 48);
  if (drbg !=
      "061550234D158C5EC95595FE04EF7A25767F2E24CC2BC479D09D86DC9ABCFDE7"
      "056A8C266F9EF97ED08541DBD2E1FFA1") {
    std::printf("zelm-rng-check: CTR_DRBG self-check gives %s\n", drbg.c_str());
    failed = 1;
  }

  if (failed == 0) std::printf("ok\n");
  return failed;
}
