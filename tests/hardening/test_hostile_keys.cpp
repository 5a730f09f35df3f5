// Damaged and hostile keys.  Signing with a damaged secret key and
// decapsulating with a damaged decapsulation key must end within seconds and
// either succeed or fail cleanly (status non-zero, outputs zeroed, signature
// length 0).  HAETAE secret keys whose s1 and e fields sit at the extremes of
// the byte format make every signing attempt fail: signing must then stop at
// its attempt limit with -1.  A random source that returns the same bytes on
// every call must not hang key generation either.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "support/test_rng.h"

namespace {

// Far above what any case takes: the slowest, a HAETAE key that exhausts
// the attempt limit, takes 0.16 to 0.31 s in a release build (0.36 to
// 0.59 s on the portable code, about 1 s under the sanitizers) on a busy
// two-core machine.  A hang shows up as a failure here or as the ctest
// timeout.
constexpr double kCaseSeconds = 30.0;

struct damaged_key {
  std::string what;
  bytes key;
  bool must_fail;  // every signing attempt fails with this key
};

// Bit flips at the first, middle and last byte of each region [begin, end).
void add_flips(std::vector<damaged_key> *out, const bytes &key, const char *region,
               size_t begin, size_t end) {
  const size_t at[3] = {begin, begin + (end - begin) / 2, end - 1};
  for (size_t k = 0; k < 3; k++) {
    damaged_key d{std::string(region) + " bit flip at byte " + std::to_string(at[k]), key,
                  false};
    d.key[at[k]] ^= static_cast<uint8_t>(1u << (3 * k + 1) % 8);
    out->push_back(d);
  }
}

std::vector<damaged_key> common_damage(const bytes &key) {
  std::vector<damaged_key> out;
  out.push_back({"all zero", bytes(key.size(), 0x00), false});
  out.push_back({"all 0xFF", bytes(key.size(), 0xFF), false});
  return out;
}

// The HAETAE secret key: public key, s1 (2-bit fields), e (3-bit fields in
// modes 2 and 3, 2-bit in mode 5), signing key (32 bytes).
struct haetae_layout {
  size_t s1, e, key;  // offsets
};

bool haetae_layout_of(const sig_scheme &s, haetae_layout *l) {
  size_t s1_bytes;
  if (std::strcmp(s.id, "haetae-mode2") == 0) {
    s1_bytes = 3 * 64;
  } else if (std::strcmp(s.id, "haetae-mode3") == 0) {
    s1_bytes = 5 * 64;
  } else if (std::strcmp(s.id, "haetae-mode5") == 0) {
    s1_bytes = 6 * 64;
  } else {
    return false;
  }
  l->s1 = s.public_key_bytes;
  l->e = l->s1 + s1_bytes;
  l->key = s.secret_key_bytes - 32;
  return true;
}

std::vector<damaged_key> sig_damage(const sig_scheme &s, const bytes &sk) {
  std::vector<damaged_key> out = common_damage(sk);
  haetae_layout l;
  if (haetae_layout_of(s, &l)) {
    // Fields at their extremes: all-ones fields read as the most negative
    // values the format allows (s1 = -2, e = -5 or -2), all-zero fields as
    // the most positive (s1 = 1, e = 2).
    const struct {
      const char *what;
      uint8_t s1, e;
      bool s1_set, e_set;
    } extremes[] = {
        {"s1 and e most negative", 0xFF, 0xFF, true, true},
        {"s1 and e most positive", 0x00, 0x00, true, true},
        {"s1 most negative", 0xFF, 0, true, false},
        {"e most negative", 0, 0xFF, false, true},
    };
    for (const auto &x : extremes) {
      damaged_key d{x.what, sk, true};
      if (x.s1_set) std::memset(d.key.data() + l.s1, x.s1, l.e - l.s1);
      if (x.e_set) std::memset(d.key.data() + l.e, x.e, l.key - l.e);
      out.push_back(d);
    }
    add_flips(&out, sk, "public key", 0, l.s1);
    add_flips(&out, sk, "s1", l.s1, l.e);
    add_flips(&out, sk, "e", l.e, l.key);
    add_flips(&out, sk, "signing key", l.key, sk.size());
  } else {
    add_flips(&out, sk, "secret key", 0, sk.size());
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool all_equal(const bytes &b, uint8_t v) {
  for (uint8_t x : b)
    if (x != v) return false;
  return true;
}

class HostileSig : public ::testing::TestWithParam<size_t> {};
class HostileKem : public ::testing::TestWithParam<size_t> {};
class StuckSource : public ::testing::TestWithParam<size_t> {};

TEST_P(HostileSig, DamagedSecretKeysEndCleanly) {
  const sig_scheme &s = sig_scheme_table[GetParam()];
  bytes pk(s.public_key_bytes), sk(s.secret_key_bytes);
  harness_seed(500);
  ASSERT_EQ(s.keypair(pk.data(), sk.data()), 0);
  const bytes msg = harness_bytes(3, 33), ctx = harness_bytes(4, 5);
  for (const damaged_key &d : sig_damage(s, sk)) {
    SCOPED_TRACE(std::string(s.id) + ", " + d.what);
    bytes sig(s.signature_bytes, 0xC3);
    size_t siglen = 12345;
    harness_seed(501);
    const auto start = std::chrono::steady_clock::now();
    const int status = s.sign(sig.data(), &siglen, msg.data(), msg.size(), ctx.data(),
                              ctx.size(), d.key.data());
    const double took = seconds_since(start);
    EXPECT_LT(took, kCaseSeconds);
    if (status == 0) {
      EXPECT_FALSE(d.must_fail) << "signed although every attempt must fail";
      EXPECT_EQ(siglen, s.signature_bytes);
    } else {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(siglen, 0u);
      EXPECT_TRUE(all_equal(sig, 0)) << "failed signing left bytes in the signature";
    }
    if (d.must_fail) {
      EXPECT_EQ(status, -1);
    }
  }
}

TEST_P(HostileKem, DamagedDecapsulationKeysEndCleanly) {
  const kem_scheme &s = kem_scheme_table[GetParam()];
  bytes pk(s.public_key_bytes), sk(s.secret_key_bytes), ct(s.ciphertext_bytes),
      ss(s.shared_secret_bytes);
  harness_seed(600);
  ASSERT_EQ(s.keypair(pk.data(), sk.data()), 0);
  ASSERT_EQ(s.encapsulate(ct.data(), ss.data(), pk.data()), 0);
  std::vector<damaged_key> table = common_damage(sk);
  add_flips(&table, sk, "secret key", 0, sk.size());
  for (const damaged_key &d : table) {
    SCOPED_TRACE(std::string(s.id) + ", " + d.what);
    bytes out(s.shared_secret_bytes, 0xC3);
    const auto start = std::chrono::steady_clock::now();
    const int status = s.decapsulate(out.data(), ct.data(), d.key.data());
    EXPECT_LT(seconds_since(start), kCaseSeconds);
    if (status != 0) {
      EXPECT_TRUE(all_equal(out, 0)) << "status " << status << " with a non-zero secret";
    } else {
      EXPECT_FALSE(all_equal(out, 0xC3)) << "status 0 but no shared secret written";
    }
  }
}

// Key generation with a source stuck on one of several patterns: each call
// ends quickly with a key pair or with -1 and its outputs untouched.  In
// "NTRU+1152" about a quarter of the patterns give a polynomial that is not
// invertible, which the stuck source would offer for ever: those must end
// at the redraw limit.
TEST_P(StuckSource, KeyGenerationEnds) {
  const size_t row = GetParam();
  const bool is_sig = row < sig_scheme_count;
  const char *id = is_sig ? sig_scheme_table[row].id : kem_scheme_table[row - sig_scheme_count].id;
  const size_t pk_bytes = is_sig ? sig_scheme_table[row].public_key_bytes
                                 : kem_scheme_table[row - sig_scheme_count].public_key_bytes;
  const size_t sk_bytes = is_sig ? sig_scheme_table[row].secret_key_bytes
                                 : kem_scheme_table[row - sig_scheme_count].secret_key_bytes;
  int (*keypair)(uint8_t *, uint8_t *) =
      is_sig ? sig_scheme_table[row].keypair : kem_scheme_table[row - sig_scheme_count].keypair;
  int failed = 0;
  constexpr int kPatterns = 24;
  for (int p = 0; p < kPatterns; p++) {
    SCOPED_TRACE(std::string(id) + ", pattern " + std::to_string(p));
    bytes pk(pk_bytes, 0xC3), sk(sk_bytes, 0xC3);
    const bytes pattern = harness_bytes(700 + p, 32);
    harness_seed(700);
    test_rng_stuck(pattern.data());
    const auto start = std::chrono::steady_clock::now();
    const int status = keypair(pk.data(), sk.data());
    const double took = seconds_since(start);
    test_rng_stuck(nullptr);
    EXPECT_LT(took, kCaseSeconds);
    if (status != 0) {
      EXPECT_EQ(status, -1);
      EXPECT_TRUE(all_equal(pk, 0xC3) && all_equal(sk, 0xC3))
          << "failed key generation wrote its outputs";
      failed++;
    }
  }
  if (std::strcmp(id, "NTRU+1152") == 0) {
    EXPECT_GT(failed, 0);
  }
}

std::string sig_name(const ::testing::TestParamInfo<size_t> &info) {
  return harness_name(sig_scheme_table[info.param].id);
}

std::string kem_name(const ::testing::TestParamInfo<size_t> &info) {
  return harness_name(kem_scheme_table[info.param].id);
}

std::string any_name(const ::testing::TestParamInfo<size_t> &info) {
  return harness_name(info.param < sig_scheme_count
                          ? sig_scheme_table[info.param].id
                          : kem_scheme_table[info.param - sig_scheme_count].id);
}

INSTANTIATE_TEST_SUITE_P(Registry, HostileSig, ::testing::Range<size_t>(0, sig_scheme_count),
                         sig_name);
INSTANTIATE_TEST_SUITE_P(Registry, HostileKem, ::testing::Range<size_t>(0, kem_scheme_count),
                         kem_name);
INSTANTIATE_TEST_SUITE_P(Registry, StuckSource,
                         ::testing::Range<size_t>(0, sig_scheme_count + kem_scheme_count),
                         any_name);

}  // namespace
