// Entry points: round trips, rejection of altered signatures, contexts and
// lengths, the random draws and their failures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "binding/registry.h"
#include "common/fips202.h"
#include "common/randombytes.h"
#include "haetae/sign.h"
#include "support/test_rng.h"

namespace {

// Builds the 48-byte seed v, v+1, ..., v+47 (wrapping mod 256), so the same v always replays the
// same random bytes; the tests read test_rng_calls() as counted from the latest seeding.
void seed_rng(uint8_t v) {
  uint8_t s[48];
  for (int i = 0; i < 48; ++i) s[i] = static_cast<uint8_t>(v + i);
  test_rng_seed(s);
}

struct Keys {
  std::vector<uint8_t> pk, sk;
};

// Buffers take their sizes from the scheme. A failed keypair is only reported by EXPECT, so the
// test goes on with whatever was written.
Keys make_keys(const sig_scheme &s, uint8_t v) {
  seed_rng(v);
  Keys k{std::vector<uint8_t>(s.public_key_bytes), std::vector<uint8_t>(s.secret_key_bytes)};
  EXPECT_EQ(s.keypair(k.pk.data(), k.sk.data()), 0);
  return k;
}

// Checks both a zero status and a reported length equal to signature_bytes, then returns the whole
// fixed-size buffer.
std::vector<uint8_t> sign(const sig_scheme &s, const Keys &k, const std::vector<uint8_t> &m,
                          const std::vector<uint8_t> &ctx) {
  std::vector<uint8_t> sig(s.signature_bytes);
  size_t len = 0;
  EXPECT_EQ(s.sign(sig.data(), &len, m.data(), m.size(), ctx.data(), ctx.size(),
                   k.sk.data()), 0);
  EXPECT_EQ(len, s.signature_bytes);
  return sig;
}

// Returns the raw status: the tests expect 0 for an accepted signature and -1 for any rejection.
int verify(const sig_scheme &s, const Keys &k, const std::vector<uint8_t> &sig,
           const std::vector<uint8_t> &m, const std::vector<uint8_t> &ctx) {
  return s.verify(sig.data(), sig.size(), m.data(), m.size(), ctx.data(), ctx.size(),
                  k.pk.data());
}

// L, the number of polynomials of z1.
size_t columns(const sig_scheme &s) {
  // The mode is told apart by signature size alone; any size other than modes 2 and 3 is taken as
  // mode 5.
  if (s.signature_bytes == haetae_params_mode2::SIGNATURE_BYTES) return haetae_params_mode2::L;
  if (s.signature_bytes == haetae_params_mode3::SIGNATURE_BYTES) return haetae_params_mode3::L;
  return haetae_params_mode5::L;
}

class HaetaeEntry : public ::testing::TestWithParam<const char *> {
 protected:
  // Looks the scheme up by the test parameter on every call.
  const sig_scheme &scheme() { return *find_sig_scheme(GetParam()); }
};

TEST_P(HaetaeEntry, RoundTripAndAlterations) {
  const sig_scheme &s = scheme();
  const Keys k = make_keys(s, 1);
  const std::vector<uint8_t> m = {'a', 'b', 'c'}, ctx = {1, 2};
  const std::vector<uint8_t> sig = sign(s, k, m, ctx);
  EXPECT_EQ(verify(s, k, sig, m, ctx), 0);
  // Each alteration on its own must be rejected: a changed last message byte, a changed context
  // byte, a dropped context, a truncated message, and another key pair.
  EXPECT_EQ(verify(s, k, sig, {'a', 'b', 'd'}, ctx), -1);
  EXPECT_EQ(verify(s, k, sig, m, {1, 3}), -1);
  EXPECT_EQ(verify(s, k, sig, m, {}), -1);
  EXPECT_EQ(verify(s, k, sig, {'a', 'b'}, ctx), -1);
  const Keys other = make_keys(s, 2);
  EXPECT_EQ(verify(s, other, sig, m, ctx), -1);

  // One byte longer or shorter: rejected on length alone.
  std::vector<uint8_t> longer = sig;
  longer.push_back(0);
  EXPECT_EQ(verify(s, k, longer, m, ctx), -1);
  std::vector<uint8_t> shorter(sig.begin(), sig.end() - 1);
  EXPECT_EQ(verify(s, k, shorter, m, ctx), -1);

  // A flipped bit is rejected wherever it is: every bit of the challenge,
  // lengths, codes and padding, and one bit of each low byte of z1 (taking
  // each bit position in turn).
  const size_t low_end = 32 + 256 * columns(s);
  std::vector<uint8_t> bad = sig;
  for (size_t i = 0; i < bad.size(); ++i)
    for (int b = 0; b < 8; ++b) {
      if (i >= 32 && i < low_end && b != static_cast<int>(i % 8)) continue;
      bad[i] ^= static_cast<uint8_t>(1 << b);
      // ASSERT stops at the first flip that verifies, and reports its byte and bit.
      ASSERT_EQ(verify(s, k, bad, m, ctx), -1) << "byte " << i << " bit " << b;
      // Undoing the flip keeps each trial to exactly one changed bit.
      bad[i] ^= static_cast<uint8_t>(1 << b);
    }
  // After every flip is undone, bad equals sig again, so it must still verify.
  EXPECT_EQ(verify(s, k, bad, m, ctx), 0);
}

TEST_P(HaetaeEntry, ContextLengths) {
  const sig_scheme &s = scheme();
  const Keys k = make_keys(s, 3);
  const std::vector<uint8_t> m = {7};
  // 255 bytes is the longest context that signs and verifies.
  std::vector<uint8_t> ctx(255, 0xC3);
  const std::vector<uint8_t> sig = sign(s, k, m, ctx);
  EXPECT_EQ(verify(s, k, sig, m, ctx), 0);

  ctx.push_back(0);  // 256 bytes
  // Filling the output with 0xEE and setting len to 123 makes it visible that a failed sign sets
  // len to 0.
  std::vector<uint8_t> out(s.signature_bytes, 0xEE);
  size_t len = 123;
  const unsigned long calls = test_rng_calls();
  EXPECT_EQ(s.sign(out.data(), &len, m.data(), m.size(), ctx.data(), ctx.size(),
                   k.sk.data()), -1);
  EXPECT_EQ(len, 0u);
  // An unchanged call count shows that the over-long context is rejected before any random draw.
  EXPECT_EQ(test_rng_calls(), calls);
  EXPECT_EQ(s.verify(sig.data(), sig.size(), m.data(), m.size(), ctx.data(), ctx.size(),
                     k.pk.data()), -1);

  // Empty message and context: mu hashes the public key and the byte 0.
  const std::vector<uint8_t> none;
  const std::vector<uint8_t> sig0 = sign(s, k, none, none);
  EXPECT_EQ(verify(s, k, sig0, none, none), 0);
  // A one-byte context holding 0 must not be taken for the empty context.
  EXPECT_EQ(verify(s, k, sig0, none, {0}), -1);
}

TEST_P(HaetaeEntry, RandomDrawsAndFailures) {
  const sig_scheme &s = scheme();
  // The key pair is a function of one 32-byte draw.
  seed_rng(9);
  uint8_t seed[32];
  // Takes the first 32 bytes of the stream for seed 9. The reseed below makes keypair receive
  // these same bytes.
  ASSERT_EQ(random_bytes(seed, 32), 0);
  std::vector<uint8_t> pk(s.public_key_bytes), sk(s.secret_key_bytes);
  std::vector<uint8_t> pk2 = pk, sk2 = sk;
  seed_rng(9);
  ASSERT_EQ(s.keypair(pk.data(), sk.data()), 0);
  // Key generation makes exactly one draw.
  EXPECT_EQ(test_rng_calls(), 1u);
  if (s.public_key_bytes == haetae_sizes<haetae_params_mode2>::public_key_bytes)
    haetae_keypair_from_seed<haetae_params_mode2>(pk2.data(), sk2.data(), seed);
  else if (s.public_key_bytes == haetae_sizes<haetae_params_mode3>::public_key_bytes)
    haetae_keypair_from_seed<haetae_params_mode3>(pk2.data(), sk2.data(), seed);
  else
    haetae_keypair_from_seed<haetae_params_mode5>(pk2.data(), sk2.data(), seed);
  EXPECT_EQ(pk, pk2);
  EXPECT_EQ(sk, sk2);
  // The secret key starts with a copy of the public key.
  EXPECT_EQ(std::memcmp(sk.data(), pk.data(), pk.size()), 0);

  // Same random bytes: same signature; fresh ones: a different signature.
  Keys k{pk, sk};
  const std::vector<uint8_t> m = {1, 2, 3, 4};
  seed_rng(20);
  const std::vector<uint8_t> a = sign(s, k, m, {});
  EXPECT_EQ(test_rng_calls(), 1u);
  seed_rng(20);
  // Reseeding with 20 replays the draw and gives the same signature. The next call continues the
  // stream and gives a different one.
  EXPECT_EQ(sign(s, k, m, {}), a);
  const std::vector<uint8_t> b = sign(s, k, m, {});
  EXPECT_NE(a, b);
  EXPECT_EQ(verify(s, k, b, m, {}), 0);

  // A failed draw: status -1, nothing written.
  seed_rng(21);
  // With failures armed, both keypair and sign must return -1 and leave their output buffers
  // untouched.
  test_rng_fail_at(1);
  std::vector<uint8_t> pk3(s.public_key_bytes, 0x55), sk3(s.secret_key_bytes, 0x66);
  EXPECT_EQ(s.keypair(pk3.data(), sk3.data()), -1);
  EXPECT_EQ(pk3, std::vector<uint8_t>(s.public_key_bytes, 0x55));
  EXPECT_EQ(sk3, std::vector<uint8_t>(s.secret_key_bytes, 0x66));
  std::vector<uint8_t> out(s.signature_bytes, 0x77);
  size_t len = 99;
  // The context pointer is m.data() with length 0, which is an empty context.
  EXPECT_EQ(s.sign(out.data(), &len, m.data(), m.size(), m.data(), 0, sk.data()), -1);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(out, std::vector<uint8_t>(s.signature_bytes, 0x77));
  // Disarms the failure so that later tests draw normally.
  test_rng_fail_at(0);
}

TEST_P(HaetaeEntry, UnalignedBuffers) {
  const sig_scheme &s = scheme();
  const Keys k = make_keys(s, 5);
  // Offsets of 1 and 3 bytes put every key, message, context and signature pointer off any word
  // alignment.
  std::vector<uint8_t> pk(s.public_key_bytes + 1), sk(s.secret_key_bytes + 3);
  std::memcpy(pk.data() + 1, k.pk.data(), k.pk.size());
  std::memcpy(sk.data() + 3, k.sk.data(), k.sk.size());
  std::vector<uint8_t> msg(40, 0x31), sig(s.signature_bytes + 1);
  size_t len = 0;
  // The context is msg bytes 3 to 7, which lie inside the message bytes 1 to 39, so the inputs
  // overlap.
  ASSERT_EQ(s.sign(sig.data() + 1, &len, msg.data() + 1, 39, msg.data() + 3, 5,
                   sk.data() + 3), 0);
  EXPECT_EQ(s.verify(sig.data() + 1, len, msg.data() + 1, 39, msg.data() + 3, 5,
                     pk.data() + 1), 0);
}

// Every TEST_P above runs once for each of the three registry names.
INSTANTIATE_TEST_SUITE_P(Modes, HaetaeEntry,
                         ::testing::Values("haetae-mode2", "haetae-mode3", "haetae-mode5"));

TEST(HaetaeEntryMu, EmptyContextBlockIsOneZeroByte) {
  std::vector<uint8_t> pk(haetae_sizes<haetae_params_mode2>::public_key_bytes + 1, 0x42);
  // The buffer holds the public key bytes followed by one zero byte, which is the expected hash
  // input.
  pk.back() = 0;
  uint8_t want[64], got[64];
  shake256(want, 64, pk.data(), pk.size());
  // The message and context pointers both point into pk, and their lengths are 0, so nothing is
  // read through them.
  haetae::message_representative<haetae_params_mode2>(got, 64, pk.data(), pk.data(), 0,
                                                pk.data(), 0);
  EXPECT_EQ(std::memcmp(got, want, 64), 0);
}

}  // namespace
