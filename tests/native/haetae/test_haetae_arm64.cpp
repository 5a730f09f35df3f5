// The NEON twins of HAETAE's arithmetic against the portable code, on
// arm64 (elsewhere the tests skip: the twins are not built).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/cpu.h"
#include "haetae/fft.h"
#include "haetae/hyperball.h"
#include "haetae/poly.h"
#include "haetae_test_util.h"

namespace {

// The NEON stream loop against the portable one: the same stored values,
// sum of squares, count and end position, for counts that stop inside a
// group of sixteen chunks, at its end and only at the end of the buffer, and
// for buffers that end inside a group.
#if ZELM_ARM64
TEST(HaetaeNeon, GaussRunMatchesPortable) {
  const std::vector<uint8_t> buf = haetae_edge_stream();
  for (size_t len : {buf.size() - 7, size_t(26 * 37 + 5), size_t(26 * 3)}) {
    for (int count : {1, 17, 256, 257, 700}) {
      for (int start : {0, 5}) {
        uint64_t want[700], got[700];
        std::memset(want, 0, sizeof want);
        std::memset(got, 0, sizeof got);
        haetae_fixed sw = {5, 6}, sg = {5, 6};
        size_t pw = 0, pg = 0;
        int a = start, b = start;
        haetae_gauss_run_portable(buf.data() + 7, &pw, len, want, count - 1, count, &a, &sw);
        haetae_gauss_run_neon(buf.data() + 7, &pg, len, got, count - 1, count, &b, &sg);
        EXPECT_EQ(a, b) << len << " " << count;
        EXPECT_EQ(pw, pg) << len << " " << count;
        EXPECT_EQ(std::memcmp(want, got, sizeof want), 0) << len << " " << count;
        EXPECT_EQ(sw.lo, sg.lo) << len << " " << count;
        EXPECT_EQ(sw.hi, sg.hi) << len << " " << count;
      }
    }
  }
}
#endif

// The NEON transforms against the portable ones, on inputs in the ranges
// the procedures pass (below 2q) and across the widest range the inverse
// transform keeps inside 32 bits (its sums grow by up to 2^8), including
// the extremes of each range.
#if ZELM_ARM64
TEST(HaetaeNeon, TransformsMatchPortable) {
  std::mt19937 rng(23);
  for (int round = 0; round < 30; ++round) {
    const int32_t bound = round < 10 ? 2 * haetae::Q : (round < 20 ? (1 << 20) : (1 << 22));
    haetae_poly in;
    for (int i = 0; i < haetae::N; ++i)
      in.coeffs[i] = int32_t(rng() % (2u * uint32_t(bound))) - bound;
    if (round % 10 == 9)
      for (int i = 0; i < haetae::N; ++i) in.coeffs[i] = (i & 1) ? bound - 1 : -bound;
    for (int inverse = 0; inverse < 2; ++inverse) {
      haetae_poly want = in, got = in;
      if (inverse) {
        haetae_invntt_portable(&want);
        haetae_invntt_neon(&got);
      } else {
        haetae_ntt_portable(&want);
        haetae_ntt_neon(&got);
      }
      for (int i = 0; i < haetae::N; ++i)
        ASSERT_EQ(want.coeffs[i], got.coeffs[i]) << round << " " << inverse << " " << i;
    }
  }
}
#endif

// The NEON FFT against the portable one, on key-like inputs and on
// arbitrary 32-bit values (where the products' rounding and the additions
// wrap); and the accumulation of squared magnitudes on both kinds, against
// the definition (the portable accumulation holds for key coefficients only).
#if ZELM_ARM64
TEST(HaetaeNeon, FftMatchesPortable) {
  haetae_test_words next_word{0x452821E638D01377ULL};
  for (int round = 0; round < 40; ++round) {
    haetae_complex want[256], got[256];
    for (int i = 0; i < 256; ++i) {
      if (round < 20) {
        const int32_t c = int32_t(next_word() % 5) - 2;
        want[haetae_brv8[i]] = {c * haetae_fft_twist[i].re, c * haetae_fft_twist[i].im};
      } else {
        want[i] = {int32_t(next_word()), int32_t(next_word())};
      }
    }
    std::memcpy(got, want, sizeof got);
    haetae_fft_portable(want);
    haetae_fft_neon(got);
    ASSERT_EQ(std::memcmp(want, got, sizeof got), 0) << round;
  }
  int32_t want[256], got[256];
  for (int i = 0; i < 256; ++i) want[i] = got[i] = int32_t(next_word());
  for (int round = 0; round < 12; ++round) {
    int32_t c[256];
    for (int i = 0; i < 256; ++i)
      c[i] = round < 8 ? int32_t(next_word() % 5) - 2
                       : int32_t(next_word() >> (round < 10 ? 12 : 0));
    haetae_spectral_add_by_stages(want, c);
    haetae_spectral_add_neon(got, c);
    ASSERT_EQ(std::memcmp(want, got, sizeof got), 0) << round;
  }
}
#endif

}  // namespace
