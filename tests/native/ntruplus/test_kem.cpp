// NTRU+ key encapsulation: round trips, rejection of malformed and altered
// inputs, random-source failures and the key-generation retry draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "binding/registry.h"
#include "common/fips202.h"
#include "ntruplus/encode.h"
#include "ntruplus/ring.h"
#include "ring_model.h"
#include "support/test_rng.h"

namespace {

using namespace ntrup_model;
using bytes = std::vector<uint8_t>;

// Maps each parameter type to the registry name SetUp looks up; a type without a specialization
// does not compile.
template <class P>
struct variant;
template <>
struct variant<ntrup_params_768> {
  static constexpr const char *id = "NTRU+768";
};
template <>
struct variant<ntrup_params_864> {
  static constexpr const char *id = "NTRU+864";
};
template <>
struct variant<ntrup_params_1152> {
  static constexpr const char *id = "NTRU+1152";
};

// Byte j of the seed is 31 i + j, wrapping at 256, so each call with the same i replays the same
// random stream; failure point 0 is the setting every plain run uses.
void seed_rng(int i) {
  uint8_t seed[48];
  for (int j = 0; j < 48; j++) seed[j] = static_cast<uint8_t>(i * 31 + j);
  test_rng_seed(seed);
  test_rng_fail_at(0);
}

template <class P>
class NtrupKem : public ::testing::Test {
 protected:
  void SetUp() override {
    row = find_kem_scheme(variant<P>::id);
    ASSERT_NE(row, nullptr);
  }
  void keypair(bytes &pk, bytes &sk) {
    pk.assign(row->public_key_bytes, 0);
    sk.assign(row->secret_key_bytes, 0);
    ASSERT_EQ(row->keypair(pk.data(), sk.data()), 0);
  }
  // Buffers are sized from the registry row, and ct and ss are prefilled with 0xAA so a test can
  // see that a rejecting call overwrote them with zeros.
  int encaps(bytes &ct, bytes &ss, const bytes &pk) {
    ct.assign(row->ciphertext_bytes, 0xAA);
    ss.assign(32, 0xAA);
    return row->encapsulate(ct.data(), ss.data(), pk.data());
  }
  // The tests expect status 0 on success and 1 on rejection, with ss then all zero.
  int decaps(bytes &ss, const bytes &ct, const bytes &sk) {
    ss.assign(32, 0xAA);
    return row->decapsulate(ss.data(), ct.data(), sk.data());
  }
  const kem_scheme *row = nullptr;
};
using Variants = ::testing::Types<ntrup_params_768, ntrup_params_864, ntrup_params_1152>;
TYPED_TEST_SUITE(NtrupKem, Variants, VariantNames);

// The shared secret every rejecting call must leave behind.
const bytes zero32(32, 0);

TYPED_TEST(NtrupKem, RoundTripAndKeyDigest) {
  for (int i = 0; i < 5; i++) {
    seed_rng(i);
    bytes pk, sk, ct, ss, ss2;
    this->keypair(pk, sk);
    unsigned long before = test_rng_calls();
    ASSERT_EQ(this->encaps(ct, ss, pk), 0);
    EXPECT_EQ(test_rng_calls(), before + 1);  // one draw of the message
    before = test_rng_calls();
    ASSERT_EQ(this->decaps(ss2, ct, sk), 0);
    EXPECT_EQ(test_rng_calls(), before);  // decapsulation draws nothing
    EXPECT_EQ(ss, ss2);
    EXPECT_NE(ss, zero32);

    // The last 32 bytes of the secret key must be SHAKE256 of one zero byte followed by the public
    // key.
    bytes in(1 + pk.size(), 0x00), digest(32);
    std::memcpy(in.data() + 1, pk.data(), pk.size());
    shake256(digest.data(), 32, in.data(), in.size());
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), sk.end() - 32));
  }
}

// Any ciphertext coefficient changed to another value below q is rejected.
TYPED_TEST(NtrupKem, AlteredCiphertextsAreRejected) {
  using P = TypeParam;
  seed_rng(20);
  bytes pk, sk, ct, ss, out;
  this->keypair(pk, sk);
  ASSERT_EQ(this->encaps(ct, ss, pk), 0);
  std::mt19937 rng(21);
  for (int trial = 0; trial < 8; trial++) {
    ntrup_poly<P> c;
    ASSERT_EQ(ntrup_poly_frombytes<P>(c, ct.data()), 0);
    int i = static_cast<int>(rng() % P::n);
    // Given an unpacked value below 3457, adding 1 + r with r in [0, 3455] modulo 3457 always
    // changes it: for example 3456 with r = 0 becomes 0.
    c.coeffs[i] = static_cast<int16_t>((c.coeffs[i] + 1 + rng() % 3456) % 3457);
    bytes bad(ct.size());
    ntrup_poly_tobytes<P>(bad.data(), c);
    ASSERT_NE(bad, ct);
    EXPECT_EQ(this->decaps(out, bad, sk), 1) << "coefficient " << i;
    EXPECT_EQ(out, zero32);
  }
  // Out-of-range packed values: at the start, and at the end.
  bytes bad = ct;
  // With 12 bits per packed value, three 0xFF bytes form two values of 4095, both above q - 1.
  bad[0] = bad[1] = bad[2] = 0xFF;
  EXPECT_EQ(this->decaps(out, bad, sk), 1);
  EXPECT_EQ(out, zero32);
  bad = ct;
  // The last byte holds the top 8 bits of the final value, so 0xFF makes it at least 0xFF0.
  bad[bad.size() - 1] = 0xFF;
  EXPECT_EQ(this->decaps(out, bad, sk), 1);
  EXPECT_EQ(out, zero32);
  // The original still decapsulates.
  EXPECT_EQ(this->decaps(out, ct, sk), 0);
  EXPECT_EQ(out, ss);
}

TYPED_TEST(NtrupKem, MalformedKeysAndForeignSecretKey) {
  seed_rng(30);
  bytes pk, sk, pk2, sk2, ct, ss, out;
  this->keypair(pk, sk);
  this->keypair(pk2, sk2);
  ASSERT_EQ(this->encaps(ct, ss, pk), 0);

  // The secret key of another pair rejects.
  EXPECT_EQ(this->decaps(out, ct, sk2), 1);
  EXPECT_EQ(out, zero32);

  // A public key whose last packed value is 3457 (0xD81).
  bytes badpk = pk;
  size_t e = badpk.size();
  // Keeps the low nibble, which belongs to the previous value, and puts 1 in the high nibble; with
  // 0xD8 as the last byte the final value reads 0xD81.
  badpk[e - 2] = static_cast<uint8_t>((badpk[e - 2] & 0x0F) | 0x10);
  badpk[e - 1] = 0xD8;
  bytes c2, s2;
  unsigned long before = test_rng_calls();
  // Rejection returns 1 after the message draw and zeroes both outputs, which encaps prefilled
  // with 0xAA.
  EXPECT_EQ(this->encaps(c2, s2, badpk), 1);
  EXPECT_EQ(test_rng_calls(), before + 1);  // the message is drawn first
  EXPECT_EQ(c2, bytes(ct.size(), 0));
  EXPECT_EQ(s2, zero32);

  // Secret keys with an out-of-range value in either packed polynomial.
  const size_t poly = pk.size();
  // The secret key starts with two packed polynomials of pk.size() bytes each; these offsets
  // corrupt the first and the last three bytes of each.
  for (size_t at : {size_t{0}, poly - 3, poly, 2 * poly - 3}) {
    bytes badsk = sk;
    badsk[at] = badsk[at + 1] = badsk[at + 2] = 0xFF;
    EXPECT_EQ(this->decaps(out, ct, badsk), 1) << at;
    EXPECT_EQ(out, zero32);
  }
}

TYPED_TEST(NtrupKem, RandomSourceFailures) {
  seed_rng(40);
  bytes pk, sk;
  this->keypair(pk, sk);
  // Failing the first or the second random draw makes keypair return -1 and leave both 0x5A-filled
  // outputs untouched.
  for (unsigned long k : {1ul, 2ul}) {
    seed_rng(40);
    test_rng_fail_at(k);
    bytes p(pk.size(), 0x5A), s(sk.size(), 0x5A);
    EXPECT_EQ(this->row->keypair(p.data(), s.data()), -1) << k;
    EXPECT_EQ(p, bytes(pk.size(), 0x5A));
    EXPECT_EQ(s, bytes(sk.size(), 0x5A));
  }
  seed_rng(41);
  test_rng_fail_at(1);
  bytes ct(pk.size(), 0x5A), ss(32, 0x5A);
  EXPECT_EQ(this->row->encapsulate(ct.data(), ss.data(), pk.data()), -1);
  EXPECT_EQ(ct, bytes(pk.size(), 0x5A));
  EXPECT_EQ(ss, bytes(32, 0x5A));
  // Clears the failure point so later tests draw normally.
  test_rng_fail_at(0);
}

// Key generation draws 32 fresh bytes per attempt and keeps the first
// invertible candidate of each loop.  The expected attempts are found here
// with an independent invertibility test (block determinants).
template <class P>
int attempts_until_invertible(ctr_drbg &d, bool plus_one, const std::vector<int64_t> &betas,
                              ntrup_poly<P> &accepted) {
  // Each attempt draws a 32-byte seed, expands it with SHAKE256 to n/4 bytes (two bits per
  // coefficient), samples a ternary polynomial, scales it by 3, adds 1 to the constant term when
  // asked, transforms it, and accepts it only if every k-coefficient block has a non-zero
  // determinant against its beta. The loop has no bound; it returns the 1-based attempt number.
  for (int attempt = 1;; attempt++) {
    uint8_t seed[32], buf[P::n / 4];
    ctr_drbg_randombytes(&d, seed, 32);
    shake256(buf, sizeof buf, seed, 32);
    ntrup_poly<P> a;
    ntrup_poly_cbd1<P>(a, buf);
    for (int i = 0; i < P::n; i++) a.coeffs[i] = static_cast<int16_t>(3 * a.coeffs[i]);
    if (plus_one) a.coeffs[0] = static_cast<int16_t>(a.coeffs[0] + 1);
    ntrup_ntt<P>(a);
    bool ok = true;
    for (int b = 0; b < P::n / P::k; b++) ok = ok && block_det(a.coeffs + P::k * b, P::k, betas[b]) != 0;
    if (ok) {
      accepted = a;
      return attempt;
    }
  }
}

TYPED_TEST(NtrupKem, KeyGenerationRetriesDrawFreshSeeds) {
  using P = TypeParam;
  std::vector<int64_t> betas = block_constants<P>();
  ASSERT_FALSE(betas.empty());
  int retried = 0;
  for (int i = 0; i < (P::n == 1152 ? 12 : 3); i++) {
    uint8_t seed[48];
    for (int j = 0; j < 48; j++) seed[j] = static_cast<uint8_t>(7 * i + j + 100);
    ctr_drbg d;
    ctr_drbg_init(&d, seed);
    ntrup_poly<P> f, g;
    // f, with the added 1, is drawn first and g after it from the same generator, the order key
    // generation is expected to follow.
    int fa = attempts_until_invertible<P>(d, true, betas, f);
    int ga = attempts_until_invertible<P>(d, false, betas, g);
    retried += (fa > 1) + (ga > 1);

    test_rng_seed(seed);
    test_rng_fail_at(0);
    bytes pk, sk;
    this->keypair(pk, sk);
    // One random call per attempt, which holds only if test_rng seeded with these 48 bytes yields
    // the same stream as d.
    ASSERT_EQ(test_rng_calls(), static_cast<unsigned long>(fa + ga)) << i;
    bytes fb(pk.size());
    // The secret key begins with f packed in transform form.
    ntrup_poly_tobytes<P>(fb.data(), f);
    ASSERT_TRUE(std::equal(fb.begin(), fb.end(), sk.begin())) << i;
    // The public key is g / f: h f = g.
    ntrup_poly<P> h, hf;
    ASSERT_EQ(ntrup_poly_frombytes<P>(h, pk.data()), 0);
    ntrup_poly_basemul<P>(hf, h, f);
    // Compared modulo q, since the product and g may hold different representatives.
    for (int j = 0; j < P::n; j++) ASSERT_EQ(mod(hf.coeffs[j]), mod(g.coeffs[j])) << j;
  }
  // Only the largest variant must have retried on its twelve seeds; the smaller ones run three
  // seeds each.
  if (P::n == 1152) {
    EXPECT_GT(retried, 0);
  }
}

}  // namespace
