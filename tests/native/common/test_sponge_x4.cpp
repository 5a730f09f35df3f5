// The four-lane sponge engine against one one-shot function per job: every
// job must get its own stream, in order and without a gap, whatever lane it
// lands on and whatever runs beside it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/fips202.h"
#include "common/sponge_x4.h"

namespace {

enum class fn { sha3_256, shake128, shake256 };

unsigned rate_of(fn f) { return f == fn::shake128 ? SHAKE128_RATE : SHAKE256_RATE; }

std::vector<uint8_t> one_shot(fn f, const std::vector<uint8_t> &in, size_t outlen) {
  std::vector<uint8_t> out(outlen);
  switch (f) {
    case fn::sha3_256: sha3_256(out.data(), in.data(), in.size()); break;
    case fn::shake128: shake128(out.data(), outlen, in.data(), in.size()); break;
    case fn::shake256: shake256(out.data(), outlen, in.data(), in.size()); break;
  }
  return out;
}

// A job of the table: its function, the lengths of its two input pieces and
// either a fixed output length or, for a reader job (SHAKE only), the blocks
// of its first read, the chunk it consumes in (leaving the rest unread) and
// how many bytes it wants in all.
struct job_case {
  fn f;
  size_t piece[2];
  size_t outlen;         // fixed jobs
  unsigned read_blocks;  // reader jobs from here on; 0 for a fixed job
  size_t chunk;
  size_t need;
};

job_case fixed(fn f, size_t piece0, size_t piece1, size_t outlen) {
  return {f, {piece0, piece1}, outlen, 0, 0, 0};
}
job_case reader(fn f, size_t piece0, size_t piece1, unsigned read_blocks, size_t chunk,
                size_t need) {
  return {f, {piece0, piece1}, 0, read_blocks, chunk, need};
}

constexpr size_t read_bytes = 3 * SHAKE128_RATE;

void run_and_compare(const std::vector<job_case> &cases, unsigned seed) {
  std::mt19937 rng(seed);
  const size_t n = cases.size();
  std::vector<std::vector<uint8_t>> in(n), out(n);
  std::vector<sponge_x4_job> jobs(n);
  for (size_t i = 0; i < n; i++) {
    const job_case &c = cases[i];
    in[i].resize(c.piece[0] + c.piece[1] + 1);  // never a null pointer, even when empty
    for (auto &b : in[i]) b = static_cast<uint8_t>(rng());
    in[i].pop_back();
    const uint8_t *second = in[i].data() + c.piece[0];
    if (c.read_blocks > 0) {
      jobs[i] = sponge_x4_shake_reader(rate_of(c.f), c.read_blocks, in[i].data(), c.piece[0],
                                       second, c.piece[1]);
    } else {
      out[i].assign(c.outlen, 0xA5);
      jobs[i] = c.f == fn::sha3_256 ? sponge_x4_sha3_256(out[i].data(), in[i].data(), in[i].size())
                                    : sponge_x4_fixed(rate_of(c.f), sponge_shake_domain,
                                                      out[i].data(), c.outlen, in[i].data(),
                                                      c.piece[0], second, c.piece[1]);
    }
  }

  // The reader keeps each job's bytes and checks what it is handed: the
  // first read holds read_blocks blocks (fewer only when they exceed the
  // buffer), every later one the last tail and one fresh block.
  std::vector<size_t> tail(n, 0);
  std::vector<bool> started(n, false), finished(n, false);
  int on_lane[4] = {-1, -1, -1, -1};
  sponge_x4_run<read_bytes>(jobs.data(), static_cast<unsigned>(n), [&](sponge_x4_read &r) {
    const job_case &c = cases.at(r.job);
    const size_t rate = rate_of(c.f);
    EXPECT_GT(c.read_blocks, 0u) << "fixed job " << r.job << " was read";
    EXPECT_LT(r.lane, 4u);
    EXPECT_FALSE(finished[r.job]) << "job " << r.job << " read after it was done";
    EXPECT_EQ(r.first, !started[r.job]) << "job " << r.job;
    if (r.first) {
      EXPECT_NE(on_lane[r.lane], static_cast<int>(r.job));
      on_lane[r.lane] = static_cast<int>(r.job);
      const size_t blocks = c.read_blocks * rate <= read_bytes ? c.read_blocks : read_bytes / rate;
      EXPECT_EQ(r.len, blocks * rate) << "job " << r.job;
    } else {
      EXPECT_EQ(on_lane[r.lane], static_cast<int>(r.job)) << "a lane ran two jobs at once";
      EXPECT_EQ(r.len, tail[r.job] + rate) << "job " << r.job;
    }
    started[r.job] = true;
    std::vector<uint8_t> &got = out[r.job];
    // The unread tail comes back first: it must equal what was left.
    const size_t kept = got.size() - tail[r.job];
    EXPECT_TRUE(std::equal(r.bytes, r.bytes + tail[r.job], got.begin() + kept)) << r.job;
    got.resize(kept);
    r.used = r.len - r.len % c.chunk;
    got.insert(got.end(), r.bytes, r.bytes + r.len);
    tail[r.job] = r.len - r.used;
    finished[r.job] = got.size() - tail[r.job] >= c.need;
    return !finished[r.job];
  });

  for (size_t i = 0; i < n; i++) {
    const job_case &c = cases[i];
    if (c.read_blocks > 0) {
      EXPECT_TRUE(finished[i]) << "reader job " << i << " never done";
    }
    EXPECT_EQ(out[i], one_shot(c.f, in[i], out[i].size()))
        << "job " << i << " (input " << c.piece[0] << " + " << c.piece[1] << " bytes, output "
        << out[i].size() << ")";
  }
}

TEST(SpongeX4, EveryJobEqualsItsOneShotFunction) {
  constexpr size_t r128 = SHAKE128_RATE, r256 = SHAKE256_RATE;
  const std::vector<std::vector<job_case>> tables = {
      // A lone job (one-lane path), long input.
      {fixed(fn::sha3_256, 672, 0, 32)},
      // Empty inputs and outputs, idle lanes.
      {fixed(fn::sha3_256, 0, 0, 32), fixed(fn::shake128, 0, 0, 1),
       fixed(fn::shake256, 0, 0, 0)},
      // Inputs at and around block boundaries, split anywhere into two pieces.
      {fixed(fn::sha3_256, 135, 0, 32), fixed(fn::sha3_256, 100, 36, 32),
       fixed(fn::sha3_256, 1, 136, 32), fixed(fn::sha3_256, 272, 0, 32)},
      {fixed(fn::shake128, 167, 0, r128), fixed(fn::shake128, 0, 168, r128 + 1),
       fixed(fn::shake256, 64, 72, r256), fixed(fn::shake256, 5, 2, r256 + 1)},
      // More jobs than lanes, of unequal lengths: lanes run several in turn,
      // jobs starting while other lanes absorb, pad or squeeze.
      {fixed(fn::sha3_256, 1440, 0, 32), fixed(fn::sha3_256, 1376, 0, 32),
       fixed(fn::shake128, 32, 2, 368), fixed(fn::shake128, 34, 0, 368),
       fixed(fn::shake128, 34, 0, 368), fixed(fn::shake128, 34, 0, 368),
       fixed(fn::shake256, 64, 0, 64), fixed(fn::shake256, 48, 0, 64),
       fixed(fn::shake128, 34, 0, 336), fixed(fn::shake256, 135, 0, 300),
       fixed(fn::shake128, 1, 0, 500), fixed(fn::sha3_256, 500, 0, 32)},
      // Reader jobs: first reads of one or several blocks (one larger than
      // the buffer), chunks that leave tails across blocks, jobs done at the
      // first read, fixed jobs alongside and readers handing over mid-run.
      {reader(fn::shake256, 64, 2, 1, 26, 5 * r256), reader(fn::shake128, 32, 2, 2, 2, 2 * r128),
       reader(fn::shake256, 64, 2, 3, 26, 3 * r256 + 100),
       reader(fn::shake128, 34, 0, 9, 7, 9 * r128), fixed(fn::shake256, 33, 0, 300),
       reader(fn::shake256, 1, 1, 1, 1, 1), reader(fn::shake128, 0, 0, 1, 167, 4 * r128),
       reader(fn::shake256, 66, 0, 2, 135, 2 * r256)},
      // A lone reader job.
      {reader(fn::shake256, 64, 2, 2, 26, 4 * r256)},
  };
  for (size_t t = 0; t < tables.size(); t++) {
    SCOPED_TRACE("table " + std::to_string(t));
    run_and_compare(tables[t], static_cast<unsigned>(t));
  }
}

}  // namespace
