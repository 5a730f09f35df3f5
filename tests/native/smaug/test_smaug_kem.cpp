// The KEM: round trips, the random draws of the entry points, implicit
// rejection and TiMER's message coding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "smaug_test_util.h"
#include "support/test_rng.h"

namespace {

using bytes = std::vector<uint8_t>;

// Maps each parameter type to the name looked up in the scheme registry.
template <class P> const char *id_of();
template <> const char *id_of<P128>() { return "SMAUG-T128"; }
template <> const char *id_of<P192>() { return "SMAUG-T192"; }
template <> const char *id_of<P256>() { return "SMAUG-T256"; }
template <> const char *id_of<PTimer>() { return "TiMER"; }

void seed_rng(uint8_t tag) {
  // Each byte of the 48-byte seed is tag + 7*i, e.g. 2, 9, 16, ... for tag 2, so reseeding with
  // the same tag replays the same draws.
  uint8_t seed[48];
  for (unsigned i = 0; i < 48; i++) seed[i] = static_cast<uint8_t>(tag + 7 * i);
  test_rng_seed(seed);
}

// Bytes 32..63 of G(d || H(ciphertext)), computed here from the definition.
bytes rejection_key(const uint8_t d[32], const bytes &ct) {
  // The 32-byte SHA3-256 hash of the ciphertext fills input[32..63], so the SHAKE256 input is
  // exactly 64 bytes.
  uint8_t input[64], out[64];
  std::memcpy(input, d, 32);
  sha3_256(input + 32, ct.data(), ct.size());
  shake256(out, 64, input, 64);
  return bytes(out + 32, out + 64);
}

template <class P>
struct keys {
  // Buffers are sized from each variant's constants and start zero-filled.
  bytes pk = bytes(smaug_sizes<P>::public_key_bytes);
  bytes sk = bytes(smaug_sizes<P>::secret_key_bytes);
};

template <class P>
void check_round_trips_and_alignment() {
  SCOPED_TRACE(id_of<P>());
  const kem_scheme *row = find_kem_scheme(id_of<P>());
  ASSERT_NE(row, nullptr);
  for (uint8_t trial = 0; trial < 10; trial++) {
    seed_rng(trial);
    keys<P> k;
    ASSERT_EQ(row->keypair(k.pk.data(), k.sk.data()), 0);
    // The secret key carries a full copy of the public key at public_key_offset.
    EXPECT_EQ(std::memcmp(k.sk.data() + smaug_sizes<P>::public_key_offset, k.pk.data(),
                          k.pk.size()), 0);
    bytes ct(row->ciphertext_bytes), ss(32), ss2(32);
    ASSERT_EQ(row->encapsulate(ct.data(), ss.data(), k.pk.data()), 0);
    ASSERT_EQ(row->decapsulate(ss2.data(), ct.data(), k.sk.data()), 0);
    EXPECT_EQ(ss, ss2);

    // The same draws through buffers at odd addresses give the same bytes.
    seed_rng(trial);
    bytes big(1 + k.pk.size() + 1 + k.sk.size() + 1 + ct.size() + 1 + 32 + 1 + 32);
    uint8_t *pk = big.data() + 1, *sk = pk + k.pk.size() + 1, *c = sk + k.sk.size() + 1,
            *s = c + ct.size() + 1, *s2 = s + 32 + 1;
    ASSERT_EQ(row->keypair(pk, sk), 0);
    ASSERT_EQ(row->encapsulate(c, s, pk), 0);
    ASSERT_EQ(row->decapsulate(s2, c, sk), 0);
    EXPECT_EQ(std::memcmp(pk, k.pk.data(), k.pk.size()), 0);
    EXPECT_EQ(std::memcmp(sk, k.sk.data(), k.sk.size()), 0);
    EXPECT_EQ(std::memcmp(c, ct.data(), ct.size()), 0);
    EXPECT_EQ(std::memcmp(s, ss.data(), 32), 0);
    EXPECT_EQ(std::memcmp(s2, ss.data(), 32), 0);
  }
}

template <class P>
class SmaugKem : public ::testing::Test {};
TYPED_TEST_SUITE(SmaugKem, AllVariants, VariantNames);

TYPED_TEST(SmaugKem, RoundTripsAtAnyAlignment) {
  check_round_trips_and_alignment<TypeParam>();
}

// keypair draws d then seed (32 bytes each); encapsulation draws the message
// (32 bytes, TiMER 16).  A reference generator run alongside shows both the
// order and the sizes: the draw after them must match too.
template <class P>
void check_draws() {
  // test_rng_calls counts the draws: two after keypair and three after encapsulation. The
  // reference CTR-DRBG shares the seed, and its outputs are fed to the deterministic entry points
  // to rebuild the expected keys and ciphertext.
  SCOPED_TRACE(id_of<P>());
  const kem_scheme *row = find_kem_scheme(id_of<P>());
  uint8_t seed[48];
  for (unsigned i = 0; i < 48; i++) seed[i] = static_cast<uint8_t>(3 * i + 1);
  test_rng_seed(seed);
  ctr_drbg ref;
  ctr_drbg_init(&ref, seed);

  keys<P> k, want;
  ASSERT_EQ(row->keypair(k.pk.data(), k.sk.data()), 0);
  EXPECT_EQ(test_rng_calls(), 2u);
  uint8_t d[32], s[32];
  ctr_drbg_randombytes(&ref, d, 32);
  ctr_drbg_randombytes(&ref, s, 32);
  smaug_kem_keypair_from_seeds<P>(want.pk.data(), want.sk.data(), d, s);
  EXPECT_EQ(k.pk, want.pk);
  EXPECT_EQ(k.sk, want.sk);

  bytes ct(row->ciphertext_bytes), ss(32), want_ct(row->ciphertext_bytes), want_ss(32);
  ASSERT_EQ(row->encapsulate(ct.data(), ss.data(), k.pk.data()), 0);
  EXPECT_EQ(test_rng_calls(), 3u);
  uint8_t message[P::smaug_message_bytes];
  ctr_drbg_randombytes(&ref, message, sizeof message);
  smaug_kem_encapsulate_from_message<P>(want_ct.data(), want_ss.data(), k.pk.data(), message);
  EXPECT_EQ(ct, want_ct);
  EXPECT_EQ(ss, want_ss);

  // Decapsulation draws nothing.
  ASSERT_EQ(row->decapsulate(ss.data(), ct.data(), k.sk.data()), 0);
  EXPECT_EQ(test_rng_calls(), 3u);
  uint8_t next[16], want_next[16];
  // The next 16 bytes match the reference only if the entry points consumed exactly 32 + 32 +
  // message bytes, in that order.
  random_bytes(next, 16);
  ctr_drbg_randombytes(&ref, want_next, 16);
  EXPECT_EQ(std::memcmp(next, want_next, 16), 0);
}

TYPED_TEST(SmaugKem, DrawOrderAndSizes) {
  check_draws<TypeParam>();
}

template <class P>
void check_draw_failures() {
  // Keypair is made to fail on each of its two draws in turn. On failure it must return -1 and
  // leave both 0xA5-filled buffers untouched.
  SCOPED_TRACE(id_of<P>());
  const kem_scheme *row = find_kem_scheme(id_of<P>());
  for (unsigned failing : {1u, 2u}) {
    seed_rng(9);
    test_rng_fail_at(failing);
    keys<P> k;
    std::fill(k.pk.begin(), k.pk.end(), 0xA5);
    std::fill(k.sk.begin(), k.sk.end(), 0xA5);
    EXPECT_EQ(row->keypair(k.pk.data(), k.sk.data()), -1);
    for (uint8_t b : k.pk) ASSERT_EQ(b, 0xA5);
    for (uint8_t b : k.sk) ASSERT_EQ(b, 0xA5);
  }
  seed_rng(9);
  test_rng_fail_at(0);
  keys<P> k;
  ASSERT_EQ(row->keypair(k.pk.data(), k.sk.data()), 0);
  // After a good keypair, encapsulation's single draw is made to fail, and its outputs must stay
  // 0xA5.
  test_rng_fail_at(1);
  bytes ct(row->ciphertext_bytes, 0xA5), ss(32, 0xA5);
  EXPECT_EQ(row->encapsulate(ct.data(), ss.data(), k.pk.data()), -1);
  for (uint8_t b : ct) ASSERT_EQ(b, 0xA5);
  for (uint8_t b : ss) ASSERT_EQ(b, 0xA5);
  // The generator's failure setting is shared state, so it is turned off again before other tests
  // run.
  test_rng_fail_at(0);
}

TYPED_TEST(SmaugKem, FailedDrawWritesNothing) {
  check_draw_failures<TypeParam>();
}

template <class P>
void check_implicit_rejection() {
  // Keys come from fixed mt19937 bytes through the deterministic keypair, so the expected
  // rejection key can be rebuilt from d.
  SCOPED_TRACE(id_of<P>());
  using S = smaug_sizes<P>;
  std::mt19937 rng(70 + P::smaug_log_p_prime);
  uint8_t d[32], seed[32], message[P::smaug_message_bytes];
  fill_random(d, 32, rng);
  fill_random(seed, 32, rng);
  fill_random(message, sizeof message, rng);
  keys<P> k;
  smaug_kem_keypair_from_seeds<P>(k.pk.data(), k.sk.data(), d, seed);
  // The same key pair with another d.
  keys<P> k2 = k;
  // Flipping one bit of d leaves a valid ciphertext decapsulating to the same shared secret under
  // both keys, since d is used only on rejection.
  k2.sk[S::d_offset] ^= 1;

  bytes ct(S::ciphertext_bytes), ss(32), out(32), out2(32);
  smaug_kem_encapsulate_from_message<P>(ct.data(), ss.data(), k.pk.data(), message);
  smaug_kem_decapsulate<P>(out.data(), ct.data(), k.sk.data());
  smaug_kem_decapsulate<P>(out2.data(), ct.data(), k2.sk.data());
  EXPECT_EQ(out, ss);
  EXPECT_EQ(out2, ss);

  // First byte, last c1 byte, first and last c2 byte, low and high bits.
  const size_t c2 = P::smaug_k * S::poly_p_bytes;
  for (size_t at : {size_t{0}, c2 - 1, c2, S::ciphertext_bytes - 1}) {
    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
      bytes bad = ct;
      bad[at] ^= flip;
      smaug_kem_decapsulate<P>(out.data(), bad.data(), k.sk.data());
      // A corrupted ciphertext must give G(d || H(bad)), give the same bytes on a repeat call, and
      // give a different output under the key with the altered d.
      EXPECT_EQ(out, rejection_key(d, bad)) << at;
      smaug_kem_decapsulate<P>(out2.data(), bad.data(), k.sk.data());
      EXPECT_EQ(out, out2) << at;
      smaug_kem_decapsulate<P>(out2.data(), bad.data(), k2.sk.data());
      EXPECT_NE(out, out2) << at;
    }
  }

  // The embedded public key is the one re-encrypted under: altering it turns
  // a valid ciphertext into a rejected one.
  keys<P> k3 = k;
  // Offset 40 lies inside the embedded public key. Re-encryption under the altered key no longer
  // matches, so the output is the rejection key built from d and the unchanged ciphertext.
  k3.sk[S::public_key_offset + 40] ^= 0x10;
  smaug_kem_decapsulate<P>(out.data(), ct.data(), k3.sk.data());
  EXPECT_EQ(out, rejection_key(d, ct));
}

TYPED_TEST(SmaugKem, ImplicitRejection) {
  check_implicit_rejection<TypeParam>();
}

// (coins || K) = G(message || H(pk)): 48 input bytes for TiMER, 64 otherwise.
template <class P>
void check_hash_input() {
  // Keypair generation must be deterministic in (d, seed). The expected 64-byte G output is
  // computed by hand: its first bytes are passed to encryption as coins, and bytes 32..63 must
  // equal the shared secret.
  SCOPED_TRACE(id_of<P>());
  using S = smaug_sizes<P>;
  std::mt19937 rng(80);
  uint8_t d[32], seed[32], message[P::smaug_message_bytes];
  fill_random(d, 32, rng);
  fill_random(seed, 32, rng);
  fill_random(message, sizeof message, rng);
  keys<P> k;
  smaug_kem_keypair_from_seeds<P>(k.pk.data(), k.sk.data(), d, seed);
  keys<P> again;
  smaug_kem_keypair_from_seeds<P>(again.pk.data(), again.sk.data(), d, seed);
  EXPECT_EQ(k.pk, again.pk);
  EXPECT_EQ(k.sk, again.sk);

  bytes input(message, message + sizeof message);
  input.resize(input.size() + 32);
  sha3_256(input.data() + sizeof message, k.pk.data(), k.pk.size());
  // 16 + 32 = 48 bytes for TiMER's 16-byte message, 32 + 32 = 64 otherwise.
  EXPECT_EQ(input.size(), P::smaug_message_bytes == 16 ? 48u : 64u);
  uint8_t g[64];
  shake256(g, 64, input.data(), input.size());

  bytes ct(S::ciphertext_bytes), ss(32), want_ct(S::ciphertext_bytes);
  smaug_kem_encapsulate_from_message<P>(ct.data(), ss.data(), k.pk.data(), message);
  smaug_indcpa_encrypt<P>(want_ct.data(), k.pk.data(), message, g);
  EXPECT_EQ(ct, want_ct);
  EXPECT_EQ(ss, bytes(g + 32, g + 64));

  uint8_t decrypted[P::smaug_message_bytes];
  smaug_indcpa_decrypt<P>(decrypted, k.sk.data(), ct.data());
  EXPECT_EQ(std::memcmp(decrypted, message, sizeof message), 0);

  // Decryption failures are far too rare to ever be seen: any one is a bug.
  for (int trial = 0; trial < 200; trial++) {
    // 200 random message and coin pairs must each decrypt exactly.
    uint8_t coins[32];
    fill_random(message, sizeof message, rng);
    fill_random(coins, sizeof coins, rng);
    smaug_indcpa_encrypt<P>(ct.data(), k.pk.data(), message, coins);
    smaug_indcpa_decrypt<P>(decrypted, k.sk.data(), ct.data());
    ASSERT_EQ(std::memcmp(decrypted, message, sizeof message), 0) << trial;
  }
}

TYPED_TEST(SmaugKem, HashInputs) {
  check_hash_input<TypeParam>();
}

TEST(TimerCode, EncodesTwoCopiesOf32767) {
  // Message bit i is bit i&7 of byte i>>3. It sets both copies, coefficients i and i + 128, to
  // 32767, so bits 0 and 127 are the first and last.
  uint8_t message[16] = {0};
  message[0] = 0x01;   // bit 0
  message[15] = 0x80;  // bit 127
  smaug_poly t;
  timer_d2_encode(&t, message);
  for (unsigned i = 0; i < 128; i++) {
    uint16_t want = (i == 0 || i == 127) ? 32767 : 0;
    ASSERT_EQ(t.coeffs[i], want) << i;
    ASSERT_EQ(t.coeffs[i + 128], want) << i;
  }
}

TEST(TimerCode, DecodesFromBothCopies) {
  // (first copy, second copy) -> bit, with d = |v - 32767|: 1 exactly when
  // d1 + d2 < 32767.
  struct Case { uint16_t v1, v2; unsigned bit; };
  const Case cases[] = {
      {0, 0, 0},              // 32767 + 32767
      {32768, 32768, 1},      // 1 + 1
      {32767, 32767, 1},      // 0 + 0
      {32768, 0, 0},          // 1 + 32767 = 32768
      {16384, 16384, 1},      // 16383 + 16383 = 32766
      {16128, 16384, 0},      // 16639 + 16383 = 33022
      {49152, 49152, 0},      // 16385 + 16385
      {49152, 16384, 0},      // 16385 + 16383 = 32768
      {48896, 16384, 1},      // 16129 + 16383 = 32512
      {65280, 32768, 1},      // 32513 + 1
      {65280, 65280, 0},      // 32513 + 32513
  };
  for (const Case &c : cases) {
    // Every other coefficient stays 0, whose distance sum 32767 + 32767 decodes to 0, so only bit
    // i may come out set. Positions 0, 77 and 127 cover both ends and a bit inside a byte.
    for (unsigned i : {0u, 77u, 127u}) {
      smaug_poly v{};
      v.coeffs[i] = c.v1;
      v.coeffs[i + 128] = c.v2;
      uint8_t message[16];
      timer_d2_decode(message, &v);
      for (unsigned j = 0; j < 128; j++)
        ASSERT_EQ((message[j >> 3] >> (j & 7)) & 1u, j == i ? c.bit : 0u)
            << c.v1 << " " << c.v2 << " at " << i;
    }
  }
}

}  // namespace
