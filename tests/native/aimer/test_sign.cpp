// Signing and verification through the entry points: round trips, every
// tampered field, argument checks and the out-of-memory paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alloc_seam.h"
#include "aimer/params.h"
#include "aimer/sign.h"
#include "binding/registry.h"
#include "support/test_rng.h"

namespace {

// For an empty vector, kEmpty is passed in place of data(), so the entry points always get a
// pointer to real memory.
const uint8_t kEmpty[1] = {0};

struct Keys {
  std::vector<uint8_t> pk, sk;
};

// The 48-byte seed has the tag as its first byte and zeros elsewhere, so equal tags give equal
// keys and different tags give different key pairs.
Keys make_keys(const sig_scheme &row, uint8_t tag) {
  Keys k{std::vector<uint8_t>(row.public_key_bytes), std::vector<uint8_t>(row.secret_key_bytes)};
  uint8_t seed[48] = {tag};
  test_rng_seed(seed);
  EXPECT_EQ(row.keypair(k.pk.data(), k.sk.data()), 0);
  return k;
}

std::vector<uint8_t> sign(const sig_scheme &row, const Keys &k, const std::vector<uint8_t> &msg,
                          const std::vector<uint8_t> &ctx, int *status = nullptr) {
  std::vector<uint8_t> sig(row.signature_bytes);
  size_t len = 12345;
  const int st = row.sign(sig.data(), &len, msg.empty() ? kEmpty : msg.data(), msg.size(),
                          ctx.empty() ? kEmpty : ctx.data(), ctx.size(), k.sk.data());
  // With a status pointer, the caller checks the result itself, which lets failure paths be
  // tested.
  if (status) *status = st;
  else EXPECT_EQ(st, 0);
  EXPECT_EQ(len, st == 0 ? row.signature_bytes : 0);
  return sig;
}

int verify(const sig_scheme &row, const std::vector<uint8_t> &sig, const std::vector<uint8_t> &msg,
           const std::vector<uint8_t> &ctx, const std::vector<uint8_t> &pk) {
  return row.verify(sig.data(), sig.size(), msg.empty() ? kEmpty : msg.data(), msg.size(),
                    ctx.empty() ? kEmpty : ctx.data(), ctx.size(), pk.data());
}

class AimerSign : public ::testing::TestWithParam<const char *> {};

TEST_P(AimerSign, RoundTripAndBindings) {
  const sig_scheme &row = *find_sig_scheme(GetParam());
  const Keys k = make_keys(row, 1), other = make_keys(row, 2);
  const std::vector<uint8_t> msg = {1, 2, 3}, ctx(255, 0x77), none;
  const std::vector<uint8_t> sig = sign(row, k, msg, ctx);
  EXPECT_EQ(verify(row, sig, msg, ctx, k.pk), 0);
  // Each rejection changes one binding: the message's last byte, the context length from 255 to
  // 254, or the public key.
  EXPECT_EQ(verify(row, sig, {1, 2, 4}, ctx, k.pk), -1);
  EXPECT_EQ(verify(row, sig, msg, std::vector<uint8_t>(254, 0x77), k.pk), -1);
  EXPECT_EQ(verify(row, sig, msg, ctx, other.pk), -1);

  // Empty message and context; two signatures of one message differ.
  const std::vector<uint8_t> s1 = sign(row, k, none, none), s2 = sign(row, k, none, none);
  // Signing draws randomness on each call, so two signatures of the same input differ.
  EXPECT_NE(s1, s2);
  EXPECT_EQ(verify(row, s1, none, none, k.pk), 0);
  EXPECT_EQ(verify(row, s2, none, none, k.pk), 0);
}

INSTANTIATE_TEST_SUITE_P(All, AimerSign,
                         ::testing::Values("aimer-128f", "aimer-128s", "aimer-192f",
                                           "aimer-192s", "aimer-256f", "aimer-256s"),
                         [](const auto &info) {
                           std::string n = info.param;
                           for (auto &ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

using P = aimer_params_128f;
using Lay = aimer_layout<P>;

const sig_scheme &row128f() { return *find_sig_scheme("aimer-128f"); }

// Flipping one bit anywhere in the salt, h1, h2 or any field of a proof is
// caught, including proofs whose hidden party is 0 or N - 1 (whose
// corrections reach only h1).
TEST(AimerVerify, RejectsEveryTamperedField) {
  const sig_scheme &row = row128f();
  const Keys k = make_keys(row, 3);
  const std::vector<uint8_t> ctx = {9, 9};
  std::vector<uint8_t> msg = {0}, sig;
  unsigned hidden[P::tau];
  int rep_first = -1, rep_last = -1;
  // Find a signature with a repetition hiding party 0 and one hiding N - 1.
  for (uint8_t m = 0; rep_first < 0 || rep_last < 0; ++m) {
    ASSERT_LT(m, 50);
    msg[0] = m;
    sig = sign(row, k, msg, ctx);
    // The offsets below place the salt at 0, h1 at B and h2 at 3B, each digest 2B long; the hidden
    // indices are read from h2.
    aimer_hidden_indices<P>(hidden, sig.data() + 3 * P::B);
    rep_first = rep_last = -1;
    for (unsigned r = 0; r < P::tau; ++r) {
      if (hidden[r] == 0) rep_first = static_cast<int>(r);
      if (hidden[r] == P::N - 1) rep_last = static_cast<int>(r);
    }
  }
  ASSERT_EQ(verify(row, sig, msg, ctx, k.pk), 0);

  // These are the first and last bytes of the salt, h1 and h2.
  std::vector<size_t> offsets = {0, P::B - 1, P::B, 3 * P::B - 1, 3 * P::B, 5 * P::B - 1};
  // Four repetitions are probed: the first, the last, and the two found above; these may coincide.
  for (unsigned r : {0u, static_cast<unsigned>(rep_first), static_cast<unsigned>(rep_last),
                     P::tau - 1}) {
    const size_t base = Lay::proofs + r * Lay::proof_bytes;
    for (size_t field : {Lay::path, Lay::path + (P::log2_N - 1) * P::B, Lay::hidden_commitment,
                         Lay::delta_pt, Lay::delta_t, Lay::delta_t + P::B, Lay::delta_c,
                         Lay::hidden_alpha, Lay::hidden_alpha + P::B,
                         Lay::hidden_alpha + 2 * P::B, Lay::proof_bytes - 1})
      offsets.push_back(base + field);
  }
  for (size_t off : offsets) {
    std::vector<uint8_t> bad = sig;
    // XOR with 0x10 flips exactly one bit of that byte.
    bad[off] ^= 0x10;
    EXPECT_EQ(verify(row, bad, msg, ctx, k.pk), -1) << "byte " << off;
  }
}

TEST(AimerVerify, LengthAndContextLimits) {
  const sig_scheme &row = row128f();
  const Keys k = make_keys(row, 4);
  const std::vector<uint8_t> msg = {5}, ctx;
  std::vector<uint8_t> sig = sign(row, k, msg, ctx);
  sig.push_back(0);
  // A signature one byte too long or one byte too short is rejected; only the exact length
  // verifies.
  EXPECT_EQ(row.verify(sig.data(), sig.size(), msg.data(), 1, kEmpty, 0, k.pk.data()), -1);
  EXPECT_EQ(row.verify(sig.data(), sig.size() - 2, msg.data(), 1, kEmpty, 0, k.pk.data()), -1);
  EXPECT_EQ(row.verify(sig.data(), sig.size() - 1, msg.data(), 1, kEmpty, 0, k.pk.data()), 0);

  // A 256-byte context is rejected, one more than the 255 bytes accepted in RoundTripAndBindings.
  const std::vector<uint8_t> long_ctx(256, 1);
  EXPECT_EQ(row.verify(sig.data(), sig.size() - 1, msg.data(), 1, long_ctx.data(), 256,
                       k.pk.data()), -1);
  int status = 0;
  alloc_seam::arm(0);
  test_rng_fail_at(0);
  // Signing with the over-long context must fail with -1 before it allocates or draws randomness,
  // so both counters stay unchanged.
  const unsigned long draws = test_rng_calls();
  std::vector<uint8_t> out = sign(row, k, msg, long_ctx, &status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(alloc_seam::calls, 0u);
  EXPECT_EQ(test_rng_calls(), draws);
}

// A secret key whose ct does not belong to its pt still signs; the
// signature does not verify.
TEST(AimerVerify, MismatchedSecretKeySignsButFails) {
  const sig_scheme &row = row128f();
  Keys k = make_keys(row, 5);
  k.sk[2 * P::B] ^= 1;
  const std::vector<uint8_t> msg = {1};
  const std::vector<uint8_t> sig = sign(row, k, msg, {});
  EXPECT_EQ(verify(row, sig, msg, {}, k.pk), -1);
}

TEST(AimerFailures, RandomSourceAndHeap) {
  // The checks run on the smallest and the largest fast variants.
  for (const char *id : {"aimer-128f", "aimer-256f"}) {
    SCOPED_TRACE(id);
    const sig_scheme &row = *find_sig_scheme(id);
    const Keys k = make_keys(row, 6);
    const std::vector<uint8_t> msg = {1, 2}, ctx = {3};
    int status = 0;

    alloc_seam::arm(0);
    // The random source fails on its first draw. Signing must then return -1 without allocating;
    // fail_at(0) turns the failure off again.
    test_rng_fail_at(1);
    std::vector<uint8_t> sig = sign(row, k, msg, ctx, &status);
    test_rng_fail_at(0);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(alloc_seam::calls, 0u);

    // One working block: its failure releases nothing else and leaves the
    // signature buffer untouched.
    {
      // The buffer is pre-filled with 0xAA so that any write to it would show.
      std::vector<uint8_t> buf(row.signature_bytes, 0xAA);
      size_t len = 77;
      // The first allocation fails. Signing returns -2, zeroes len and leaves no block live.
      alloc_seam::arm(1);
      EXPECT_EQ(row.sign(buf.data(), &len, msg.data(), msg.size(), ctx.data(), ctx.size(),
                         k.sk.data()), -2);
      EXPECT_EQ(len, 0u);
      EXPECT_EQ(alloc_seam::live, 0);
      EXPECT_EQ(buf, std::vector<uint8_t>(row.signature_bytes, 0xAA));
    }
    // Signing draws B bytes once; verifying draws nothing.
    alloc_seam::arm(0);
    uint8_t seed[48] = {7};
    test_rng_seed(seed);
    // A fresh seed before a successful signature makes the draw count start from this call.
    sig = sign(row, k, msg, ctx);
    EXPECT_EQ(test_rng_calls(), 1u);
    EXPECT_EQ(alloc_seam::calls, 1u);
    EXPECT_EQ(alloc_seam::live, 0);
    EXPECT_EQ(verify(row, sig, msg, ctx, k.pk), 0);
    EXPECT_EQ(test_rng_calls(), 1u);
    alloc_seam::arm(0);

    // Verification likewise takes one block.
    alloc_seam::arm(1);
    // Verification with its one allocation failing returns -2 and leaks nothing.
    EXPECT_EQ(verify(row, sig, msg, ctx, k.pk), -2);
    EXPECT_EQ(alloc_seam::live, 0);
    alloc_seam::arm(0);
    EXPECT_EQ(verify(row, sig, msg, ctx, k.pk), 0);
    EXPECT_EQ(alloc_seam::calls, 1u);
    EXPECT_EQ(alloc_seam::live, 0);
  }
}

}  // namespace
