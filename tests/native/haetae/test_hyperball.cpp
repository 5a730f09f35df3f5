// Gaussian sampler, block stream rule and hyperball sampler.  Bit-exact
// values come from an independent arbitrary-precision model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/cpu.h"
#include "common/fips202.h"
#include "haetae/hyperball.h"
#include "haetae_test_util.h"
#include "support/cpu_guard.h"

namespace {

uint64_t mix(uint64_t h, uint64_t v) { return h * 1000003u + v; }

// Reference block sampler from one plain SHAKE256(seed || nonce) stream: the
// first count/8 bytes are the signs, then 26-byte chunks until count samples
// are accepted (the last one dropped when drop_last), their squares added to
// *sum with the low limb carried into the high one at the end.
void haetae_sample_gauss_block(uint64_t *samples, uint8_t *signs, haetae_fixed *sum,
                               const uint8_t seed[64], uint16_t nonce, int count,
                               int drop_last) {
  constexpr int blocks = 49;
  uint8_t buf[blocks * SHAKE256_RATE];
  const uint8_t n[2] = {uint8_t(nonce), uint8_t(nonce >> 8)};
  keccak_state state;
  shake256_init(&state);
  shake256_absorb(&state, seed, 64);
  shake256_absorb(&state, n, 2);
  shake256_finalize(&state);
  shake256_squeezeblocks(buf, blocks, &state);
  const size_t sign_bytes = size_t(count) / 8;
  std::memcpy(signs, buf, sign_bytes);
  size_t pos = sign_bytes, end = sizeof buf;
  const int stored = drop_last ? count - 1 : count;
  int accepted = 0;
  haetae_fixed total = *sum;
  while (accepted < count) {
    if (end - pos < HAETAE_GAUSS_BYTES) {
      const size_t rest = end - pos;
      std::memmove(buf, buf + pos, rest);
      shake256_squeezeblocks(buf + rest, 1, &state);
      pos = 0;
      end = rest + SHAKE256_RATE;
    }
    haetae_gauss_run_portable(buf, &pos, end, samples, stored, count, &accepted, &total);
  }
  sum->hi = total.hi + (total.lo >> 48);
  sum->lo = total.lo & ((uint64_t(1) << 48) - 1);
}

TEST(HaetaeGauss, Table) {
  uint64_t h = 0;
  for (const haetae_cdt_entry &e : haetae_cdt) h = mix(h, e.hi);
  for (const haetae_cdt_entry &e : haetae_cdt) h = mix(h, e.lo);
  EXPECT_EQ(h, 0x704b2134b11dbdb7ULL);
  for (int i = 1; i < HAETAE_CDT_SIZE; ++i) {
    const haetae_cdt_entry &a = haetae_cdt[i - 1], &b = haetae_cdt[i];
    EXPECT_TRUE(a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo)) << i;
    EXPECT_LT(b.hi, 1u << 19);
    EXPECT_EQ(b.hi == 0x7FFFF, i >= 76) << i;
  }
}

TEST(HaetaeGauss, EdgeChunks) {
  uint8_t chunk[HAETAE_GAUSS_BYTES] = {0};
  uint64_t x = 1;
  haetae_fixed sq = {1, 1};
  // Zero sample: the exponential test passes, bit 0 of byte 11 decides.
  EXPECT_EQ(haetae_sample_gauss(chunk, &x, &sq), 0);
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(sq.lo, 0u);
  EXPECT_EQ(sq.hi, 0u);
  chunk[11] = 1;
  EXPECT_EQ(haetae_sample_gauss(chunk, &x, &sq), 1);
  EXPECT_EQ(x, 0u);

  // Above every table entry: integer part 166, zero fraction, accepted.
  std::memset(chunk, 0xFF, 11);
  std::memset(chunk + 11, 0, 15);
  EXPECT_EQ(haetae_sample_gauss(chunk, &x, &sq), 1);
  EXPECT_EQ(x, uint64_t(166) << 56);
  EXPECT_EQ(sq.lo, 0u);
  EXPECT_EQ(sq.hi, uint64_t(166 * 166) << 20);

  // The top five bits of byte 10 are not part of the table value.
  std::memset(chunk, 0, sizeof chunk);
  chunk[10] = 0xF8;
  haetae_sample_gauss(chunk, &x, &sq);
  EXPECT_EQ(x, 0u);

  // m48 = 2^48 - 1 rounds up to 2^32 and carries into the r24 field.
  std::memset(chunk, 0, sizeof chunk);
  std::memset(chunk + 17, 0xFF, 6);
  chunk[23] = 5;
  haetae_sample_gauss(chunk, &x, &sq);
  EXPECT_EQ(x, (uint64_t(5) << 32) + (uint64_t(1) << 32));
}

TEST(HaetaeGauss, TableBoundaries) {
  // A table value equal to entry j is not above it: integer part j; one more
  // gives j + 1.
  for (int j = 0; j < HAETAE_CDT_SIZE; ++j) {
    for (uint64_t off = 0; off < 2; ++off) {
      uint8_t chunk[HAETAE_GAUSS_BYTES] = {0};
      const uint64_t lo = haetae_cdt[j].lo + off;
      const uint32_t hi = haetae_cdt[j].hi + (lo < off ? 1 : 0);
      for (int i = 0; i < 8; ++i) chunk[i] = uint8_t(lo >> (8 * i));
      for (int i = 0; i < 3; ++i) chunk[8 + i] = uint8_t(hi >> (8 * i));
      uint64_t x;
      haetae_fixed sq;
      haetae_sample_gauss(chunk, &x, &sq);
      EXPECT_EQ(x >> 56, uint64_t(j) + off) << j;
    }
  }
}

TEST(HaetaeGauss, KnownOutputs) {
  std::vector<uint8_t> buf(26 * 3000);
  shake256(buf.data(), buf.size(), reinterpret_cast<const uint8_t *>("haetae gauss"), 12);
  uint64_t h = 0;
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    uint64_t x;
    haetae_fixed sq;
    const int ok = haetae_sample_gauss(buf.data() + 26 * i, &x, &sq);
    accepted += ok;
    h = mix(mix(mix(mix(h, uint64_t(ok)), x), sq.lo), sq.hi);
  }
  EXPECT_EQ(accepted, 2915);
  EXPECT_EQ(h, 0xa1e342af255d2d34ULL);

  // Every integer part 0..166 (the large ones never occur in random chunks):
  // table value set to entry j or entry j plus one, high bits of byte 10 kept.
  h = 0;
  accepted = 0;
  for (int j = 0; j < HAETAE_CDT_SIZE; ++j) {
    for (uint64_t off = 0; off < 2; ++off) {
      uint8_t chunk[HAETAE_GAUSS_BYTES];
      std::memcpy(chunk, buf.data() + 26 * j, 26);
      const uint64_t lo = haetae_cdt[j].lo + off;  // no entry has lo = 2^64 - 1
      for (int i = 0; i < 8; ++i) chunk[i] = uint8_t(lo >> (8 * i));
      chunk[8] = uint8_t(haetae_cdt[j].hi);
      chunk[9] = uint8_t(haetae_cdt[j].hi >> 8);
      chunk[10] = uint8_t((chunk[10] & 0xF8) | (haetae_cdt[j].hi >> 16));
      uint64_t x;
      haetae_fixed sq;
      const int ok = haetae_sample_gauss(chunk, &x, &sq);
      accepted += ok;
      h = mix(mix(mix(mix(h, uint64_t(ok)), x), sq.lo), sq.hi);
    }
  }
  EXPECT_EQ(accepted, 266);
  EXPECT_EQ(h, 0x2410a887f2881585ULL);
}

TEST(HaetaeGauss, Distribution) {
  // Accepted samples follow exp(-x^2/512) on x >= 0: acceptance about 0.976,
  // mean 16*sqrt(2/pi), mean square 256.
  const int n = 200000;
  std::vector<uint8_t> buf(size_t(26) * n);
  shake256(buf.data(), buf.size(), reinterpret_cast<const uint8_t *>("distribution"), 12);
  double s1 = 0, s2 = 0;
  int accepted = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t x;
    haetae_fixed sq;
    if (haetae_sample_gauss(buf.data() + 26 * size_t(i), &x, &sq)) {
      const double v = std::ldexp(double(x), -56);
      s1 += v;
      s2 += v * v;
      ++accepted;
    }
  }
  EXPECT_NEAR(double(accepted) / n, 0.976, 0.003);
  EXPECT_NEAR(s1 / accepted, 16 * std::sqrt(2 / 3.14159265358979323846), 0.1);
  EXPECT_NEAR(s2 / accepted, 256.0, 2.5);
}

// The block against a direct reading of the whole SHAKE256 stream: 32 sign
// bytes, then 26-byte chunks with no byte skipped at the refills (the 49
// first blocks leave 2 bytes that start chunk 256).
void check_block(uint16_t nonce, int count, int drop_last) {
  uint8_t seed[64];
  for (int i = 0; i < 64; ++i) seed[i] = uint8_t(3 * i + nonce);
  uint8_t in[66];
  std::memcpy(in, seed, 64);
  in[64] = uint8_t(nonce);
  in[65] = uint8_t(nonce >> 8);
  std::vector<uint8_t> stream(136 * 80);
  shake256(stream.data(), stream.size(), in, sizeof in);

  std::vector<uint64_t> want;
  uint64_t want_lo = 0xFFFFFFFFFFFFULL, want_hi = 7;  // running sum carried in
  size_t pos = 32;
  while (int(want.size()) < count) {
    uint64_t x;
    haetae_fixed sq;
    if (haetae_sample_gauss(stream.data() + pos, &x, &sq)) {
      want.push_back(x);
      want_lo += sq.lo;
      want_hi += sq.hi;
    }
    pos += 26;
  }
  want_hi += want_lo >> 48;
  want_lo &= 0xFFFFFFFFFFFFULL;

  uint64_t samples[258];
  for (uint64_t &s : samples) s = 0xA5A5A5A5A5A5A5A5ULL;
  uint8_t signs[33];
  signs[32] = 0x5A;
  haetae_fixed sum = {0xFFFFFFFFFFFFULL, 7};
  haetae_sample_gauss_block(samples, signs, &sum, seed, nonce, count, drop_last);
  EXPECT_EQ(std::memcmp(signs, stream.data(), 32), 0);
  EXPECT_EQ(signs[32], 0x5A);
  const int stored = count - drop_last;
  for (int i = 0; i < stored; ++i) ASSERT_EQ(samples[i], want[i]) << i;
  EXPECT_EQ(samples[stored], 0xA5A5A5A5A5A5A5A5ULL);  // the dropped sample is not stored
  EXPECT_EQ(sum.lo, want_lo);
  EXPECT_EQ(sum.hi, want_hi);
}

TEST(HaetaeGauss, BlockReadsTheStreamInOrder) {
  check_block(0, 257, 1);
  check_block(1, 257, 1);
  check_block(2, 256, 0);
  check_block(65535, 256, 0);
}

struct hyperball_case {
  uint16_t nonce, next;
  uint8_t b;
  uint64_t hash;
  int32_t first, last;
};

template <class P>
void check_hyperball(const hyperball_case &c) {
  uint8_t seed[64];
  for (int i = 0; i < 64; ++i) seed[i] = uint8_t(i);
  haetae_poly y1[P::L], y2[P::K];
  uint8_t b = 0;
  const uint16_t next = haetae_sample_hyperball<P>(y1, y2, &b, seed, c.nonce);
  EXPECT_EQ(next, c.next);
  EXPECT_EQ(b, c.b);
  uint64_t h = 0, norm = 0;
  for (const haetae_poly *p : {&y1[0], &y2[0]}) {
    const int polys = p == &y1[0] ? P::L : P::K;
    for (int j = 0; j < polys; ++j) {
      for (int32_t v : p[j].coeffs) {
        h = mix(h, uint32_t(v));
        norm += uint64_t(int64_t(v) * v);
      }
    }
  }
  EXPECT_EQ(h, c.hash);
  EXPECT_EQ(y1[0].coeffs[0], c.first);
  EXPECT_EQ(y2[P::K - 1].coeffs[255], c.last);
  // On the sphere of radius B0 less the two dropped coordinates, inside the bound.
  EXPECT_LE(norm, P::B0SQ << 26);
  EXPECT_GT(double(norm), 0.98 * double(P::B0SQ << 26));

  // b is the first byte of the stream of the returned nonce.
  uint8_t in[66];
  std::memcpy(in, seed, 64);
  in[64] = uint8_t(next);
  in[65] = uint8_t(next >> 8);
  uint8_t first;
  shake256(&first, 1, in, sizeof in);
  EXPECT_EQ(b, first);
}

// One draw each (nonce 65530 wraps within the draw), and one start per mode
// whose first draw fails the norm test, so the nonce advances twice.
TEST(HaetaeHyperball, Mode2) {
  check_hyperball<haetae_params_mode2>({0, 6, 234, 0x75da3f918d57c5cbULL, -1699364, 1198543});
  check_hyperball<haetae_params_mode2>({20382, 20394, 114, 0x168d0ac9ef1bccd4ULL, 2499386, -1400293});
}

TEST(HaetaeHyperball, Mode3) {
  check_hyperball<haetae_params_mode3>({65530, 3, 226, 0xcc7c56e2c6a2f67eULL, 5032102, 3792821});
  check_hyperball<haetae_params_mode3>({26487, 26505, 242, 0xbc6aa23a2a2ea581ULL, 29291, -273175});
}

TEST(HaetaeHyperball, Mode5) {
  check_hyperball<haetae_params_mode5>({7, 18, 219, 0xf6f606eb8181dfacULL, 5907822, 220603});
  check_hyperball<haetae_params_mode5>({10670, 10692, 187, 0x2084c0549e9edccULL, -1878399, 4841148});
}

}  // namespace

namespace {

// The portable stream loop (which scans the table for several chunks at
// once, on fewer limbs for its top entries) against one attempt per chunk:
// the same accepted values in order, the same sum of squares, and the stop
// right after the chunk that completes the count.
TEST(HaetaeGauss, PortableLoopMatchesSingleAttempts) {
  const std::vector<uint8_t> buf = haetae_edge_stream();
  const size_t chunks = (buf.size() - 7) / 26;
  for (int count : {1, 3, 256, 257, 700}) {
    std::vector<uint64_t> want, got(700, 0);
    uint64_t lo = 5, hi = 6;
    size_t used = 0;
    for (size_t i = 0; i < chunks && int(want.size()) < count; ++i) {
      uint64_t x;
      haetae_fixed sq;
      if (haetae_sample_gauss(buf.data() + 7 + 26 * i, &x, &sq)) {
        want.push_back(x);
        lo += sq.lo;
        hi += sq.hi;
      }
      used = i + 1;
    }
    haetae_fixed sum = {5, 6};
    size_t pos = 0;
    int accepted = 0;
    haetae_gauss_run_portable(buf.data() + 7, &pos, buf.size() - 7, got.data(), count, count,
                              &accepted, &sum);
    EXPECT_EQ(accepted, int(want.size())) << count;
    EXPECT_EQ(pos, 26 * used) << count;
    got.resize(want.size());
    EXPECT_EQ(got, want) << count;
    EXPECT_EQ(sum.lo, lo) << count;
    EXPECT_EQ(sum.hi, hi) << count;
  }
}

// The vector builds of the stream loop against the portable one, on the
// same stream.
TEST(HaetaeGauss, VectorLoopsMatchPortable) {
#if ZELM_X86_VECTOR
  ZELM_SKIP_WITHOUT_AVX2_BMI2();
  std::vector<uint8_t> buf = haetae_edge_stream();
  struct twin {
    const char *name;
    void (*run)(const uint8_t *, size_t *, size_t, uint64_t *, int, int, int *, haetae_fixed *);
    bool available;
  };
  const twin twins[] = {
      {"avx2", haetae_gauss_run_avx2, zelm_cpu_has_avx2() && zelm_cpu_has_bmi2()},
      {"ifma", haetae_gauss_run_ifma, zelm_cpu_has_avx512ifma() && zelm_cpu_has_bmi2()},
  };
  for (const twin &t : twins) {
    if (!t.available) continue;
    for (int count : {256, 257, 700}) {
      uint64_t want[700], got[700];
      std::memset(want, 0, sizeof want);
      std::memset(got, 0, sizeof got);
      haetae_fixed sw = {5, 6}, sg = {5, 6};
      size_t pos_w = 0, pos_g = 0;
      int a = 0, b = 0;
      haetae_gauss_run_portable(buf.data() + 7, &pos_w, buf.size() - 7, want, count - 1, count,
                                &a, &sw);
      t.run(buf.data() + 7, &pos_g, buf.size() - 7, got, count - 1, count, &b, &sg);
      EXPECT_EQ(a, b) << t.name;
      EXPECT_EQ(pos_w, pos_g) << t.name;
      EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << t.name;
      EXPECT_EQ(sw.lo, sg.lo) << t.name;
      EXPECT_EQ(sw.hi, sg.hi) << t.name;
    }
  }
#else
  GTEST_SKIP() << "AVX2 code not built";
#endif
}

}  // namespace

namespace {

// The AVX-512VL scaling of a polynomial of samples against the portable one:
// samples across the whole range the sampler produces (integer parts up to
// 166) and at its edges, every sign pattern, and scales of the sizes the
// three modes reach (a value of a few hundred) and at the limits of the
// limbs.
TEST(HaetaeHyperball, VectorScalingMatchesPortable) {
#if ZELM_X86_VECTOR
  if (!zelm_cpu_has_avx512ifma()) GTEST_SKIP() << "no AVX-512VL with IFMA on this CPU";
  uint64_t state = 0x243F6A8885A308D3ULL;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state;
  };
  const haetae_fixed scales[] = {
      {0x123456789ABCULL, uint64_t(251) << 28},  {haetae::wide::MASK48, uint64_t(600) << 28},
      {0, uint64_t(1) << 28},                     {1, (uint64_t(1) << 40) - 1},
      {next() & haetae::wide::MASK48, next() >> 28},
  };
  for (const haetae_fixed &scale : scales) {
    for (int round = 0; round < 4; ++round) {
      uint64_t samples[256];
      uint8_t signs[32];
      for (int i = 0; i < 256; ++i) samples[i] = next() % (uint64_t(167) << 56);
      for (int i = 0; i < 32; ++i) signs[i] = uint8_t(next() >> 56);
      samples[0] = 0;
      samples[1] = (uint64_t(167) << 56) - 1;
      samples[2] = 0xFFFFFFFFULL;
      samples[3] = uint64_t(1) << 32;
      int32_t want[256], got[256];
      const uint64_t nw = haetae_scale_samples_portable(want, samples, signs, scale);
      const uint64_t ng = haetae_scale_samples_avx512vl(got, samples, signs, scale);
      EXPECT_EQ(nw, ng);
      EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << scale.lo << " " << scale.hi;
    }
  }
#else
  GTEST_SKIP() << "vector code not built";
#endif
}

}  // namespace

namespace {

// Draws that share a cache give the draws made without one: runs of
// successive draws (through a draw that fails the norm test and through the
// wrap of the nonce), and a cache left over from a draw that is not the
// previous one, which must be ignored.
template <class P>
void check_cached_draws(uint16_t start, int draws, uint16_t skip_at) {
  uint8_t seed[64];
  for (int i = 0; i < 64; ++i) seed[i] = uint8_t(i);
  haetae_hyperball_cache cache;
  cache.count = 0;
  cache.first = 0;
  uint16_t plain = start, cached = start;
  for (int d = 0; d < draws; ++d) {
    if (d == skip_at) {
      // an unrelated draw in between: its cache is for other nonces
      plain = uint16_t(plain + 3 * (P::K + P::L));
      cached = plain;
    }
    haetae_poly y1[P::L], y2[P::K], c1[P::L], c2[P::K];
    uint8_t b = 0, cb = 0;
    plain = haetae_sample_hyperball<P>(y1, y2, &b, seed, plain);
    cached = haetae_sample_hyperball<P>(c1, c2, &cb, seed, cached, &cache);
    ASSERT_EQ(plain, cached) << d;
    EXPECT_EQ(b, cb) << d;
    EXPECT_EQ(std::memcmp(y1, c1, sizeof y1), 0) << d;
    EXPECT_EQ(std::memcmp(y2, c2, sizeof y2), 0) << d;
  }
}

TEST(HaetaeHyperball, CachedDrawsMatchPlainDraws) {
  // 20382, 26487 and 10670 each start a draw that fails
  // the norm test (see the cases above); 65520 wraps.
  check_cached_draws<haetae_params_mode2>(20382 - 2 * 6, 6, 4);
  check_cached_draws<haetae_params_mode2>(65520, 5, 99);
  check_cached_draws<haetae_params_mode3>(26487 - 9, 6, 3);
  check_cached_draws<haetae_params_mode3>(65520, 4, 99);
  check_cached_draws<haetae_params_mode5>(10670 - 2 * 11, 7, 5);
  check_cached_draws<haetae_params_mode5>(65520, 4, 99);
}

}  // namespace
