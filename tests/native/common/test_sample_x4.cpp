// The four-lane sampling driver against one SHAKE call per lane: every lane
// must see its own stream, in order and without a gap, for as long as it asks
// for more, whatever the other lanes do.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/fips202.h"
#include "common/sample_x4.h"

namespace {

struct lane_case {
  const char *what;
  size_t inlen[4];   // equal lengths use the one-length form of the driver
  size_t need[4];    // bytes each lane asks for before answering false
  int lanes;
};

// Runs the driver over four inputs of the case's lengths; each lane collects
// what it is handed until it has need[j] bytes.  Checks the lengths handed
// over and returns what every lane collected.
template <unsigned Rate, unsigned FirstBlocks>
std::vector<std::vector<uint8_t>> run_lanes(const lane_case &c,
                                            const std::vector<uint8_t> (&input)[4]) {
  std::vector<std::vector<uint8_t>> got(4);
  int calls[4] = {0, 0, 0, 0};
  bool done[4] = {false, false, false, false};
  const uint8_t *in[4] = {input[0].data(), input[1].data(), input[2].data(), input[3].data()};
  const auto take = [&](int j, const uint8_t *bytes, size_t len) {
    EXPECT_LT(j, c.lanes) << c.what;
    EXPECT_FALSE(done[j]) << c.what << ": lane " << j << " handed bytes after it was full";
    EXPECT_EQ(len, calls[j] == 0 ? size_t{FirstBlocks} * Rate : size_t{Rate}) << c.what;
    ++calls[j];
    got[j].insert(got[j].end(), bytes, bytes + len);
    done[j] = got[j].size() >= c.need[j];
    return !done[j];
  };
  const bool equal = c.inlen[0] == c.inlen[1] && c.inlen[1] == c.inlen[2] &&
                     c.inlen[2] == c.inlen[3];
  if (equal)
    shake_x4_rejection_sample<Rate, FirstBlocks>(in, c.inlen[0], c.lanes, take);
  else
    shake_x4_rejection_sample<Rate, FirstBlocks>(in, c.inlen, c.lanes, take);
  for (int j = 0; j < c.lanes; ++j) EXPECT_TRUE(done[j]) << c.what << ": lane " << j;
  return got;
}

template <unsigned Rate, unsigned FirstBlocks>
void check_cases(const std::vector<lane_case> &cases) {
  std::mt19937 rng(Rate + FirstBlocks);
  for (const lane_case &c : cases) {
    std::vector<uint8_t> input[4];
    for (int j = 0; j < 4; ++j) {
      input[j].resize(c.inlen[j] + 1);  // never empty, so data() is a real pointer
      for (uint8_t &b : input[j]) b = static_cast<uint8_t>(rng());
    }
    const auto got = run_lanes<Rate, FirstBlocks>(c, input);
    for (int j = 0; j < 4; ++j) {
      if (j >= c.lanes) {
        EXPECT_TRUE(got[j].empty()) << c.what << ": idle lane " << j << " was read";
        continue;
      }
      std::vector<uint8_t> want(got[j].size());
      if (Rate == SHAKE128_RATE)
        shake128(want.data(), want.size(), input[j].data(), c.inlen[j]);
      else
        shake256(want.data(), want.size(), input[j].data(), c.inlen[j]);
      EXPECT_EQ(got[j], want) << c.what << ": lane " << j;
    }
  }
}

// Lanes that finish at once, after one or several more blocks, and idle
// lanes; inputs of one length (also longer than a block) and of four
// lengths up to one byte short of a block.
TEST(SampleX4, EveryLaneReadsItsOwnStream) {
  constexpr size_t r128 = SHAKE128_RATE, r256 = SHAKE256_RATE;
  check_cases<SHAKE128_RATE, 2>({
      {"equal inputs, all full at once", {34, 34, 34, 34}, {1, 2 * r128, 100, 2 * r128}, 4},
      {"equal inputs, staggered ends", {34, 34, 34, 34}, {2 * r128 + 1, 0, 5 * r128, 3 * r128}, 4},
      {"inputs longer than a block", {400, 400, 400, 400}, {3 * r128, 1, 2 * r128, 4 * r128}, 4},
      {"two lanes in use", {34, 34, 34, 34}, {4 * r128, 2 * r128 + 5, 0, 0}, 2},
      {"lengths of their own", {0, 33, 34, r128 - 1}, {2 * r128, 3 * r128, 1, 6 * r128}, 4},
  });
  check_cases<SHAKE256_RATE, 5>({
      {"equal inputs, staggered ends", {66, 66, 66, 66}, {5 * r256, 9 * r256, 1, 6 * r256 + 1}, 4},
      {"three lanes of their own lengths", {34, 33, 33, 0}, {680, 320, 7 * r256, 0}, 3},
      {"lengths up to a block", {r256 - 1, 0, 1, 8}, {6 * r256, 5 * r256, 8 * r256, 1}, 4},
  });
  check_cases<SHAKE256_RATE, 1>({
      {"one block, one lane", {33, 33, 33, 33}, {96, 0, 0, 0}, 1},
      {"one block, then more", {33, 34, 33, 34}, {r256 + 1, 1, 3 * r256, r256}, 4},
  });
}

}  // namespace
