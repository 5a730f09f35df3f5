// Every Keccak implementation the CPU can run against the plain one, 4-way
// sponges on it against four single sponges, and the switch that forces the
// portable code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/endian.h"
#include "common/fips202.h"
#include "common/keccak_paths.h"
#include "common/keccak_x4.h"

namespace {

// The four-way sponge steps over rate r as whole-state operations:
// absorbing, padding and squeezing the four sponges in pieces of one length
// at a time.  The library's sponges run on the lane engine; these drive the
// dispatched permutation the way an incremental sponge does.

// XORs n bytes of in into sponge j's state bytes pos..pos+n-1.
void xor_bytes_x4(uint64_t s[100], unsigned j, unsigned pos, const uint8_t *in, size_t n) {
  size_t i = 0;
  while (i < n && ((pos + i) & 7) != 0) {
    s[4 * ((pos + i) >> 3) + j] ^= static_cast<uint64_t>(in[i]) << (8 * ((pos + i) & 7));
    i++;
  }
  for (; i + 8 <= n; i += 8) s[4 * ((pos + i) >> 3) + j] ^= load64_le(in + i);
  for (; i < n; i++)
    s[4 * ((pos + i) >> 3) + j] ^= static_cast<uint64_t>(in[i]) << (8 * ((pos + i) & 7));
}

// Copies sponge j's state bytes pos..pos+n-1 to out.
void extract_bytes_x4(uint8_t *out, const uint64_t s[100], unsigned j, unsigned pos, size_t n) {
  size_t i = 0;
  while (i < n && ((pos + i) & 7) != 0) {
    out[i] = static_cast<uint8_t>(s[4 * ((pos + i) >> 3) + j] >> (8 * ((pos + i) & 7)));
    i++;
  }
  for (; i + 8 <= n; i += 8) store64_le(out + i, s[4 * ((pos + i) >> 3) + j]);
  for (; i < n; i++)
    out[i] = static_cast<uint8_t>(s[4 * ((pos + i) >> 3) + j] >> (8 * ((pos + i) & 7)));
}

// The sponge steps of fips202.cpp, four sponges at a time.
unsigned absorb_x4(uint64_t s[100], unsigned pos, unsigned r, const uint8_t *const in[4],
                   size_t inlen) {
  size_t off = 0;
  while (pos + (inlen - off) >= r) {
    size_t take = r - pos;
    for (unsigned j = 0; j < 4; j++) xor_bytes_x4(s, j, pos, in[j] + off, take);
    keccak_f1600_x4(s);
    off += take;
    pos = 0;
  }
  for (unsigned j = 0; j < 4; j++) xor_bytes_x4(s, j, pos, in[j] + off, inlen - off);
  return pos + static_cast<unsigned>(inlen - off);
}

void finalize_x4(uint64_t s[100], unsigned pos, unsigned r, uint8_t p) {
  for (unsigned j = 0; j < 4; j++) {
    s[4 * (pos / 8) + j] ^= static_cast<uint64_t>(p) << (8 * (pos % 8));
    s[4 * (r / 8 - 1) + j] ^= 1ULL << 63;
  }
}

unsigned squeeze_x4(uint8_t *const out[4], size_t outlen, uint64_t s[100], unsigned pos,
                    unsigned r) {
  size_t off = 0;
  while (off < outlen) {
    if (pos == r) {
      keccak_f1600_x4(s);
      pos = 0;
    }
    size_t take = r - pos;
    if (take > outlen - off) take = outlen - off;
    for (unsigned j = 0; j < 4; j++) extract_bytes_x4(out[j] + off, s, j, pos, take);
    off += take;
    pos += static_cast<unsigned>(take);
  }
  return pos;
}

void absorb_once_x4(uint64_t s[100], unsigned r, const uint8_t *const in[4],
                    size_t inlen, uint8_t p) {
  std::memset(s, 0, 100 * sizeof(uint64_t));
  size_t off = 0;
  while (inlen - off >= r) {
    for (unsigned j = 0; j < 4; j++) xor_bytes_x4(s, j, 0, in[j] + off, r);
    keccak_f1600_x4(s);
    off += r;
  }
  size_t rest = inlen - off;
  for (unsigned j = 0; j < 4; j++) {
    xor_bytes_x4(s, j, 0, in[j] + off, rest);
    s[4 * (rest / 8) + j] ^= static_cast<uint64_t>(p) << (8 * (rest % 8));
    s[4 * (r / 8 - 1) + j] ^= 1ULL << 63;
  }
}

void squeezeblocks_x4(uint8_t *const out[4], size_t nblocks, uint64_t s[100],
                      unsigned r) {
  for (size_t b = 0; b < nblocks; b++) {
    keccak_f1600_x4(s);
    for (unsigned j = 0; j < 4; j++) extract_bytes_x4(out[j] + b * r, s, j, 0, r);
  }
}

typedef void (*x4_fn)(uint64_t *);

struct x4_path {
  const char *name;
  x4_fn fn;
  bool available;
};

std::vector<x4_path> x4_paths() {
  return {{"portable", keccak_f1600_x4_portable, true},
          {"generic", keccak_f1600_generic_x4, true},
          {"avx2", keccak_f1600_x4_avx2, zelm_cpu_has_avx2()},
          {"avx512vl", keccak_f1600_x4_avx512vl, zelm_cpu_has_avx512vl()},
          {"sha3", keccak_f1600_x4_sha3, zelm_cpu_has_sha3()},
          {"dispatch", keccak_f1600_x4, true}};
}

bool set_in_environment(const char *name) {
  const char *v = std::getenv(name);
  return v != nullptr && std::strcmp(v, "") != 0 && std::strcmp(v, "0") != 0;
}

// The path the dispatcher takes on this CPU given the environment.
std::string expected_path() {
  if (set_in_environment("ZELM_FORCE_PORTABLE")) return "portable";
  if (zelm_cpu_has_avx512vl() && !set_in_environment("ZELM_FORCE_AVX2")) return "avx512vl";
  if (zelm_cpu_has_avx2()) return "avx2";
  return zelm_cpu_has_sha3() ? "sha3" : "portable";
}

bool portable_in_use() {
  uint64_t a[25] = {0};
  uint64_t b[25] = {0};
  keccak_f1600(a);
  keccak_f1600_generic(b);
  return zelm_force_portable() && std::string(keccak_x4_path()) == "portable" &&
         std::memcmp(a, b, sizeof a) == 0;
}

bool avx2_in_use() {
  const char *expected = zelm_cpu_has_avx2() ? "avx2" : zelm_cpu_has_sha3() ? "sha3" : "portable";
  return !zelm_force_portable() && std::string(keccak_x4_path()) == expected;
}

// Runs check in a fresh process with the variable set to "1".
void expect_in_child(const char *name, bool (*check)()) {
  const char *old = std::getenv(name);
  std::string saved = old ? old : "";
  setenv(name, "1", 1);
  EXPECT_EXIT(std::exit(check() ? 0 : 1), testing::ExitedWithCode(0), "") << name;
  if (old) setenv(name, saved.c_str(), 1);
  else unsetenv(name);
}

}  // namespace

// Chains of permutations from random states: any slip in one lane or one
// round shows up in every later state.
TEST(KeccakPaths, SingleMatchesGeneric) {
  const struct {
    const char *name;
    void (*fn)(uint64_t *);
    bool available;
  } paths[] = {{"dispatch", keccak_f1600, true},
               {"bmi2", keccak_f1600_bmi2, zelm_cpu_has_bmi2()},
               {"sha3", keccak_f1600_sha3, zelm_cpu_has_sha3()}};
  std::mt19937_64 gen(1);
  for (int trial = 0; trial < 8; trial++) {
    uint64_t ref[25], got[3][25];
    for (auto &lane : ref) lane = trial == 0 ? 0 : gen();
    for (auto &state : got) std::memcpy(state, ref, sizeof ref);
    for (int step = 0; step < 30; step++) {
      keccak_f1600_generic(ref);
      for (int p = 0; p < 3; p++) {
        if (!paths[p].available) continue;
        paths[p].fn(got[p]);
        ASSERT_EQ(0, std::memcmp(ref, got[p], sizeof ref))
            << paths[p].name << ", trial " << trial << " step " << step;
      }
    }
  }
  // The permutation of the all-zero state (its first lane is a known value).
  uint64_t zero[25] = {0};
  keccak_f1600_generic(zero);
  EXPECT_EQ(zero[0], 0xF1258F7940E1DDE7ULL);
}

TEST(KeccakPaths, FourWayMatchesFourSingle) {
  std::mt19937_64 gen(2);
  for (const x4_path &p : x4_paths()) {
    if (!p.available) continue;
    alignas(32) uint64_t x4[100];
    uint64_t one[4][25];
    for (int j = 0; j < 4; j++)
      for (int i = 0; i < 25; i++) one[j][i] = x4[4 * i + j] = gen();
    for (int step = 0; step < 30; step++) {
      p.fn(x4);
      for (int j = 0; j < 4; j++) {
        keccak_f1600_generic(one[j]);
        for (int i = 0; i < 25; i++)
          ASSERT_EQ(one[j][i], x4[4 * i + j])
              << p.name << ": state " << j << " lane " << i << " step " << step;
      }
    }
  }
}

// The lane-selecting forms: every named state is permuted as by the single
// permutation; the portable ones leave a pair of neighbouring states (0 and
// 1, 2 and 3) with neither named untouched, the dispatcher may permute it
// too (the vector code does all four at once).
TEST(KeccakPaths, FourWayLanesPermuteTheNamedStates) {
  struct lanes_path {
    const char *name;
    void (*fn)(uint64_t *, unsigned);
    bool others_kept;
  };
  const lanes_path paths[] = {{"generic", keccak_f1600_generic_x4_lanes, true},
                              {"portable", keccak_f1600_x4_portable_lanes, true},
                              {"dispatch", keccak_f1600_x4_lanes, false}};
  std::mt19937_64 gen(5);
  for (const lanes_path &p : paths) {
    for (unsigned lanes = 0; lanes < 16; lanes++) {
      alignas(32) uint64_t x4[100];
      uint64_t one[4][25];
      for (int j = 0; j < 4; j++)
        for (int i = 0; i < 25; i++) one[j][i] = x4[4 * i + j] = gen();
      p.fn(x4, lanes);
      for (int j = 0; j < 4; j++) {
        const bool named = (lanes >> j) & 1;
        const bool pair_named = (lanes >> (j & 2)) & 3;
        if (named) keccak_f1600_generic(one[j]);
        if (!named && (pair_named || !p.others_kept)) continue;
        for (int i = 0; i < 25; i++)
          ASSERT_EQ(one[j][i], x4[4 * i + j])
              << p.name << ": lanes " << lanes << " state " << j << " lane " << i;
      }
    }
  }
}

// The 4-way sponges give each input's single-sponge stream, across the
// lengths where padding and block boundaries change (0, rate-1, rate, rate+1,
// several blocks) and output lengths that end inside a block.
TEST(KeccakPaths, FourWayShakeMatchesSingle) {
  std::mt19937 gen(3);
  for (int wide = 0; wide < 2; wide++) {
    const size_t r = wide ? SHAKE128_RATE : SHAKE256_RATE;
    for (size_t inlen : {size_t{0}, size_t{1}, size_t{33}, r - 1, r, r + 1, 3 * r + 5}) {
      std::vector<uint8_t> in[4], one[4], block[4], shot[4];
      for (int j = 0; j < 4; j++) {
        in[j].resize(inlen + 1);
        for (auto &b : in[j]) b = static_cast<uint8_t>(gen());
        one[j].resize(3 * r + 17);
        (wide ? shake128 : shake256)(one[j].data(), one[j].size(), in[j].data(), inlen);
        block[j].resize(3 * r);
        shot[j].resize(one[j].size());
      }
      alignas(32) uint64_t st[100];
      const uint8_t *ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
      uint8_t *blocks[4] = {block[0].data(), block[1].data(), block[2].data(), block[3].data()};
      uint8_t *later[4] = {blocks[0] + r, blocks[1] + r, blocks[2] + r, blocks[3] + r};
      absorb_once_x4(st, static_cast<unsigned>(r), ins, inlen, 0x1F);
      squeezeblocks_x4(blocks, 1, st, static_cast<unsigned>(r));
      squeezeblocks_x4(later, 2, st, static_cast<unsigned>(r));
      (wide ? shake128x4 : shake256x4)(shot[0].data(), shot[1].data(), shot[2].data(),
                                       shot[3].data(), shot[0].size(), ins[0], ins[1], ins[2],
                                       ins[3], inlen);
      for (int j = 0; j < 4; j++) {
        EXPECT_EQ(0, std::memcmp(block[j].data(), one[j].data(), block[j].size()))
            << "blocks: rate " << r << ", input " << inlen << ", sponge " << j;
        EXPECT_EQ(shot[j], one[j]) << "one-shot: rate " << r << ", input " << inlen
                                   << ", sponge " << j;
      }
    }
  }
}

// The incremental 4-way sponges, fed and drained in pieces of random sizes
// (empty ones included), give each input's one-shot stream.
TEST(KeccakPaths, FourWayIncrementalMatchesSingle) {
  std::mt19937 gen(4);
  for (int trial = 0; trial < 24; trial++) {
    const bool wide = trial % 2 == 0;
    const size_t r = wide ? SHAKE128_RATE : SHAKE256_RATE;
    const size_t mlen = gen() % (3 * r + 2), olen = gen() % (3 * r + 2);
    std::vector<uint8_t> in[4], expect[4], got[4];
    for (int j = 0; j < 4; j++) {
      in[j].resize(mlen + 1);
      for (auto &b : in[j]) b = static_cast<uint8_t>(gen());
      expect[j].resize(olen + 1);
      got[j].resize(olen + 1);
      (wide ? shake128 : shake256)(expect[j].data(), olen, in[j].data(), mlen);
    }
    const unsigned rate = static_cast<unsigned>(r);
    alignas(32) uint64_t st[100] = {};
    unsigned pos = 0;
    size_t off = 0;
    do {
      size_t piece = std::min<size_t>(gen() % (r + 3), mlen - off);
      const uint8_t *at[4] = {in[0].data() + off, in[1].data() + off, in[2].data() + off,
                              in[3].data() + off};
      pos = absorb_x4(st, pos, rate, at, piece);
      off += piece;
    } while (off < mlen);
    finalize_x4(st, pos, rate, 0x1F);
    pos = rate;
    for (off = 0; off < olen;) {
      size_t piece = std::min<size_t>(gen() % (r + 3), olen - off);
      uint8_t *at[4] = {got[0].data() + off, got[1].data() + off, got[2].data() + off,
                        got[3].data() + off};
      pos = squeeze_x4(at, piece, st, pos, rate);
      off += piece;
    }
    for (int j = 0; j < 4; j++)
      EXPECT_EQ(got[j], expect[j]) << "rate " << r << ", input " << mlen << ", output " << olen
                                   << ", sponge " << j;
  }
}

// Run with ZELM_FORCE_PORTABLE=1 the library uses only the portable code,
// with ZELM_FORCE_AVX2=1 at most AVX2, otherwise the fastest the CPU offers.
TEST(KeccakPaths, PathFollowsCpuAndSwitches) {
  EXPECT_EQ(std::string(keccak_x4_path()), expected_path());
  EXPECT_EQ(zelm_force_portable(), set_in_environment("ZELM_FORCE_PORTABLE"));
}

// The same in child processes, which start afresh and so read the variable
// set here.
TEST(KeccakPaths, PathSwitches) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  expect_in_child("ZELM_FORCE_PORTABLE", portable_in_use);
  if (!set_in_environment("ZELM_FORCE_PORTABLE")) expect_in_child("ZELM_FORCE_AVX2", avx2_in_use);
}
