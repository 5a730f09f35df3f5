// Samplers: the byte rules of the uniform and bounded samplers, the nonce
// encoding, and the two kinds of challenge.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/cpu.h"
#include "common/fips202.h"
#include "haetae/sampler.h"
#include "support/cpu_guard.h"

namespace {

// Reference samplers, one polynomial from one plain sponge, block by block:
// the batched samplers of the library must give the same polynomials.
void haetae_sample_uniform_poly(haetae_poly *out, const uint8_t seed[32], uint16_t nonce) {
  uint8_t buf[SHAKE128_RATE];
  const uint8_t t[2] = {static_cast<uint8_t>(nonce), static_cast<uint8_t>(nonce >> 8)};
  keccak_state state;
  shake128_init(&state);
  shake128_absorb(&state, seed, 32);
  shake128_absorb(&state, t, 2);
  shake128_finalize(&state);
  int count = 0;
  while (count < haetae::N) {
    shake128_squeezeblocks(buf, 1, &state);
    count = haetae_uniform_take(out, count, buf, SHAKE128_RATE);
  }
}

void haetae_sample_eta_poly(haetae_poly *out, const uint8_t seed[64], uint16_t nonce) {
  uint8_t buf[SHAKE256_RATE];
  const uint8_t t[2] = {static_cast<uint8_t>(nonce), static_cast<uint8_t>(nonce >> 8)};
  keccak_state state;
  shake256_init(&state);
  shake256_absorb(&state, seed, 64);
  shake256_absorb(&state, t, 2);
  shake256_finalize(&state);
  int count = 0;
  while (count < haetae::N) {
    shake256_squeezeblocks(buf, 1, &state);
    count = haetae_eta_take(out, count, buf, SHAKE256_RATE);
  }
}

// Reference forms of key generation's uniform polynomials, one polynomial
// per call in the order of their nonces; key generation draws them batched.
// Entry (i, j) uses nonce 256*i + j; row i has L-1 polynomials.
template <class P>
void haetae_expand_a_gen(haetae_poly (*a)[P::M], const uint8_t seed[32]) {
  haetae_poly *out[P::K * P::M];
  uint16_t nonce[P::K * P::M];
  for (int i = 0; i < P::K; ++i)
    for (int j = 0; j < P::M; ++j) {
      out[i * P::M + j] = &a[i][j];
      nonce[i * P::M + j] = static_cast<uint16_t>(256 * i + j);
    }
  haetae_sample_uniform_polys(out, nonce, P::K * P::M, seed);
}

// The extra uniform polynomial a_i of key generation (modes with b1 in the key).
template <class P>
void haetae_sample_extra_poly(haetae_poly *out, const uint8_t seed[32], int i) {
  haetae_sample_uniform_poly(out, seed, static_cast<uint16_t>(256 * P::K + P::M + i));
}

int ones(const haetae_poly &c) {
  int n = 0;
  for (int i = 0; i < 256; ++i) {
    EXPECT_TRUE(c.coeffs[i] == 0 || c.coeffs[i] == 1);
    n += c.coeffs[i];
  }
  return n;
}

TEST(HaetaeSampler, UniformByteRule) {
  haetae_poly p{};
  const uint8_t buf[] = {0x00, 0xFC, 0x01, 0xFC, 0xFF, 0xFF, 0x01, 0x00, 0x34, 0x12};
  EXPECT_EQ(haetae_uniform_take(&p, 0, buf, sizeof buf), 3);
  EXPECT_EQ(p.coeffs[0], 64512);
  EXPECT_EQ(p.coeffs[1], 1);
  EXPECT_EQ(p.coeffs[2], 0x1234);
  // A full polynomial takes nothing more.
  EXPECT_EQ(haetae_uniform_take(&p, 255, buf + 6, 4), 256);
  EXPECT_EQ(p.coeffs[255], 1);
}

TEST(HaetaeSampler, UniformNonceIsLittleEndian) {
  uint8_t seed[32];
  for (int i = 0; i < 32; ++i) seed[i] = static_cast<uint8_t>(7 * i + 1);
  uint8_t in[34];
  std::memcpy(in, seed, 32);
  in[32] = 0x02;
  in[33] = 0x01;
  std::vector<uint8_t> stream(168 * 6);
  shake128(stream.data(), stream.size(), in, sizeof in);
  haetae_poly want{};
  int count = haetae_uniform_take(&want, 0, stream.data(), 672);
  for (size_t off = 672; count < 256; off += 168)
    count = haetae_uniform_take(&want, count, stream.data() + off, 168);

  haetae_poly a_gen[2][3];
  haetae_expand_a_gen<haetae_params_mode2>(a_gen, seed);
  EXPECT_EQ(std::memcmp(&a_gen[1][2], &want, sizeof want), 0);
  for (int i = 0; i < 256; ++i) ASSERT_LT(a_gen[0][0].coeffs[i], haetae::Q);

  // The extra polynomials follow the matrix nonces: 515 and 516 in mode 2.
  haetae_poly extra, direct;
  haetae_sample_extra_poly<haetae_params_mode2>(&extra, seed, 1);
  haetae_sample_uniform_poly(&direct, seed, 516);
  EXPECT_EQ(std::memcmp(&extra, &direct, sizeof extra), 0);
  haetae_sample_extra_poly<haetae_params_mode3>(&extra, seed, 2);
  haetae_sample_uniform_poly(&direct, seed, 775);
  EXPECT_EQ(std::memcmp(&extra, &direct, sizeof extra), 0);
}

TEST(HaetaeSampler, BoundedByteRule) {
  haetae_poly p{};
  const uint8_t buf[] = {242, 243, 255, 100, 0};
  EXPECT_EQ(haetae_eta_take(&p, 0, buf, sizeof buf), 15);
  const int32_t want[15] = {-1, -1, -1, -1, -1, 1, 0, -1, 0, 1, 0, 0, 0, 0, 0};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(p.coeffs[i], want[i]) << i;

  // Filling up in the middle of a byte drops its remaining digits.
  haetae_poly q{};
  const uint8_t tail[] = {100, 242};
  EXPECT_EQ(haetae_eta_take(&q, 254, tail, sizeof tail), 256);
  EXPECT_EQ(q.coeffs[254], 1);
  EXPECT_EQ(q.coeffs[255], 0);
  EXPECT_EQ(q.coeffs[253], 0);
  // In the sampler itself whole bytes give 255 coefficients; the next byte
  // supplies only its first digit.
  EXPECT_EQ(haetae_eta_take(&q, 255, tail + 1, 1), 256);
  EXPECT_EQ(q.coeffs[255], -1);

  uint8_t seed[64] = {1, 2, 3};
  haetae_sample_eta_poly(&q, seed, 513);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(q.coeffs[i] >= -1 && q.coeffs[i] <= 1);
}

TEST(HaetaeSampler, FixedWeightChallenge) {
  uint8_t commitment[haetae_params_mode3::CHALLENGE_HASH_INPUT] = {};
  uint8_t mu[32] = {};
  haetae_poly c2, c3, again;
  for (int round = 0; round < 50; ++round) {
    commitment[0] = static_cast<uint8_t>(round);
    haetae_sample_challenge<haetae_params_mode2>(&c2, commitment, mu);
    haetae_sample_challenge<haetae_params_mode3>(&c3, commitment, mu);
    ASSERT_EQ(ones(c2), 58);
    ASSERT_EQ(ones(c3), 80);
  }
  haetae_sample_challenge<haetae_params_mode2>(&again, commitment, mu);
  EXPECT_EQ(std::memcmp(&again, &c2, sizeof c2), 0);
  mu[31] = 1;
  haetae_sample_challenge<haetae_params_mode2>(&again, commitment, mu);
  EXPECT_NE(std::memcmp(&again, &c2, sizeof c2), 0);
}

TEST(HaetaeSampler, BalancedChallengeComplement) {
  struct Case {
    int weight;
    uint8_t first;
    bool complemented;
  };
  // r[0] = first; the remaining ones are placed from byte 1 on.
  const Case cases[] = {{129, 0xFF, true}, {128, 0x01, true}, {128, 0x02, false},
                        {127, 0xFF, false}, {0, 0x00, false}, {256, 0xFF, true}};
  for (const Case &k : cases) {
    uint8_t r[32] = {};
    r[0] = k.first;
    int need = k.weight - __builtin_popcount(k.first);
    for (int i = 8; need > 0 && i < 256; ++i, --need) r[i / 8] |= 1 << (i % 8);
    haetae_poly c;
    haetae_challenge_from_bits(&c, r);
    const int w = ones(c);
    EXPECT_EQ(w, k.complemented ? 256 - k.weight : k.weight) << k.weight;
    EXPECT_LE(w, 128);
    EXPECT_EQ(c.coeffs[0], (k.first & 1) ^ (k.complemented ? 1 : 0));
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(c.coeffs[i], ((r[i / 8] >> (i % 8)) & 1) ^ (k.complemented ? 1 : 0));
  }
  uint8_t commitment[haetae_params_mode5::CHALLENGE_HASH_INPUT] = {};
  uint8_t mu[32] = {};
  haetae_poly c;
  haetae_sample_challenge<haetae_params_mode5>(&c, commitment, mu);
  EXPECT_LE(ones(c), 128);
}

// The four-at-a-time samplers give each polynomial the stream the single
// sampler gives it, for every batch size (partly filled last groups too).
TEST(HaetaeSampler, BatchesMatchSinglePolynomials) {
  uint8_t seed[64];
  for (int i = 0; i < 64; ++i) seed[i] = uint8_t(7 * i + 1);
  for (int n = 1; n <= 9; ++n) {
    std::vector<haetae_poly> got(n), want(n);
    std::vector<haetae_poly *> out(n);
    std::vector<uint16_t> nonce(n);
    for (int i = 0; i < n; ++i) {
      out[i] = &got[i];
      nonce[i] = uint16_t(65533 + 300 * i + n);
    }
    haetae_sample_uniform_polys(out.data(), nonce.data(), n, seed);
    for (int i = 0; i < n; ++i) {
      haetae_sample_uniform_poly(&want[i], seed, nonce[i]);
      EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof want[i]), 0) << n << " " << i;
    }
    haetae_sample_eta_polys(out.data(), nonce.data(), n, seed);
    for (int i = 0; i < n; ++i) {
      haetae_sample_eta_poly(&want[i], seed, nonce[i]);
      EXPECT_EQ(std::memcmp(&got[i], &want[i], sizeof want[i]), 0) << n << " " << i;
    }
  }
}

// The AVX2 bounded-sampler step against the portable one: every byte value
// (rejected ones included), streams of lengths that are and are not
// multiples of eight, and starting counts near the end of the polynomial,
// where the last byte's digits are cut short.
TEST(HaetaeSampler, Avx2BoundedStepMatchesPortable) {
#if ZELM_X86_VECTOR
  ZELM_SKIP_WITHOUT_AVX2();
  std::vector<uint8_t> buf(300);
  uint64_t state = 0xA4093822299F31D0ULL;
  for (int round = 0; round < 4; ++round) {
    for (size_t i = 0; i < buf.size(); ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      buf[i] = round == 0 ? uint8_t(i) : uint8_t(state >> 56);
    }
    for (int start : {0, 100, 247, 248, 249, 251, 252, 255}) {
      for (size_t len : {size_t(1), size_t(7), size_t(8), size_t(61), size_t(136), size_t(300)}) {
        haetae_poly want, got;
        for (int i = 0; i < 256; ++i) want.coeffs[i] = got.coeffs[i] = 7;
        const int cw = haetae_eta_take(&want, start, buf.data(), len);
        const int cg = haetae_eta_take_avx2(&got, start, buf.data(), len);
        ASSERT_EQ(cw, cg) << round << " " << start << " " << len;
        // Places past the count are the caller's scratch; the rest must agree.
        for (int i = 0; i < cw; ++i)
          ASSERT_EQ(want.coeffs[i], got.coeffs[i]) << round << " " << start << " " << len << " " << i;
      }
    }
  }
#else
  GTEST_SKIP() << "AVX2 code not built";
#endif
}

}  // namespace
