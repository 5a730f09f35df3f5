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

#include <cstring>

#include "common/cpu.h"
#include "common/endian.h"
#include "common/fips202.h"
#include "common/keccak_x4.h"
#include "common/wipe.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>
#endif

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

// Lane-moving strategies for the runner below.  The portable one moves a
// lane's words one at a time; the AVX2 one gathers the input blocks of all
// four lanes in a buffer and moves 24 words of every lane with 4x4
// transposes, since the lanes of one word sit side by side in the state.
struct lane_mover_portable {
  static constexpr bool blockwise = false;
};

#if ZELM_X86_VECTOR
struct lane_mover_avx2 {
  static constexpr bool blockwise = true;
};

// Transposes four vectors of four 64-bit words in place.
__attribute__((target("avx2"))) inline void transpose4x4_avx2(__m256i r[4]) {
  const __m256i t0 = _mm256_unpacklo_epi64(r[0], r[1]);
  const __m256i t1 = _mm256_unpackhi_epi64(r[0], r[1]);
  const __m256i t2 = _mm256_unpacklo_epi64(r[2], r[3]);
  const __m256i t3 = _mm256_unpackhi_epi64(r[2], r[3]);
  r[0] = _mm256_permute2x128_si256(t0, t2, 0x20);
  r[1] = _mm256_permute2x128_si256(t1, t3, 0x20);
  r[2] = _mm256_permute2x128_si256(t0, t2, 0x31);
  r[3] = _mm256_permute2x128_si256(t1, t3, 0x31);
}

// s word w of lane j ^= block[j][w], for w < 24 (every rate fits).
__attribute__((target("avx2"))) inline void lanes_xor_blocks_avx2(uint64_t s[100],
                                                                  const uint64_t block[4][24]) {
  for (unsigned g = 0; g < 6; g++) {
    __m256i r[4];
    for (unsigned j = 0; j < 4; j++)
      r[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block[j] + 4 * g));
    transpose4x4_avx2(r);
    for (unsigned w = 0; w < 4; w++) {
      __m256i *at = reinterpret_cast<__m256i *>(s + 16 * g + 4 * w);
      _mm256_store_si256(at, _mm256_xor_si256(_mm256_load_si256(at), r[w]));
    }
  }
}

// block[j][w] = word w of lane j, for w < 24.
__attribute__((target("avx2"))) inline void lanes_extract_blocks_avx2(uint64_t block[4][24],
                                                                      const uint64_t s[100]) {
  for (unsigned g = 0; g < 6; g++) {
    __m256i r[4];
    for (unsigned w = 0; w < 4; w++)
      r[w] = _mm256_load_si256(reinterpret_cast<const __m256i *>(s + 16 * g + 4 * w));
    transpose4x4_avx2(r);
    for (unsigned j = 0; j < 4; j++)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(block[j] + 4 * g), r[j]);
  }
}
#endif

// Runs the count jobs, spread over the four lanes: each job in turn goes to
// the lane with the least work so far (callers list long jobs first).  The
// state (and the block buffer) is wiped at the end, since inputs and
// outputs may be secret.
template <unsigned MaxJobs, class Mover>
inline void run_sponge_lanes(const smaug_sponge_job *jobs, unsigned count) {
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
  // Blockwise movers: one rate block per lane, little-endian words.
  alignas(32) uint64_t block[Mover::blockwise ? 4 : 1][24];
  std::memset(block, 0, sizeof block);

  for (;;) {
    bool any = false;
    [[maybe_unused]] bool absorbing = false;  // blockwise: the buffer holds this round's input
    for (unsigned j = 0; j < 4; j++) {
      if (current[j] == queued[j]) continue;
      any = true;
      if (squeezing[j]) continue;
      const smaug_sponge_job &job = jobs[queue[j][current[j]]];
      const size_t left = job.inlen - in_done[j];
      const size_t n = left >= job.rate ? job.rate : left;
      if constexpr (Mover::blockwise) {
        uint8_t *b = reinterpret_cast<uint8_t *>(block[j]);
        if (!absorbing) std::memset(block, 0, sizeof block);
        absorbing = true;
        std::memcpy(b, job.in + in_done[j], n);
        if (n < job.rate) {
          b[n] ^= job.domain;
          b[job.rate - 1] ^= 0x80;
        }
      } else {
        lane_xor_bytes(state.s, j, job.in + in_done[j], n);
        if (n < job.rate) {
          state.s[4 * (n / 8) + j] ^= static_cast<uint64_t>(job.domain) << (8 * (n % 8));
          state.s[4 * (job.rate / 8 - 1) + j] ^= uint64_t{1} << 63;
        }
      }
      in_done[j] += n;
      if (n < job.rate) squeezing[j] = true;
    }
    if (!any) break;
#if ZELM_X86_VECTOR
    if constexpr (Mover::blockwise) {
      // Lanes not absorbing this round XOR the zeros the buffer holds.
      if (absorbing) lanes_xor_blocks_avx2(state.s, block);
    }
#endif
    keccak_f1600_x4(state.s);
    [[maybe_unused]] bool extracted = false;
    for (unsigned j = 0; j < 4; j++) {
      if (current[j] == queued[j] || !squeezing[j]) continue;
      const smaug_sponge_job &job = jobs[queue[j][current[j]]];
      const size_t left = job.outlen - out_done[j];
      const size_t n = left < job.rate ? left : job.rate;
      if constexpr (Mover::blockwise) {
#if ZELM_X86_VECTOR
        if (!extracted) lanes_extract_blocks_avx2(block, state.s);
        extracted = true;
#endif
        std::memcpy(job.out + out_done[j], block[j], n);
      } else {
        lane_extract_bytes(job.out + out_done[j], state.s, j, n);
      }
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
  secure_wipe(block, sizeof block);
}

}  // namespace smaug_detail

template <unsigned MaxJobs>
inline void smaug_run_sponge_lanes_portable(const smaug_sponge_job *jobs, unsigned count) {
  smaug_detail::run_sponge_lanes<MaxJobs, smaug_detail::lane_mover_portable>(jobs, count);
}

#if ZELM_X86_VECTOR
template <unsigned MaxJobs>
inline void smaug_run_sponge_lanes_avx2(const smaug_sponge_job *jobs, unsigned count) {
  smaug_detail::run_sponge_lanes<MaxJobs, smaug_detail::lane_mover_avx2>(jobs, count);
}
#endif

template <unsigned MaxJobs>
inline void smaug_run_sponge_lanes(const smaug_sponge_job *jobs, unsigned count) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    smaug_run_sponge_lanes_avx2<MaxJobs>(jobs, count);
    return;
  }
#endif
  smaug_run_sponge_lanes_portable<MaxJobs>(jobs, count);
}

#endif
