// Independent one-shot sponges (SHA3-256, SHAKE128, SHAKE256, ...) run side
// by side on the four lanes of one four-way Keccak state.
//
// A lane works through its queue of jobs one after another: it absorbs a
// job's input block by block, pads it, squeezes the job's output and starts
// the next job on a cleared lane.  Every permutation advances all four lanes
// at once, so hashing a long public key on one lane while the others expand
// matrix entries costs as many four-way permutations as the busiest lane
// needs.  Each job's output is exactly that of the one-shot function it
// names.
#ifndef ZELM_SMAUG_SPONGE_LANES_H
#define ZELM_SMAUG_SPONGE_LANES_H

#include <cstddef>
#include <cstdint>

#include "common/endian.h"
#include "common/fips202.h"
#include "common/keccak_x4.h"
#include "common/wipe.h"

// One sponge: outlen bytes of the function with this rate and domain byte
// (0x06 for SHA3, 0x1F for SHAKE) applied to inlen bytes of in.
struct smaug_sponge_job {
  const uint8_t *in;
  size_t inlen;
  uint8_t *out;
  size_t outlen;
  unsigned rate;
  uint8_t domain;
};

constexpr uint8_t smaug_sha3_domain = 0x06;
constexpr uint8_t smaug_shake_domain = 0x1F;

inline smaug_sponge_job smaug_sha3_256_job(uint8_t out[32], const uint8_t *in, size_t inlen) {
  return {in, inlen, out, 32, SHA3_256_RATE, smaug_sha3_domain};
}
inline smaug_sponge_job smaug_shake128_job(uint8_t *out, size_t outlen, const uint8_t *in,
                                           size_t inlen) {
  return {in, inlen, out, outlen, SHAKE128_RATE, smaug_shake_domain};
}
inline smaug_sponge_job smaug_shake256_job(uint8_t *out, size_t outlen, const uint8_t *in,
                                           size_t inlen) {
  return {in, inlen, out, outlen, SHAKE256_RATE, smaug_shake_domain};
}

// Four-way permutations a job occupies its lane for: one per whole input
// block, then one per output block (the padded last input block shares the
// first of these).
inline unsigned smaug_sponge_job_cost(const smaug_sponge_job &job) {
  return static_cast<unsigned>(job.inlen / job.rate + (job.outlen + job.rate - 1) / job.rate);
}

namespace smaug_detail {

// XORs n bytes (n < 8 per partial word) into lane j of the interleaved
// state, starting at byte offset 0 of the lane.
inline void lane_xor_bytes(uint64_t s[100], unsigned j, const uint8_t *in, size_t n) {
  size_t w = 0;
  for (; 8 * w + 8 <= n; w++) s[4 * w + j] ^= load64_le(in + 8 * w);
  for (size_t i = 8 * w; i < n; i++) s[4 * (i / 8) + j] ^= static_cast<uint64_t>(in[i]) << (8 * (i % 8));
}

inline void lane_extract_bytes(uint8_t *out, const uint64_t s[100], unsigned j, size_t n) {
  size_t w = 0;
  for (; 8 * w + 8 <= n; w++) store64_le(out + 8 * w, s[4 * w + j]);
  for (size_t i = 8 * w; i < n; i++) out[i] = static_cast<uint8_t>(s[4 * (i / 8) + j] >> (8 * (i % 8)));
}

}  // namespace smaug_detail

// Runs the count jobs, spread over the four lanes: each job in turn goes to
// the lane with the least work so far (callers list long jobs first).  The
// state is wiped at the end, since inputs and outputs may be secret.
template <unsigned MaxJobs>
inline void smaug_run_sponge_lanes(const smaug_sponge_job *jobs, unsigned count) {
  using namespace smaug_detail;
  unsigned queue[4][MaxJobs];
  unsigned queued[4] = {0, 0, 0, 0};
  unsigned load[4] = {0, 0, 0, 0};
  for (unsigned i = 0; i < count; i++) {
    unsigned best = 0;
    for (unsigned j = 1; j < 4; j++)
      if (load[j] < load[best]) best = j;
    queue[best][queued[best]++] = i;
    load[best] += smaug_sponge_job_cost(jobs[i]);
  }

  // Per lane: the job at hand, how far its input and output have got, and
  // whether it has moved on to squeezing.
  unsigned current[4] = {0, 0, 0, 0};
  size_t in_done[4] = {0, 0, 0, 0}, out_done[4] = {0, 0, 0, 0};
  bool squeezing[4] = {false, false, false, false};
  keccak_state_x4 state;
  for (unsigned w = 0; w < 100; w++) state.s[w] = 0;

  for (;;) {
    bool any = false;
    for (unsigned j = 0; j < 4; j++) {
      if (current[j] == queued[j]) continue;
      any = true;
      if (squeezing[j]) continue;
      const smaug_sponge_job &job = jobs[queue[j][current[j]]];
      const size_t left = job.inlen - in_done[j];
      if (left >= job.rate) {
        lane_xor_bytes(state.s, j, job.in + in_done[j], job.rate);
        in_done[j] += job.rate;
      } else {
        lane_xor_bytes(state.s, j, job.in + in_done[j], left);
        state.s[4 * (left / 8) + j] ^= static_cast<uint64_t>(job.domain) << (8 * (left % 8));
        state.s[4 * (job.rate / 8 - 1) + j] ^= uint64_t{1} << 63;
        squeezing[j] = true;
      }
    }
    if (!any) break;
    keccak_f1600_x4(state.s);
    for (unsigned j = 0; j < 4; j++) {
      if (current[j] == queued[j] || !squeezing[j]) continue;
      const smaug_sponge_job &job = jobs[queue[j][current[j]]];
      const size_t left = job.outlen - out_done[j];
      const size_t n = left < job.rate ? left : job.rate;
      lane_extract_bytes(job.out + out_done[j], state.s, j, n);
      out_done[j] += n;
      if (out_done[j] == job.outlen) {
        // The next job starts from a cleared lane.
        current[j]++;
        in_done[j] = out_done[j] = 0;
        squeezing[j] = false;
        for (unsigned w = 0; w < 25; w++) state.s[4 * w + j] = 0;
      }
    }
  }
  secure_wipe(&state, sizeof state);
}

#endif
