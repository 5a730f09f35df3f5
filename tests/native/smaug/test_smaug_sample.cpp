// Samplers: the byte order each one reads its XOF stream in, and the laws
// they must produce.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "smaug_test_util.h"

namespace {

// Gives -v modulo 2^16, e.g. minus(1) = 0xFFFF, the form the samplers store negatives in.
uint16_t minus(int v) { return static_cast<uint16_t>(-v); }

void set_r(uint8_t *stream, unsigned index, uint16_t value) {
  // Stream value R[index] is 16 bits, little-endian, at bytes 2*index and 2*index + 1.
  stream[2 * index] = static_cast<uint8_t>(value);
  stream[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

unsigned weight(const smaug_poly &s) {
  unsigned w = 0;
  // Also checks each coefficient is 0, 1 or -1 (0xFFFF) while counting the non-zeros.
  for (uint16_t c : s.coeffs) {
    EXPECT_TRUE(c == 0 || c == 1 || c == 0xFFFF) << c;
    w += c != 0;
  }
  return w;
}

template <class P>
void check_secret_vector_weight() {
  // Each polynomial of the vector must have the variant's fixed weight and equal the
  // single-polynomial sampler run on seed || k*i || 0.
  std::mt19937 rng(10 + P::smaug_k);
  for (int trial = 0; trial < 20; trial++) {
    uint8_t seed[32];
    fill_random(seed, 32, rng);
    smaug_polyvec<P> s;
    smaug_sample_secret_vector<P>(&s, seed);
    for (unsigned i = 0; i < P::smaug_k; i++) {
      EXPECT_EQ(weight(s.vec[i]), P::smaug_secret_weight);
      // The nonce byte of polynomial i is k*i, the counter starts at 0.
      uint8_t input[34];
      std::memcpy(input, seed, 32);
      // With k = 3, polynomial 2 gets nonce byte 6.
      input[32] = static_cast<uint8_t>(P::smaug_k * i);
      input[33] = 0;
      smaug_poly single;
      ASSERT_EQ(smaug_sample_secret<P>(&single, input), 0);
      EXPECT_EQ(std::memcmp(&single, &s.vec[i], sizeof single), 0);
      // Another counter gives an unrelated polynomial.
      input[33] = 1;
      smaug_poly other;
      ASSERT_EQ(smaug_sample_secret<P>(&other, input), 0);
      // A changed counter byte must change the output, showing the counter is part of the input.
      EXPECT_NE(std::memcmp(&single, &other, sizeof single), 0);
    }
  }
}

template <class P>
class SmaugSecretWeight : public ::testing::Test {};
TYPED_TEST_SUITE(SmaugSecretWeight, AllVariants, VariantNames);

template <class P>
class SmaugMatrixStream : public ::testing::Test {};
TYPED_TEST_SUITE(SmaugMatrixStream, SmaugTVariants, VariantNames);

TYPED_TEST(SmaugSecretWeight, FixedWeightPerVariant) {
  check_secret_vector_weight<TypeParam>();
}

TEST(SmaugSecret, FirstIndexIsHighByteOfFirstValue) {
  // u[0] = 185 < 186 zeros: coefficient 0 is zero; u[0] = 186: it is not.
  uint8_t stream[smaug_secret_xof_bytes] = {0};
  // All other values are 0xFFFF, so only R[0] changes between the two runs. P128's 70 non-zeros
  // leave the 186 zeros the comment counts on.
  for (unsigned c = 0; c < 256; c++) set_r(stream, c, 0xFFFF);
  smaug_poly s;
  // High byte 0xB9 is 185 and 0xBA is 186. The low bytes 0xFF and 0x00 show the low byte does not
  // decide the result.
  set_r(stream, 0, 0xB9FF);
  ASSERT_EQ(smaug_secret_from_stream<P128>(&s, stream), 0);
  EXPECT_EQ(s.coeffs[0], 0);
  set_r(stream, 0, 0xBA00);
  ASSERT_EQ(smaug_secret_from_stream<P128>(&s, stream), 0);
  EXPECT_NE(s.coeffs[0], 0);
}

TEST(SmaugSecret, RejectedValueIsReplacedFromTheTail) {
  // For c = 1 only R[1] = 0 is rejected and R[256] takes its place; later
  // replacements then continue from R[257].  The same polynomial comes from a
  // stream with R[256] moved into R[1] and the tail shifted down by one.
  std::mt19937 rng(20);
  for (int trial = 0; trial < 20; trial++) {
    uint8_t a[smaug_secret_xof_bytes];
    fill_random(a, sizeof a, rng);
    set_r(a, 1, 0);
    // R[1] = 0 forces the single rejection, and R[256] gets a value that changes with each trial.
    set_r(a, 256, static_cast<uint16_t>(0x1234 + trial));
    uint8_t b[smaug_secret_xof_bytes];
    std::memcpy(b, a, sizeof b);
    // b's R[1] becomes a's R[256], and the memmove puts a's R[257..307] into b's R[256..306] (102
    // bytes, 51 values).
    std::memcpy(b + 2, a + 512, 2);
    std::memmove(b + 512, a + 514, 614 - 512);
    smaug_poly sa, sb;
    ASSERT_EQ(smaug_secret_from_stream<P192>(&sa, a), 0);
    ASSERT_EQ(smaug_secret_from_stream<P192>(&sb, b), 0);
    EXPECT_EQ(std::memcmp(&sa, &sb, sizeof sa), 0);
  }
}

TEST(SmaugSecret, RunsOutOfReplacements) {
  // All values zero: every draw after the first is rejected.
  uint8_t stream[smaug_secret_xof_bytes] = {0};
  smaug_poly s;
  EXPECT_EQ(smaug_secret_from_stream<P128>(&s, stream), -1);
  // Exactly 52 rejected draws can still be served, 53 cannot.
  for (unsigned c = 0; c < 308; c++) set_r(stream, c, 0xFFFF);
  for (unsigned c = 1; c <= 52; c++) set_r(stream, c, 0);
  EXPECT_EQ(smaug_secret_from_stream<P128>(&s, stream), 0);
  set_r(stream, 53, 0);
  EXPECT_EQ(smaug_secret_from_stream<P128>(&s, stream), -1);
}

TEST(SmaugSecret, SignBitLayout) {
  // Values that make u = 0 (a zero while zeros remain) everywhere except
  // at 0 and 128, so the non-zeros are 0, 128 and the last 68 positions.
  uint8_t stream[smaug_secret_xof_bytes] = {0};
  // 0x0100 has high byte 1, which the comment above counts as giving u = 0 while zeros remain.
  // Only coefficients 0 and 128 get 0xFFFF.
  for (unsigned c = 0; c < 256; c++) set_r(stream, c, 0x0100);
  set_r(stream, 0, 0xFFFF);
  set_r(stream, 128, 0xFFFF);
  uint8_t *signs = stream + smaug_secret_sign_offset;
  signs[0] = 0x01;   // coefficient 0
  signs[16] = 0x01;  // coefficient 128
  // Read from these cases: coefficient j < 128 takes byte j&15, bit j>>4. Coefficient j >= 128
  // takes byte 16 + ((j-128)&15), bit (j-128)>>4. A set bit gives +1 and a clear bit gives -1.
  signs[31] = 0x80;  // coefficient 255: byte 16 + 15, bit (255 - 128) >> 4 = 7
  for (unsigned t = 32; t < 64; t++) signs[t] = static_cast<uint8_t>(0xA5 + t);  // unread
  smaug_poly s;
  ASSERT_EQ(smaug_secret_from_stream<P128>(&s, stream), 0);
  // 70 is P128's secret weight: coefficients 0, 128 and 188..255.
  EXPECT_EQ(weight(s), 70u);
  for (unsigned j = 0; j < 256; j++) {
    uint16_t want = 0;
    if (j == 0 || j == 128 || j == 255) want = 1;
    else if (j >= 188) want = minus(1);
    EXPECT_EQ(s.coeffs[j], want) << j;
  }
  // Sign bytes 32..63 never matter.
  smaug_poly again;
  for (unsigned t = 32; t < 64; t++) signs[t] = 0;
  ASSERT_EQ(smaug_secret_from_stream<P128>(&again, stream), 0);
  EXPECT_EQ(std::memcmp(&s, &again, sizeof s), 0);
}

// Writes the ten-bit pattern (x0 .. x9) of coefficient 64g + j.
void set_error_bits(uint8_t *stream, unsigned coefficient, unsigned pattern) {
  // Each 64-coefficient block g takes 80 bytes. Bit i of coefficient 64g + j is bit j&7 of byte
  // 80g + 10*(j>>3) + i, so each run of 8 coefficients shares 10 bytes, one per bit position.
  // Coefficient 73, for example, uses bytes 90..99, bit 1.
  const unsigned g = coefficient / 64, j = coefficient % 64;
  for (unsigned i = 0; i < 10; i++) {
    uint8_t &byte = stream[80 * g + i + 10 * (j >> 3)];
    byte = static_cast<uint8_t>((byte & ~(1u << (j & 7))) | (((pattern >> i) & 1u) << (j & 7)));
  }
}

unsigned bits(std::initializer_list<unsigned> set) {
  unsigned p = 0;
  for (unsigned b : set) p |= 1u << b;
  return p;
}

TEST(SmaugError, BitPatterns) {
  struct Case { unsigned pattern; int value; };
  // Each value is stored scaled: by 64 in P128 and by 32 in P192. Only the chosen coefficient may
  // be non-zero.
  const Case cases[] = {
      {0, 0},
      {bits({8}), 1},
      {bits({8, 9}), -1},
      {bits({6, 7, 8}), 2},
      {bits({6, 7, 8, 9}), -2},
      {bits({0, 3, 4, 5, 6, 7, 8}), 3},
      {bits({0, 3, 4, 5, 6, 7, 8, 9}), -3},
  };
  // Coefficients in different blocks, rows and columns of the 8 x 10 layout.
  for (unsigned coefficient : {0u, 1u, 63u, 64u + 9u, 128u + 42u, 255u}) {
    for (const Case &c : cases) {
      uint8_t stream[smaug_error_xof_bytes] = {0};
      set_error_bits(stream, coefficient, c.pattern);
      smaug_poly e128, e192;
      smaug_error_from_stream<P128>(&e128, stream);
      smaug_error_from_stream<P192>(&e192, stream);
      for (unsigned i = 0; i < 256; i++) {
        int v = i == coefficient ? c.value : 0;
        ASSERT_EQ(e128.coeffs[i], static_cast<uint16_t>(v * 64)) << coefficient << " " << i;
        ASSERT_EQ(e192.coeffs[i], static_cast<uint16_t>(v * 32)) << coefficient << " " << i;
      }
    }
  }
}

TEST(SmaugError, DistributionOverAllPatterns) {
  std::map<int, int> counts;
  // Four polynomials of 256 coefficients carry each of the 1024 ten-bit patterns once. The
  // expected counts sum to 1024.
  for (unsigned start = 0; start < 1024; start += 256) {
    uint8_t stream[smaug_error_xof_bytes] = {0};
    for (unsigned c = 0; c < 256; c++) set_error_bits(stream, c, start + c);
    smaug_poly e;
    smaug_error_from_stream<P128>(&e, stream);
    // The int16 cast and arithmetic shift by 6 undo P128's scale of 64 and keep the sign, e.g. -64
    // >> 6 = -1.
    for (uint16_t w : e.coeffs) counts[static_cast<int16_t>(w) >> 6]++;
  }
  std::map<int, int> want = {{0, 382}, {1, 247}, {-1, 247}, {2, 67}, {-2, 67}, {3, 7}, {-3, 7}};
  EXPECT_EQ(counts, want);
}

// The vector spreading of the error's bit-sliced words (NEON on arm64,
// AVX2 on x86 where the CPU has it) against the portable loop, for both
// coefficient widths, on random and all-zero / all-one words.
template <class P>
void spread_twin(uint16_t *out, uint64_t b0, uint64_t b1, uint64_t sign) {
#if ZELM_ARM64
  smaug_neon::error_spread<P::smaug_log_q>(out, b0, b1, sign);
#elif ZELM_X86_VECTOR
  // Without AVX2 on x86 this runs the portable loop itself, so the comparison there cannot fail.
  if (zelm_use_avx2()) {
    smaug_error_spread_avx2<P>(out, b0, b1, sign);
  } else {
    smaug_error_spread_portable<P>(out, b0, b1, sign);
  }
#else
  smaug_error_spread_portable<P>(out, b0, b1, sign);
#endif
}

TEST(SmaugError, SpreadTwinMatchesPortable) {
  std::mt19937_64 rng(21);
  for (int trial = 0; trial < 40; trial++) {
    const uint64_t ends[] = {0, ~uint64_t{0}};
    // Bits 0, 1 and 2 of the trial number pick all-zero or all-one for b0, b1 and sign, so trials
    // 0..7 cover all eight combinations. Trial 5, for example, gives all-one b0 and sign with zero
    // b1.
    const uint64_t b0 = trial < 8 ? ends[trial & 1] : rng();
    const uint64_t b1 = trial < 8 ? ends[(trial >> 1) & 1] : rng();
    const uint64_t sign = trial < 8 ? ends[(trial >> 2) & 1] : rng();
    uint16_t twin[64], port[64];
    spread_twin<P128>(twin, b0, b1, sign);
    smaug_error_spread_portable<P128>(port, b0, b1, sign);
    for (int j = 0; j < 64; j++) ASSERT_EQ(twin[j], port[j]) << trial << " " << j;
    spread_twin<P192>(twin, b0, b1, sign);
    smaug_error_spread_portable<P192>(port, b0, b1, sign);
    for (int j = 0; j < 64; j++) ASSERT_EQ(twin[j], port[j]) << trial << " " << j;
  }
}

// For P128 each 3-byte group covers 8 coefficients at 3 bits each. Group g starts at byte 3g and
// coefficient at maps to 8g + at. In these cases only both low bits set gives a non-zero, and the
// third bit chooses -1.
TEST(SmaugEphemeral, ThreeBitGroups) {
  struct Case { uint8_t b0, b1, b2; unsigned at; uint16_t value; };
  const Case cases[] = {
      {0x03, 0, 0, 0, 1}, {0x07, 0, 0, 0, minus(1)}, {0x01, 0, 0, 0, 0}, {0x06, 0, 0, 0, 0},
      {0, 0, 0x60, 7, 1}, {0, 0, 0xE0, 7, minus(1)},  // bits 21..23: coefficient 7
      {0x18, 0, 0, 1, 1},                             // bits 3, 4: coefficient 1
  };
  for (const Case &c : cases) {
    for (unsigned group : {0u, 17u, 31u}) {
      uint8_t bytes[96] = {0};
      bytes[3 * group] = c.b0;
      bytes[3 * group + 1] = c.b1;
      bytes[3 * group + 2] = c.b2;
      smaug_poly r;
      smaug_sample_ephemeral<P128>(&r, bytes);
      for (unsigned i = 0; i < 256; i++)
        ASSERT_EQ(r.coeffs[i], i == 8 * group + c.at ? c.value : 0) << group << " " << i;
    }
  }
}

// For P192 each little-endian 32-bit word at byte 4t holds 16 coefficients of 2 bits, so
// coefficient at maps to 16t + at. In these cases 01 gives 1, 10 gives -1 and 11 gives 0.
TEST(SmaugEphemeral, TwoBitWords) {
  struct Case { uint32_t word; unsigned at; uint16_t value; };
  const Case cases[] = {{1, 0, 1}, {2, 0, minus(1)}, {3, 0, 0},
                        {1u << 30, 15, 1}, {2u << 30, 15, minus(1)}, {1u << 8, 4, 1}};
  for (const Case &c : cases) {
    for (unsigned t : {0u, 9u, 15u}) {
      uint8_t bytes[64] = {0};
      for (unsigned b = 0; b < 4; b++) bytes[4 * t + b] = static_cast<uint8_t>(c.word >> (8 * b));
      smaug_poly r;
      smaug_sample_ephemeral<P192>(&r, bytes);
      for (unsigned i = 0; i < 256; i++)
        ASSERT_EQ(r.coeffs[i], i == 16 * t + c.at ? c.value : 0) << t << " " << i;
    }
  }
}

// For P256 each 32-bit word holds 8 nibbles, and nibble u of word t is coefficient 8t + u. The
// cases list the value each nibble must give.
TEST(SmaugEphemeral, FourBitWords) {
  struct Case { uint32_t nibble; uint16_t value; };
  const Case cases[] = {{4, 0}, {5, 1}, {13, minus(1)}, {6, 1}, {7, 1}, {15, minus(1)},
                        {3, 0}, {11, 0}, {12, 0}};
  for (const Case &c : cases) {
    for (unsigned t : {0u, 31u}) {
      for (unsigned u : {0u, 3u, 7u}) {
        uint8_t bytes[128] = {0};
        const uint32_t word = c.nibble << (4 * u);
        for (unsigned b = 0; b < 4; b++) bytes[4 * t + b] = static_cast<uint8_t>(word >> (8 * b));
        smaug_poly r;
        smaug_sample_ephemeral<P256>(&r, bytes);
        for (unsigned i = 0; i < 256; i++)
          ASSERT_EQ(r.coeffs[i], i == 8 * t + u ? c.value : 0) << c.nibble << " " << i;
      }
    }
  }
}

TEST(SmaugEphemeral, VectorUsesPlainIndex) {
  std::mt19937 rng(30);
  uint8_t coins[32];
  fill_random(coins, 32, rng);
  smaug_polyvec<P256> r;
  smaug_sample_ephemeral_vector<P256>(&r, coins);
  // Polynomial i is sampled from 128 bytes of SHAKE256(coins || i), with the plain index as the
  // last byte rather than the secret sampler's k*i.
  for (unsigned i = 0; i < 4; i++) {
    uint8_t input[33], bytes[128];
    std::memcpy(input, coins, 32);
    input[32] = static_cast<uint8_t>(i);
    shake256(bytes, sizeof bytes, input, sizeof input);
    smaug_poly want;
    smaug_sample_ephemeral<P256>(&want, bytes);
    EXPECT_EQ(std::memcmp(&want, &r.vec[i], sizeof want), 0) << i;
  }
}

// Coefficient c of A[i][j] is bits log_q*c .. log_q*c + log_q - 1 of the
// SHAKE128 output, read bit by bit here.
template <class P>
void check_matrix_stream() {
  // The stream seeded with seed || i || j is 32*log_q bytes, exactly enough for 256 coefficients.
  // Each value is expected shifted up by 16 - log_q, so it fills the top bits of the 16-bit
  // coefficient.
  constexpr unsigned k = P::smaug_k, log_q = P::smaug_log_q;
  std::mt19937 rng(40 + k);
  uint8_t seed[32];
  fill_random(seed, 32, rng);
  smaug_matrix<P> a;
  smaug_expand_matrix<P>(&a, seed);
  for (unsigned i = 0; i < k; i++) {
    for (unsigned j = 0; j < k; j++) {
      uint8_t input[34];
      std::memcpy(input, seed, 32);
      input[32] = static_cast<uint8_t>(i);
      input[33] = static_cast<uint8_t>(j);
      uint8_t stream[32 * log_q];
      shake128(stream, sizeof stream, input, sizeof input);
      for (unsigned c = 0; c < 256; c++) {
        unsigned v = 0;
        for (unsigned b = 0; b < log_q; b++) {
          unsigned pos = log_q * c + b;
          v |= ((stream[pos / 8] >> (pos % 8)) & 1u) << b;
        }
        ASSERT_EQ(a.entry[i * k + j].coeffs[c], static_cast<uint16_t>(v << (16 - log_q)))
            << i << "," << j << " coefficient " << c;
      }
    }
  }
}

TYPED_TEST(SmaugMatrixStream, ExpansionReadsTheWholeStream) {
  check_matrix_stream<TypeParam>();
}

TEST(SmaugMatrix, LastCoefficientEndsAtLastByte) {
  // With log_q = 11, coefficient 255 is the top 11 bits of bytes 350..351.
  uint8_t stream[352] = {0};
  // 255*11 = 2805 is byte 350, bit 5, so 0xE0 gives three bits and byte 351 the other eight.
  // 256*11 bits come to exactly 352 bytes.
  stream[350] = 0xE0;
  stream[351] = 0xFF;
  smaug_poly a;
  smaug_unpack_bits<P192, 11>(&a, stream);
  EXPECT_EQ(a.coeffs[255], 2047);
  for (unsigned c = 0; c < 255; c++) ASSERT_EQ(a.coeffs[c], 0) << c;
}

}  // namespace
