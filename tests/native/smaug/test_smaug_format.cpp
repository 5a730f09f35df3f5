// Bit packing for every width in the formats, and the key layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "smaug_test_util.h"

namespace {

// Packs the 256 coefficients at W bits each into 32*W bytes (256*W/8, so 160 bytes at W = 5), then
// checks two directions. Masked random coefficients must pack and unpack to themselves. Random
// bytes must unpack to in-range values and pack back unchanged, which holds only if the layout has
// no unused bits. The same random generator feeds every width, so each trial sees new values.
template <unsigned W>
void check_round_trips(std::mt19937 &rng) {
  SCOPED_TRACE(W);
  smaug_poly a, back;
  // The mask keeps each coefficient inside W bits, e.g. 7 at W = 3.
  for (auto &c : a.coeffs) c = static_cast<uint16_t>(rng() & ((1u << W) - 1));
  uint8_t bytes[32 * W + 1];
  bytes[32 * W] = 0x5A;  // guard: nothing is written past 32*W bytes
  smaug_pack_bits<P128, W>(bytes, &a);
  EXPECT_EQ(bytes[32 * W], 0x5A);
  smaug_unpack_bits<P128, W>(&back, bytes);
  EXPECT_EQ(std::memcmp(&a, &back, sizeof a), 0);

  // Because 256*W is always a multiple of 8, every 32*W-byte string is a full packing, so random
  // input is a fair test.
  uint8_t in[32 * W], out[32 * W];
  fill_random(in, sizeof in, rng);
  smaug_unpack_bits<P128, W>(&back, in);
  for (uint16_t c : back.coeffs) ASSERT_LT(c, 1u << W);
  smaug_pack_bits<P128, W>(out, &back);
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);

  // The scheme's portable forms (a byte loop at W = 8) against the generic
  // bit packing.
  uint8_t generic[32 * W];
  smaug_poly generic_back;
  // This overwrites out, which is no longer needed after the comparison above.
  smaug_pack_bits_portable<P128, W>(out, &a);
  zelm_pack_bits<W>(generic, a.coeffs);
  EXPECT_EQ(std::memcmp(generic, out, sizeof out), 0);
  smaug_unpack_bits_portable<P128, W>(&back, in);
  zelm_unpack_bits<W>(generic_back.coeffs, in);
  EXPECT_EQ(std::memcmp(&generic_back, &back, sizeof back), 0);
}

// The five trials draw fresh values from one fixed-seed generator, so a failure repeats on every
// run.
TEST(SmaugPack, RoundTripsForEveryWidth) {
  std::mt19937 rng(50);
  for (int trial = 0; trial < 5; trial++) {
    check_round_trips<2>(rng);   // secret codes
    check_round_trips<3>(rng);   // TiMER c2
    check_round_trips<4>(rng);   // SMAUG-T192 c2
    check_round_trips<5>(rng);   // SMAUG-T128 c2
    check_round_trips<7>(rng);   // SMAUG-T256 c2
    check_round_trips<8>(rng);   // c1, log_p = 8
    check_round_trips<9>(rng);   // c1, log_p = 9
    check_round_trips<10>(rng);  // b, log_q = 10
    check_round_trips<11>(rng);  // b, log_q = 11
  }
}

// These cases fix the bit order: coefficient c takes bits W*c to W*c + W - 1, counted upward from
// the low bit of byte 0.
TEST(SmaugPack, BitPositions) {
  smaug_poly a{};
  // At width 10, 1023 fills bits 0..9: all of byte 0 (0xFF) and the two low bits of byte 1 (0x03).
  a.coeffs[0] = 1023;
  uint8_t b10[320];
  smaug_pack_bits<P128, 10>(b10, &a);
  EXPECT_EQ(b10[0], 0xFF);
  EXPECT_EQ(b10[1], 0x03);
  for (unsigned i = 2; i < 320; i++) ASSERT_EQ(b10[i], 0) << i;

  smaug_poly b{};
  // At width 11, coefficient 7 starts at bit 77, which is byte 9, bit 5. Its eleven ones take bits
  // 5..7 of byte 9 (0xE0) and all eight bits of byte 10.
  b.coeffs[7] = 2047;
  uint8_t b11[352];
  smaug_pack_bits<P192, 11>(b11, &b);
  EXPECT_EQ(b11[9], 0xE0);
  EXPECT_EQ(b11[10], 0xFF);
  for (unsigned i = 0; i < 352; i++)
    if (i != 9 && i != 10) {
      ASSERT_EQ(b11[i], 0) << i;
    }

  // w = 4: value 2u in the low, 2u + 1 in the high half of byte u.
  smaug_poly c{};
  // Coefficient 2 is the low nibble of byte 1 and coefficient 3 the high nibble, so 0x3 and 0xC
  // combine to 0xC3.
  c.coeffs[2] = 0x3;
  c.coeffs[3] = 0xC;
  uint8_t b4[128];
  smaug_pack_bits<P192, 4>(b4, &c);
  EXPECT_EQ(b4[1], 0xC3);
}

// Secrets use 2 bits per coefficient, so each polynomial takes 64 bytes and k of them fill the
// buffer.
template <class P>
void check_secret_codes() {
  // Codes 0, 1, 2 are +1, 0, -1; code 3 reads as -2 and packs back to 3.
  constexpr size_t bytes = 64 * P::smaug_k;
  uint8_t in[bytes], out[bytes];
  // XOR with the low byte of the index makes the bytes differ, so all four codes show up at every
  // bit pair.
  for (size_t i = 0; i < bytes; i++) in[i] = static_cast<uint8_t>(0xE4 ^ (i & 0xFF));
  smaug_polyvec<P> s;
  smaug_unpack_secret<P>(&s, in);
  for (unsigned i = 0; i < P::smaug_k; i++)
    for (unsigned c = 0; c < 256; c++) {
      // Coefficient c reads the bit pair at 2*(c%4) of byte 64*i + c/4. The expected value 1 -
      // code wraps modulo 2^16, so code 2 gives 0xFFFF and code 3 gives 0xFFFE.
      unsigned code = (in[64 * i + c / 4] >> (2 * (c % 4))) & 3u;
      ASSERT_EQ(s.vec[i].coeffs[c], static_cast<uint16_t>(1 - static_cast<int>(code)));
    }
  smaug_pack_secret<P>(out, &s);
  EXPECT_EQ(std::memcmp(in, out, bytes), 0);

  uint8_t all3[bytes];
  // 0xFF makes every code 3, the value outside +1/0/-1 that must still pack back to the same
  // bytes.
  std::memset(all3, 0xFF, bytes);
  smaug_unpack_secret<P>(&s, all3);
  EXPECT_EQ(s.vec[0].coeffs[0], static_cast<uint16_t>(-2));
  smaug_pack_secret<P>(out, &s);
  EXPECT_EQ(std::memcmp(all3, out, bytes), 0);
}

template <class P>
class SmaugSecretCodes : public ::testing::Test {};
// The secret-code check runs only over SmaugTVariants, while the layout check covers AllVariants.
TYPED_TEST_SUITE(SmaugSecretCodes, SmaugTVariants, VariantNames);

template <class P>
class SmaugFormat : public ::testing::Test {};
TYPED_TEST_SUITE(SmaugFormat, AllVariants, VariantNames);

TYPED_TEST(SmaugSecretCodes, SecretCodes) {
  check_secret_codes<TypeParam>();
}

template <class P>
void check_layouts() {
  using S = smaug_sizes<P>;
  // The seed depends on log_p_prime, so each variant draws different bytes.
  std::mt19937 rng(60 + P::smaug_log_p_prime);

  uint8_t pk[S::public_key_bytes], pk2[S::public_key_bytes];
  fill_random(pk, sizeof pk, rng);
  smaug_public_key<P> key;
  smaug_unpack_public_key<P>(&key, pk);
  smaug_pack_public_key<P>(pk2, key.seed_a, &key.b);
  EXPECT_EQ(std::memcmp(pk, pk2, sizeof pk), 0);
  smaug_matrix<P> a;
  // Expanding the matrix straight from the public-key bytes must match the key's own matrix, so
  // the matrix seed sits at the start of the public key.
  smaug_expand_matrix<P>(&a, pk);
  EXPECT_EQ(std::memcmp(&a, &key.a, sizeof a), 0);

  uint8_t ct[S::ciphertext_bytes], ct2[S::ciphertext_bytes];
  fill_random(ct, sizeof ct, rng);
  smaug_ciphertext<P> c;
  smaug_unpack_ciphertext<P>(&c, ct);
  // Coefficients unpacked from any bytes must fall below 2^log_p for c1 and 2^log_p_prime for c2.
  // Repacking must reproduce the input, so every byte string is a valid ciphertext layout.
  for (unsigned c1 = 0; c1 < P::smaug_k; c1++)
    for (uint16_t v : c.c1.vec[c1].coeffs) ASSERT_LT(v, 1u << P::smaug_log_p);
  for (uint16_t v : c.c2.coeffs) ASSERT_LT(v, 1u << P::smaug_log_p_prime);
  smaug_pack_ciphertext<P>(ct2, &c.c1, &c.c2);
  EXPECT_EQ(std::memcmp(ct, ct2, sizeof ct), 0);
}

TYPED_TEST(SmaugFormat, LayoutsRoundTrip) {
  check_layouts<TypeParam>();
}

}  // namespace
