// rANS coding and the byte formats: the single-value state, alphabets and
// capacity, the strict decoder, signature layout and key fields.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "haetae/packing.h"
#include "haetae/rans.h"
#include "haetae/sign.h"

namespace {

// Values drawn with the table's own probabilities.
void draw(haetae_poly *v, size_t n, const haetae_rans_table &t, std::mt19937 &rng) {
  // Each index i goes to polynomial i / 256, coefficient i % 256, so v must hold at least ceil(n /
  // 256) polynomials; a uniform slot among the 1024 picks each symbol with probability freq /
  // 1024, since the table gives one symbol per slot.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t slot = rng() % 1024;
    v[i / 256].coeffs[i % 256] = t.value[t.symbol[slot]];
  }
}

TEST(HaetaeCodes, TablesSumTo1024) {
  const haetae_rans_table *tables[] = {&haetae_codes<haetae_params_mode2>::z1, &haetae_codes<haetae_params_mode2>::hint,
                                       &haetae_codes<haetae_params_mode3>::z1, &haetae_codes<haetae_params_mode3>::hint,
                                       &haetae_codes<haetae_params_mode5>::z1, &haetae_codes<haetae_params_mode5>::hint};
  for (const haetae_rans_table *t : tables) {
    // The last symbol's start plus its frequency reaching 1024 means the frequencies tile all 1024
    // slots, and slot 1023 must belong to the last symbol.
    EXPECT_EQ(t->start[t->count - 1] + t->freq[t->count - 1], 1024u);
    EXPECT_EQ(t->symbol[1023], t->count - 1);
  }
  EXPECT_EQ(haetae_codes<haetae_params_mode2>::hint.count, 13);
  EXPECT_EQ(haetae_codes<haetae_params_mode5>::hint.count, 33);
  EXPECT_EQ(haetae_codes<haetae_params_mode5>::z1.count, 19);
}

TEST(HaetaeCodes, SingleValue) {
  // Hint value 0 of mode 2 (f = 382, start 0) from x = 2^23, no renormalisation.
  const uint32_t x = (8388608u / 382) * 1024 + 8388608u % 382;
  haetae_poly v{};
  uint8_t out[8];
  ASSERT_EQ(haetae_rans_encode(out, 4, &v, 1, haetae_codes<haetae_params_mode2>::hint), 4u);
  const uint8_t want[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8),
                           static_cast<uint8_t>(x >> 16), static_cast<uint8_t>(x >> 24)};
  EXPECT_EQ(std::memcmp(out, want, 4), 0);
  haetae_poly back;
  // Preset to a value outside the result so the check proves the decoder wrote the coefficient.
  back.coeffs[0] = 99;
  EXPECT_EQ(haetae_rans_decode(&back, 1, haetae_codes<haetae_params_mode2>::hint, out, 4), 0);
  EXPECT_EQ(back.coeffs[0], 0);
  // Four bytes are needed and only three are offered, so the encoder reports failure with length
  // 0.
  EXPECT_EQ(haetae_rans_encode(out, 3, &v, 1, haetae_codes<haetae_params_mode2>::hint), 0u);
}

// Only coefficient 100 changes between cases and the rest stay 0, so a zero length can only come
// from that value; for mode-2 hints the boundaries fit 0..6 plus 246..251, thirteen values, and
// for mode 5 0..16 plus 488..503, thirty-three, matching the counts checked above.
TEST(HaetaeCodes, ValuesOutsideTheAlphabet) {
  haetae_poly v{};
  uint8_t out[256];
  struct Case {
    const haetae_rans_table *table;
    int32_t value;
    bool codable;
  };
  const Case cases[] = {
      {&haetae_codes<haetae_params_mode2>::z1, 6, true},      {&haetae_codes<haetae_params_mode2>::z1, -6, true},
      {&haetae_codes<haetae_params_mode2>::z1, 7, false},     {&haetae_codes<haetae_params_mode2>::z1, -7, false},
      {&haetae_codes<haetae_params_mode2>::hint, 6, true},    {&haetae_codes<haetae_params_mode2>::hint, 7, false},
      {&haetae_codes<haetae_params_mode2>::hint, 245, false}, {&haetae_codes<haetae_params_mode2>::hint, 246, true},
      {&haetae_codes<haetae_params_mode2>::hint, 252, false}, {&haetae_codes<haetae_params_mode2>::hint, -1, false},
      {&haetae_codes<haetae_params_mode5>::hint, 16, true},   {&haetae_codes<haetae_params_mode5>::hint, 17, false},
      {&haetae_codes<haetae_params_mode5>::hint, 487, false}, {&haetae_codes<haetae_params_mode5>::hint, 488, true},
      {&haetae_codes<haetae_params_mode5>::hint, 504, false}, {&haetae_codes<haetae_params_mode5>::z1, 10, false},
      {&haetae_codes<haetae_params_mode3>::z1, -8, true},     {&haetae_codes<haetae_params_mode3>::hint, 243, false},
  };
  for (const Case &c : cases) {
    v.coeffs[100] = c.value;
    const size_t len = haetae_rans_encode(out, sizeof out, &v, 256, *c.table);
    EXPECT_EQ(len != 0, c.codable) << c.value;
  }
}

TEST(HaetaeCodes, RoundTripAndStrictDecoder) {
  std::mt19937 rng(11);
  const haetae_rans_table *tables[] = {&haetae_codes<haetae_params_mode2>::z1, &haetae_codes<haetae_params_mode2>::hint,
                                       &haetae_codes<haetae_params_mode3>::z1, &haetae_codes<haetae_params_mode3>::hint,
                                       &haetae_codes<haetae_params_mode5>::z1, &haetae_codes<haetae_params_mode5>::hint};
  for (const haetae_rans_table *t : tables) {
    haetae_poly v[4], back[4];
    draw(v, 1024, *t, rng);
    // One spare byte past the 1024-byte capacity lets the leftover-byte case append a byte without
    // leaving the vector.
    std::vector<uint8_t> code(1024 + 1);
    const size_t len = haetae_rans_encode(code.data(), 1024, v, 1024, *t);
    ASSERT_GT(len, 4u);
    ASSERT_EQ(haetae_rans_decode(back, 1024, *t, code.data(), len), 0);
    ASSERT_EQ(std::memcmp(back, v, sizeof v), 0);
    // leftover byte, missing byte
    code[len] = 0;
    EXPECT_EQ(haetae_rans_decode(back, 1024, *t, code.data(), len + 1), 1);
    EXPECT_EQ(haetae_rans_decode(back, 1024, *t, code.data(), len - 1), 1);
    // one value fewer or more than coded
    EXPECT_EQ(haetae_rans_decode(back, 1023, *t, code.data(), len), 1);
    // initial state out of range
    std::vector<uint8_t> bad(code.begin(), code.begin() + len);
    // The first four bytes hold the state little-endian: FF FF 7F 00 is 2^23 - 1, just below the
    // state the encoder starts from.
    bad[0] = 0xFF, bad[1] = 0xFF, bad[2] = 0x7F, bad[3] = 0x00;
    EXPECT_EQ(haetae_rans_decode(back, 1024, *t, bad.data(), len), 1);
    // FF FF 00 80 gives 0x8000FFFF, at or above 2^31, also rejected.
    bad[3] = 0x80, bad[2] = 0x00;
    EXPECT_EQ(haetae_rans_decode(back, 1024, *t, bad.data(), len), 1);
    // Three bytes cannot even hold the initial state.
    EXPECT_EQ(haetae_rans_decode(back, 1024, *t, code.data(), 3), 1);
  }
}

TEST(HaetaeCodes, CapacityIsNeverExceeded) {
  // 1024 values of frequency 1 need 1280 bytes: no room in 1024.
  haetae_poly v[4];
  for (auto &p : v)
    for (int32_t &c : p.coeffs) c = 6;
  // The 0xAA filler past the 1024-byte capacity shows a failed encode never writes beyond the
  // limit it was given.
  std::vector<uint8_t> out(1024 + 64, 0xAA);
  EXPECT_EQ(haetae_rans_encode(out.data(), 1024, v, 1024, haetae_codes<haetae_params_mode2>::z1), 0u);
  for (size_t i = 1024; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA);
  // 700 of them fit (about 930 bytes).
  for (int i = 700; i < 1024; ++i) v[i / 256].coeffs[i % 256] = 0;
  haetae_poly back[4];
  const size_t len = haetae_rans_encode(out.data(), 1024, v, 1024, haetae_codes<haetae_params_mode2>::z1);
  // Each frequency-1 value costs log2(1024 / 1) = 10 bits, so 700 of them take 700 * 10 / 8 = 875
  // bytes before the 324 zeros are added.
  ASSERT_GT(len, 875u);
  EXPECT_EQ(haetae_rans_decode(back, 1024, haetae_codes<haetae_params_mode2>::z1, out.data(), len), 0);
}

// Builds a real signature from fixed seeds, then checks that unpacking and repacking reproduce it
// byte for byte, that the two length bytes at the end of the fixed part set how many bytes are in
// use, that the rest is zero padding, and that the decoder rejects impossible lengths and nonzero
// padding.
template <class P>
void signature_layout() {
  uint8_t seed[32] = {9}, rnd[32] = {4};
  static uint8_t pk[haetae_sizes<P>::public_key_bytes], sk[haetae_sizes<P>::secret_key_bytes], sig[P::SIGNATURE_BYTES];
  haetae_keypair_from_seed<P>(pk, sk, seed);
  const uint8_t msg[3] = {1, 2, 3};
  haetae_sign_with_randomness<P>(sig, msg, 3, msg, 0, rnd, sk);

  haetae_poly c, low[P::L], high[P::L], h[P::K];
  ASSERT_EQ(haetae_unpack_sig<P>(&c, low, high, h, sig), 0);
  static uint8_t again[P::SIGNATURE_BYTES];
  ASSERT_EQ(haetae_pack_sig<P>(again, &c, low, high, h), 0);
  EXPECT_EQ(std::memcmp(again, sig, sizeof sig), 0);

  const size_t fixed = 34 + 256 * P::L;
  // The two bytes before the end of the fixed part each store a code length minus its base length,
  // one for the z1 high code and one for the hint code.
  const size_t used = fixed + sig[fixed - 2] + P::Z1_BASE_LENGTH + sig[fixed - 1] +
                      P::HINT_BASE_LENGTH;
  ASSERT_LE(used, P::SIGNATURE_BYTES);
  for (size_t i = used; i < P::SIGNATURE_BYTES; ++i) ASSERT_EQ(sig[i], 0);

  static uint8_t bad[P::SIGNATURE_BYTES];
  std::memcpy(bad, sig, sizeof sig);
  // With both length bytes at their maximum the stated lengths exceed the signature size for mode
  // 2, as the check in SignatureLayout shows: 1058 + 255 + 132 + 255 + 7 is larger than
  // SIGNATURE_BYTES.
  bad[fixed - 2] = 255;
  bad[fixed - 1] = 255;
  EXPECT_EQ(haetae_unpack_sig<P>(&c, low, high, h, bad), 1);
  if (used < P::SIGNATURE_BYTES) {
    std::memcpy(bad, sig, sizeof sig);
    bad[P::SIGNATURE_BYTES - 1] = 1;
    EXPECT_EQ(haetae_unpack_sig<P>(&c, low, high, h, bad), 1);
  }
  // A high part outside the alphabet cannot be packed.
  ASSERT_EQ(haetae_unpack_sig<P>(&c, low, high, h, sig), 0);
  // One coefficient past the alphabet is enough to make the whole pack fail with 1.
  high[P::L - 1].coeffs[255] = P::Z1_ALPHABET + 1;
  EXPECT_EQ(haetae_pack_sig<P>(again, &c, low, high, h), 1);
}

TEST(HaetaeCodes, SignatureLayout) {
  signature_layout<haetae_params_mode2>();
  signature_layout<haetae_params_mode3>();
  signature_layout<haetae_params_mode5>();
  // Both length bytes 255 exceed the size of a mode-2 signature.
  EXPECT_GT(1058u + 255 + 132 + 255 + 7, haetae_params_mode2::SIGNATURE_BYTES);
}

TEST(HaetaeCodes, SecretKeyFields) {
  uint8_t sk[haetae_sizes<haetae_params_mode2>::secret_key_bytes] = {};
  // s1: 2-bit fields 0, 1, 2, 3 read as 1, 0, -1, -2
  sk[haetae_sizes<haetae_params_mode2>::public_key_bytes] = 0xE4;
  // e: 3-bit fields 0..7 read as 2..-5 (8 fields in 3 bytes)
  uint8_t *e = sk + haetae_sizes<haetae_params_mode2>::public_key_bytes + 192;
  const uint32_t fields = 0 | 1 << 3 | 2 << 6 | 3 << 9 | 4 << 12 | 5 << 15 | 6 << 18 | 7 << 21;
  e[0] = static_cast<uint8_t>(fields), e[1] = static_cast<uint8_t>(fields >> 8),
  e[2] = static_cast<uint8_t>(fields >> 16);
  sk[haetae_sizes<haetae_params_mode2>::secret_key_bytes - 32] = 0x5A;
  haetae_poly s1[3], ev[2];
  uint8_t key[32];
  haetae_unpack_sk<haetae_params_mode2>(s1, ev, key, sk);
  const int32_t ws[4] = {1, 0, -1, -2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s1[0].coeffs[i], ws[i]);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ev[0].coeffs[i], 2 - i);
  // The remaining bytes are zero, and field 0 reads as 2, so the second e polynomial starts at 2.
  EXPECT_EQ(ev[1].coeffs[0], 2);
  EXPECT_EQ(key[0], 0x5A);

  // Packing is the inverse on the ranges key generation produces.
  uint8_t pk[haetae_sizes<haetae_params_mode2>::public_key_bytes] = {3};
  for (int i = 0; i < 256; ++i) {
    s1[1].coeffs[i] = i % 3 - 1;
    ev[1].coeffs[i] = i % 5 - 2;
  }
  s1[0] = s1[2] = s1[1];
  ev[0] = ev[1];
  uint8_t packed[haetae_sizes<haetae_params_mode2>::secret_key_bytes];
  haetae_pack_sk<haetae_params_mode2>(packed, pk, s1, ev, key);
  haetae_poly s1b[3], eb[2];
  uint8_t keyb[32];
  haetae_unpack_sk<haetae_params_mode2>(s1b, eb, keyb, packed);
  EXPECT_EQ(std::memcmp(s1b, s1, sizeof s1), 0);
  EXPECT_EQ(std::memcmp(eb, ev, sizeof ev), 0);
  EXPECT_EQ(std::memcmp(packed, pk, sizeof pk), 0);
}

TEST(HaetaeCodes, PublicKeyFields) {
  haetae_poly b[4];
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 256; ++i) b[j].coeffs[i] = (i * 131 + j * 7919) % 32257;
  b[0].coeffs[0] = 32256;
  uint8_t seed[32] = {1, 2}, seed2[32];
  uint8_t pk2[haetae_sizes<haetae_params_mode2>::public_key_bytes], pk5[haetae_sizes<haetae_params_mode5>::public_key_bytes];
  haetae_pack_pk<haetae_params_mode2>(pk2, seed, b);
  // 15 bits little-endian: 32256 = 0x7E00, then value 1 (131) from bit 15
  EXPECT_EQ(pk2[32], 0x00);
  EXPECT_EQ(pk2[33], 0x7E | ((131 & 1) << 7));
  haetae_poly back[4];
  haetae_unpack_pk<haetae_params_mode2>(seed2, back, pk2);
  // Only the first two polynomials are compared for mode 2.
  EXPECT_EQ(std::memcmp(back, b, 2 * sizeof b[0]), 0);
  EXPECT_EQ(std::memcmp(seed2, seed, 32), 0);
  for (int i = 0; i < 256; ++i) b[3].coeffs[i] = 64512 - i;
  haetae_pack_pk<haetae_params_mode5>(pk5, seed, b);
  // Mode 5 uses 16-bit fields, so polynomial 3 starts 3 * 512 bytes after the seed, and 64512 =
  // 0xFC00 is stored low byte first.
  EXPECT_EQ(pk5[32 + 3 * 512], 0x00);
  EXPECT_EQ(pk5[32 + 3 * 512 + 1], 0xFC);
  haetae_unpack_pk<haetae_params_mode5>(seed2, back, pk5);
  EXPECT_EQ(std::memcmp(back, b, sizeof b), 0);
}

TEST(HaetaeCodes, CommitmentBytes) {
  haetae_poly w1[4], parity{};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 256; ++i) w1[j].coeffs[i] = (i + 3 * j) % 252;
  parity.coeffs[0] = 1;
  parity.coeffs[9] = 1;
  parity.coeffs[255] = 1;
  uint8_t out2[haetae_params_mode2::CHALLENGE_HASH_INPUT];
  haetae_pack_commitment<haetae_params_mode2>(out2, w1, &parity);
  // Mode 2 stores one byte per coefficient at a stride of 288 bytes per polynomial:
  // w1[1].coeffs[5] = (5 + 3) % 252 = 8 sits at 288 + 5, and the 32 bytes after each 256 stay
  // zero.
  EXPECT_EQ(out2[5], 5);
  EXPECT_EQ(out2[288 + 5], 8);
  for (int i = 256; i < 288; ++i) ASSERT_EQ(out2[i], 0);
  // Parity follows the two polynomials at 2 * 288 = 576, one bit per coefficient with the lowest
  // bit first: coefficient 9 is bit 1 of byte 577, and coefficient 255 is bit 7 of byte 607.
  EXPECT_EQ(out2[576], 0x01);
  EXPECT_EQ(out2[577], 0x02);
  EXPECT_EQ(out2[607], 0x80);

  for (int i = 0; i < 256; ++i) w1[0].coeffs[i] = 503 - i;
  uint8_t out5[haetae_params_mode5::CHALLENGE_HASH_INPUT];
  haetae_pack_commitment<haetae_params_mode5>(out5, w1, &parity);
  // 503 = 0x1F7 in 9 bits, then 502 from bit 9
  EXPECT_EQ(out5[0], 0xF7);
  EXPECT_EQ(out5[1], 0x01 | ((502 & 0x7F) << 1));
  // At 9 bits per coefficient each mode-5 polynomial fills exactly 288 bytes, so parity starts at
  // 4 * 288 = 1152 and ends at 1183.
  EXPECT_EQ(out5[1152], 0x01);
  EXPECT_EQ(out5[1183], 0x80);
}

}  // namespace
