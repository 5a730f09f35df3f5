#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>

#include "support/aes256.h"

// The small AES that cross builds use for the test random source: the
// FIPS-197 example (appendix C.3), then agreement with OpenSSL's AES-256 on
// random keys and blocks, so a fault in any round or key word shows up.
TEST(TestAes256, Fips197Example) {
  uint8_t key[32], in[16], out[16];
  for (int i = 0; i < 32; i++) key[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 16; i++) in[i] = static_cast<uint8_t>(0x11 * i);
  const uint8_t expected[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
  aes256_key k;
  aes256_expand(&k, key);
  aes256_encrypt(&k, in, out);
  EXPECT_EQ(0, std::memcmp(out, expected, 16));
}

TEST(TestAes256, AgreesWithOpenSsl) {
  std::mt19937 gen(1);
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  ASSERT_NE(ctx, nullptr);
  for (int trial = 0; trial < 200; trial++) {
    uint8_t key[32], in[16], ours[16], theirs[16];
    for (uint8_t &b : key) b = static_cast<uint8_t>(gen());
    for (uint8_t &b : in) b = static_cast<uint8_t>(gen());
    aes256_key k;
    aes256_expand(&k, key);
    aes256_encrypt(&k, in, ours);
    int len = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_set_padding(ctx, 0), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, theirs, &len, in, 16), 1);
    ASSERT_EQ(len, 16);
    EXPECT_EQ(0, std::memcmp(ours, theirs, 16)) << "trial " << trial;
  }
  EVP_CIPHER_CTX_free(ctx);
}
