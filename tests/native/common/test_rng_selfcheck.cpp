#include <gtest/gtest.h>

#include <string>

#include "support/test_rng.h"

// The deterministic source must reproduce the published CTR_DRBG value, or
// no known-answer record can match.
TEST(TestRng, SelfCheck) {
  uint8_t entropy[48], out[48];
  for (int i = 0; i < 48; i++) entropy[i] = static_cast<uint8_t>(i);
  ctr_drbg d;
  ctr_drbg_init(&d, entropy);
  ctr_drbg_randombytes(&d, out, 48);
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t b : out) { hex += digits[b >> 4]; hex += digits[b & 15]; }
  EXPECT_EQ(hex,
            "061550234D158C5EC95595FE04EF7A25767F2E24CC2BC479D09D86DC9ABCFDE7"
            "056A8C266F9EF97ED08541DBD2E1FFA1");
}
