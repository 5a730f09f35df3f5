/*
 * Checks the first two SHA3-256 digest bytes for empty input.
 */
#include <gtest/gtest.h>
#include "common/fips202.h"
TEST(Fips202Smoke, EmptySha3) {
  uint8_t out[32];
  sha3_256(out, nullptr, 0);
  EXPECT_EQ(out[0], 0xa7);
  EXPECT_EQ(out[1], 0xff);
}
