// Independent sponges (SHAKE128, SHAKE256, SHA3-256, ...) run side by side
// on the four lanes of one four-way Keccak state.
//
// A job is an input of up to two pieces, a rate and a domain byte, and either
// a fixed output length or a reader.  A lane absorbs its job's input block by
// block, pads it and squeezes; when the job is done, the lane is cleared and
// takes the next job not yet started, so every permutation advances four jobs
// of any lengths.  Each job's output is exactly that of the one-shot function
// with its rate and domain byte.
//
// A fixed job writes its outlen bytes to out.  A reader job hands its stream
// to the run's reader: first once read_blocks blocks are gathered, then at
// every further block, each time together with the bytes the reader left
// unread the time before, until the reader needs no more.  A run of a single
// job uses the one-lane permutation.
#ifndef ZELM_COMMON_SPONGE_X4_H
#define ZELM_COMMON_SPONGE_X4_H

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

constexpr uint8_t sponge_sha3_domain = 0x06;
constexpr uint8_t sponge_shake_domain = 0x1F;

struct sponge_x4_job {
  const uint8_t *in[2];  // the input: in[0], then in[1]
  size_t inlen[2];
  unsigned rate;
  uint8_t domain;
  uint8_t *out;  // a fixed job: outlen bytes to out
  size_t outlen;
  unsigned read_blocks;  // a reader job: blocks gathered for its first read (0: fixed)
};

inline sponge_x4_job sponge_x4_fixed(unsigned rate, uint8_t domain, uint8_t *out, size_t outlen,
                                     const uint8_t *in, size_t inlen,
                                     const uint8_t *in2 = nullptr, size_t in2len = 0) {
  return {{in, in2}, {inlen, in2len}, rate, domain, out, outlen, 0};
}
inline sponge_x4_job sponge_x4_sha3_256(uint8_t out[32], const uint8_t *in, size_t inlen) {
  return sponge_x4_fixed(SHA3_256_RATE, sponge_sha3_domain, out, 32, in, inlen);
}
inline sponge_x4_job sponge_x4_shake128(uint8_t *out, size_t outlen, const uint8_t *in,
                                        size_t inlen, const uint8_t *in2 = nullptr,
                                        size_t in2len = 0) {
  return sponge_x4_fixed(SHAKE128_RATE, sponge_shake_domain, out, outlen, in, inlen, in2, in2len);
}
inline sponge_x4_job sponge_x4_shake256(uint8_t *out, size_t outlen, const uint8_t *in,
                                        size_t inlen, const uint8_t *in2 = nullptr,
                                        size_t in2len = 0) {
  return sponge_x4_fixed(SHAKE256_RATE, sponge_shake_domain, out, outlen, in, inlen, in2, in2len);
}
// A SHAKE job whose stream goes to the run's reader.
// read_blocks must be at least 1.
inline sponge_x4_job sponge_x4_shake_reader(unsigned rate, unsigned read_blocks,
                                            const uint8_t *in, size_t inlen,
                                            const uint8_t *in2 = nullptr, size_t in2len = 0) {
  return {{in, in2}, {inlen, in2len}, rate, sponge_shake_domain, nullptr, 0, read_blocks};
}

// What a reader is handed: bytes[0 .. len) are the job's unread stream (what
// the last read left, then the fresh blocks).  The reader sets used to the
// bytes it consumed (len unless it sets less) and answers whether the job
// needs more.  A lane runs one job at a time, so state kept per lane lives
// as long as the job; first marks a job's first read.
struct sponge_x4_read {
  unsigned job;
  unsigned lane;
  bool first;
  const uint8_t *bytes;
  size_t len;
  size_t used;
};

// For runs without reader jobs.
struct sponge_x4_no_reader {
  bool operator()(sponge_x4_read &) const { return false; }
};

namespace sponge_x4_detail {

// Lane j of a state of Lanes interleaved sponges: word w at s[Lanes * w + j].
template <unsigned Lanes>
inline void lane_xor(uint64_t *s, unsigned j, size_t pos, const uint8_t *in, size_t n) {
  size_t i = 0;
  for (; i < n && ((pos + i) & 7) != 0; i++)
    s[Lanes * ((pos + i) >> 3) + j] ^= static_cast<uint64_t>(in[i]) << (8 * ((pos + i) & 7));
  uint64_t *word = s + Lanes * ((pos + i) >> 3) + j;
  for (; i + 8 <= n; i += 8, word += Lanes) *word ^= load64_le(in + i);
  for (; i < n; i++)
    s[Lanes * ((pos + i) >> 3) + j] ^= static_cast<uint64_t>(in[i]) << (8 * ((pos + i) & 7));
}

// Copies state bytes from .. n - 1 of lane j (from a multiple of 8) to
// out[from .. n - 1].
template <unsigned Lanes>
inline void lane_extract(uint8_t *out, const uint64_t *s, unsigned j, size_t from, size_t n) {
  const uint64_t *word = s + Lanes * (from / 8) + j;
  size_t i = from;
  for (; i + 8 <= n; i += 8, word += Lanes) store64_le(out + i, *word);
  for (; i < n; i++)
    out[i] = static_cast<uint8_t>(s[Lanes * (i >> 3) + j] >> (8 * (i & 7)));
}

#if ZELM_X86_VECTOR
// The same for all four lanes at once while 32 bytes remain: words w .. w+3
// of the four lanes (sixteen state words in a row) turned into four words of
// each lane by a 4x4 transpose.  Returns the bytes copied.
ZELM_TARGET_AVX2 inline size_t extract_x4_avx2(uint8_t *const out[4],
                                                              const uint64_t *s, size_t n) {
  size_t w = 0;
  for (; 8 * w + 32 <= n; w += 4) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 4 * w));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 4 * w + 4));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 4 * w + 8));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 4 * w + 12));
    const __m256i ab_even = _mm256_unpacklo_epi64(a, b);  // lanes 0 and 2
    const __m256i ab_odd = _mm256_unpackhi_epi64(a, b);   // lanes 1 and 3
    const __m256i cd_even = _mm256_unpacklo_epi64(c, d);
    const __m256i cd_odd = _mm256_unpackhi_epi64(c, d);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out[0] + 8 * w),
                        _mm256_permute2x128_si256(ab_even, cd_even, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out[1] + 8 * w),
                        _mm256_permute2x128_si256(ab_odd, cd_odd, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out[2] + 8 * w),
                        _mm256_permute2x128_si256(ab_even, cd_even, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out[3] + 8 * w),
                        _mm256_permute2x128_si256(ab_odd, cd_odd, 0x31));
  }
  return 8 * w;
}
#endif

// XORs bytes from .. from + n - 1 of the job's input (its pieces one after
// the other) into lane j from state byte 0.
template <unsigned Lanes>
inline void lane_absorb(uint64_t *s, unsigned j, const sponge_x4_job &job, size_t from, size_t n) {
  size_t pos = 0;
  for (unsigned p = 0; p < 2 && n > 0; p++) {
    if (from >= job.inlen[p]) {
      from -= job.inlen[p];
      continue;
    }
    const size_t take = job.inlen[p] - from < n ? job.inlen[p] - from : n;
    lane_xor<Lanes>(s, j, pos, job.in[p] + from, take);
    pos += take;
    n -= take;
    from = 0;
  }
}

// The one place the permutation runs; busy names the lanes with a job (an
// idle lane is never read again before it is cleared for a new job, so the
// portable code skips it).
template <unsigned Lanes>
inline void permute(uint64_t *s, const bool *busy) {
  if constexpr (Lanes == 4)
    keccak_f1600_x4_lanes(s, unsigned(busy[0]) | unsigned(busy[1]) << 1 |
                                 unsigned(busy[2]) << 2 | unsigned(busy[3]) << 3);
  else
    keccak_f1600(s);
}

template <unsigned Lanes, size_t ReadBytes, class JobAt, class Reader>
inline void run(unsigned count, JobAt &job_at, Reader &read) {
  constexpr size_t buf_bytes = ReadBytes > 0 ? ReadBytes : 1;
  alignas(32) uint64_t s[25 * Lanes] = {};
  uint8_t buf[Lanes][buf_bytes];
  sponge_x4_job job[Lanes] = {};
  unsigned index[Lanes] = {};
  bool busy[Lanes] = {}, squeezing[Lanes] = {}, read_once[Lanes] = {};
  size_t in_done[Lanes] = {}, out_done[Lanes] = {}, blocks[Lanes] = {};
  unsigned next = 0;
  const auto start = [&](unsigned j) {
    busy[j] = next < count;
    if (!busy[j]) return;
    index[j] = next;
    job[j] = job_at(next++, j);
    squeezing[j] = read_once[j] = false;
    in_done[j] = out_done[j] = blocks[j] = 0;
  };
  for (unsigned j = 0; j < Lanes; j++) start(j);

  for (;;) {
    bool any = false;
    for (unsigned j = 0; j < Lanes; j++) {
      if (!busy[j]) continue;
      any = true;
      if (squeezing[j]) continue;
      const sponge_x4_job &b = job[j];
      const size_t left = b.inlen[0] + b.inlen[1] - in_done[j];
      if (left >= b.rate) {
        lane_absorb<Lanes>(s, j, b, in_done[j], b.rate);
        in_done[j] += b.rate;
      } else {
        lane_absorb<Lanes>(s, j, b, in_done[j], left);
        s[Lanes * (left / 8) + j] ^= static_cast<uint64_t>(b.domain) << (8 * (left % 8));
        s[Lanes * (b.rate / 8 - 1) + j] ^= uint64_t{1} << 63;
        squeezing[j] = true;
      }
    }
    if (!any) break;
    permute<Lanes>(s, busy);
    // Where each squeezing lane's bytes of this block go, and how many.
    uint8_t *dst[Lanes] = {};
    size_t want[Lanes];
    for (unsigned j = 0; j < Lanes; j++) {
      want[j] = 0;
      if (!busy[j] || !squeezing[j]) continue;
      const sponge_x4_job &b = job[j];
      if (b.read_blocks == 0) {
        dst[j] = b.out + out_done[j];
        want[j] = b.outlen - out_done[j] < b.rate ? b.outlen - out_done[j] : b.rate;
      } else if (ReadBytes > 0) {
        dst[j] = buf[j] + out_done[j];
        want[j] = b.rate;
      }
    }
    size_t copied = 0;
#if ZELM_X86_VECTOR
    if constexpr (Lanes == 4)
      if (want[0] >= 32 && want[1] == want[0] && want[2] == want[0] && want[3] == want[0] &&
          zelm_use_avx2())
        copied = extract_x4_avx2(dst, s, want[0]);
#endif
    for (unsigned j = 0; j < Lanes; j++) {
      if (!busy[j] || !squeezing[j]) continue;
      const sponge_x4_job &b = job[j];
      if (want[j] > copied) lane_extract<Lanes>(dst[j], s, j, copied, want[j]);
      bool done;
      if (b.read_blocks == 0) {
        out_done[j] += want[j];
        done = out_done[j] == b.outlen;
      } else if constexpr (ReadBytes == 0) {
        done = true;  // no reader jobs in a run without read buffers
      } else {
        // out_done counts the unread bytes in the lane's buffer.
        out_done[j] += b.rate;
        if (!read_once[j] && ++blocks[j] < b.read_blocks && out_done[j] + b.rate <= ReadBytes)
          continue;
        sponge_x4_read r = {index[j], j, !read_once[j], buf[j], out_done[j], out_done[j]};
        read_once[j] = true;
        done = !read(r);
        if (!done) {
          out_done[j] -= r.used;
          std::memmove(buf[j], buf[j] + r.used, out_done[j]);
        }
      }
      if (done) {
        // The next job starts from a cleared lane.
        if (next < count)
          for (unsigned w = 0; w < 25; w++) s[Lanes * w + j] = 0;
        start(j);
      }
    }
  }
  secure_wipe(s, sizeof s);
  if (ReadBytes > 0) secure_wipe(buf, sizeof buf);
}

}  // namespace sponge_x4_detail

// Runs jobs job_at(0, lane) .. job_at(count - 1, lane), in order as lanes
// come free; job_at is asked for job i when it starts on that lane, so the
// input it points to may be kept per lane.  ReadBytes is the size of each
// lane's read buffer: at least read_blocks blocks and anything a reader
// leaves unread plus one block (a read comes early when the buffer cannot
// take another block).  The state and the buffers are wiped at the end,
// since inputs and outputs may be secret.
template <size_t ReadBytes = 0, class JobAt, class Reader = sponge_x4_no_reader>
inline void sponge_x4_run(unsigned count, JobAt job_at, Reader read = Reader()) {
  if (count == 1)
    sponge_x4_detail::run<1, ReadBytes>(count, job_at, read);
  else if (count > 1)
    sponge_x4_detail::run<4, ReadBytes>(count, job_at, read);
}

// The same over an array of jobs; callers list long jobs first, so that each
// lands on the lane with the least work so far.
template <size_t ReadBytes = 0, class Reader = sponge_x4_no_reader>
inline void sponge_x4_run(const sponge_x4_job *jobs, unsigned count, Reader read = Reader()) {
  sponge_x4_run<ReadBytes>(count, [jobs](unsigned i, unsigned) { return jobs[i]; }, read);
}

#endif
