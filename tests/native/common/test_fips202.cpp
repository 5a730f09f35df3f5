// The sponge functions against FIPS 202 values and against themselves in
// every calling pattern the schemes use.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/fips202.h"

namespace {

#include "fips202_vectors.inc"

// Returns n+1 bytes so data() is never null, even for n = 0; only the first n are hashed, and the
// extra byte stays zero. Byte i is 7*i+3 cut to a byte, e.g. i = 37 gives 262, stored as 6.
std::vector<uint8_t> message(size_t n) {
  std::vector<uint8_t> m(n + 1);
  for (size_t i = 0; i < n; i++) m[i] = static_cast<uint8_t>(7 * i + 3);
  return m;
}

// Lowercase hex, high nibble first, e.g. 0xA5 gives "a5".
std::string hex(const uint8_t *p, size_t n) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) { s += d[p[i] >> 4]; s += d[p[i] & 15]; }
  return s;
}

}  // namespace

TEST(Fips202, KnownValues) {
  for (const auto &v : fips202_vectors) {
    std::vector<uint8_t> m = message(v.msglen), out(v.outlen);
    std::string f = v.function;
    // Any name other than the first three falls through to shake256.
    if (f == "sha3_256") sha3_256(out.data(), m.data(), v.msglen);
    else if (f == "sha3_512") sha3_512(out.data(), m.data(), v.msglen);
    else if (f == "shake128") shake128(out.data(), v.outlen, m.data(), v.msglen);
    else shake256(out.data(), v.outlen, m.data(), v.msglen);
    std::string got;
    // A prefix test. SHA3 output is compared as hex directly, while SHAKE output of any length is
    // reduced to its SHA3-256 digest, so each record needs only a 64-character digest.
    if (f.rfind("sha3", 0) == 0) {
      got = hex(out.data(), out.size());
    } else {
      uint8_t d[32];
      sha3_256(d, out.data(), out.size());
      got = hex(d, 32);
    }
    EXPECT_EQ(got, v.digest) << f << " of " << v.msglen << " bytes";
  }
}

// Absorbing and squeezing in arbitrary pieces (empty ones included) must give
// the one-shot stream, for both SHAKE rates.
TEST(Fips202, IncrementalMatchesOneShot) {
  std::mt19937 gen(12345);
  for (int trial = 0; trial < 40; trial++) {
    bool wide = trial % 2 == 0;
    unsigned rate = wide ? SHAKE128_RATE : SHAKE256_RATE;
    // With rate 168, the input is 0 to 505 bytes and the output 0 to 673 bytes. Both buffers get
    // one spare byte so data() stays valid at length zero.
    size_t mlen = gen() % (3 * rate + 2), olen = gen() % (4 * rate + 2);
    std::vector<uint8_t> m = message(mlen), expect(olen + 1), got(olen + 1);
    (wide ? shake128 : shake256)(expect.data(), olen, m.data(), mlen);

    keccak_state st;
    (wide ? shake128_init : shake256_init)(&st);
    for (size_t at = 0; at < mlen;) {
      // Pieces run from 0 to rate+2 bytes, so they include empty calls and calls that cross a
      // block boundary, before being clipped to what remains.
      size_t piece = gen() % (rate + 3);
      if (piece > mlen - at) piece = mlen - at;
      (wide ? shake128_absorb : shake256_absorb)(&st, m.data() + at, piece);
      // A block filled during absorb is permuted at once, so pos never stays at the rate.
      ASSERT_LT(st.pos, rate);
      at += piece;
    }
    (wide ? shake128_finalize : shake256_finalize)(&st);
    // A finalized state reports a full block, so the first squeeze permutes before it reads.
    EXPECT_EQ(st.pos, rate);
    for (size_t at = 0; at < olen;) {
      size_t piece = gen() % (rate + 3);
      if (piece > olen - at) piece = olen - at;
      (wide ? shake128_squeeze : shake256_squeeze)(got.data() + at, piece, &st);
      at += piece;
    }
    EXPECT_EQ(0, std::memcmp(expect.data(), got.data(), olen)) << "trial " << trial;
  }
}

// A block filled exactly is permuted at once; squeezing to a block's end
// leaves pos at the rate; whole blocks after absorb-once continue the stream.
TEST(Fips202, PositionsAndBlocks) {
  std::vector<uint8_t> m = message(SHAKE256_RATE);
  keccak_state st;
  shake256_init(&st);
  shake256_absorb(&st, m.data(), SHAKE256_RATE);
  EXPECT_EQ(st.pos, 0u);
  shake256_finalize(&st);
  std::vector<uint8_t> a(3 * SHAKE256_RATE), b(3 * SHAKE256_RATE);
  shake256_squeeze(a.data(), SHAKE256_RATE, &st);
  // The next squeeze must permute first, so the 272 bytes that follow match bytes 136 to 407 of
  // the one-shot stream.
  EXPECT_EQ(st.pos, SHAKE256_RATE);
  shake256_squeeze(a.data() + SHAKE256_RATE, 2 * SHAKE256_RATE, &st);
  shake256(b.data(), b.size(), m.data(), SHAKE256_RATE);
  EXPECT_EQ(a, b);

  keccak_state once;
  shake128_absorb_once(&once, m.data(), 100);
  // absorb_once pads as well, leaving the state ready for whole-block squeezing.
  EXPECT_EQ(once.pos, SHAKE128_RATE);
  std::vector<uint8_t> blocks(2 * SHAKE128_RATE + 7), stream(2 * SHAKE128_RATE + 7);
  shake128_squeezeblocks(blocks.data(), 2, &once);
  shake128_squeeze(blocks.data() + 2 * SHAKE128_RATE, 7, &once);
  shake128(stream.data(), stream.size(), m.data(), 100);
  EXPECT_EQ(blocks, stream);

  // rate-1 bytes: the domain byte and 0x80 share the last byte of the block.
  uint8_t x[32], y[32];
  shake256(x, 32, m.data(), SHAKE256_RATE - 1);
  keccak_state inc;
  shake256_init(&inc);
  shake256_absorb(&inc, m.data(), SHAKE256_RATE - 1);
  EXPECT_EQ(inc.pos, SHAKE256_RATE - 1);
  // Lane 16 holds bytes 128 to 135, so byte 135, where the padding goes, is its top byte.
  uint64_t last_lane = inc.s[SHAKE256_RATE / 8 - 1];
  shake256_finalize(&inc);
  // The domain byte 0x1F and the final 0x80 fall on the same byte 135, so their XOR, 0x9F, lands
  // in the top 8 bits.
  EXPECT_EQ(inc.s[SHAKE256_RATE / 8 - 1] ^ last_lane, 0x9FULL << 56);
  shake256_squeeze(y, 32, &inc);
  EXPECT_EQ(0, std::memcmp(x, y, 32));
}
