// Four samplers side by side on one four-way sponge.
#ifndef ZELM_COMMON_SAMPLE_X4_H
#define ZELM_COMMON_SAMPLE_X4_H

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

namespace zelm_x4_detail {

// Absorbs four inputs of their own lengths, each shorter than a block, and
// pads them as the SHAKE functions do; the squeeze then starts a new block.
template <unsigned Rate>
inline void absorb_short(keccak_state_x4 *state, const uint8_t *const in[4],
                         const size_t inlen[4]) {
  std::memset(state->s, 0, sizeof state->s);
  for (unsigned j = 0; j < 4; j++) {
    for (size_t i = 0; i < inlen[j]; i++)
      state->s[4 * (i / 8) + j] ^= static_cast<uint64_t>(in[j][i]) << (8 * (i % 8));
    state->s[4 * (inlen[j] / 8) + j] ^= uint64_t{0x1F} << (8 * (inlen[j] % 8));
    state->s[4 * (Rate / 8 - 1) + j] ^= uint64_t{1} << 63;
  }
  state->pos = Rate;
}

// Copies one block of every lane out of the interleaved state to out[j].
template <unsigned Rate>
inline void copy_block_x4_portable(uint8_t *const out[4], const uint64_t *s) {
  for (unsigned w = 0; w < Rate / 8; w++)
    for (int j = 0; j < 4; ++j) store64_le(out[j] + 8 * w, s[4 * w + j]);
}

#if ZELM_X86_VECTOR
// Four words of the state (word w of the four lanes) at a time, turned into
// words w..w+3 of each lane by a 4x4 transpose; the odd last word alone.
template <unsigned Rate>
ZELM_TARGET_AVX2 inline void copy_block_x4_avx2(uint8_t *const out[4],
                                                                 const uint64_t *s) {
  unsigned w = 0;
  for (; w + 4 <= Rate / 8; w += 4) {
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
  for (; w < Rate / 8; w++)
    for (int j = 0; j < 4; ++j) store64_le(out[j] + 8 * w, s[4 * w + j]);
}
#endif

// The squeezing loop of shake_x4_rejection_sample, once the sponge holds the
// four inputs.  The first squeeze copies every lane's blocks out of the
// state whole (idle lanes too, into their own rows, which costs less than
// picking words); a later one copies only the lanes still pending.  The
// copies are wiped at the end.
template <unsigned Rate, unsigned FirstBlocks, class Take>
inline void squeeze_lanes(keccak_state_x4 *state, int lanes, Take &take) {
  uint8_t buf[4][FirstBlocks * Rate];
  bool pending[4] = {false, false, false, false};
  void (*copy_block)(uint8_t *const[4], const uint64_t *) = copy_block_x4_portable<Rate>;
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) copy_block = copy_block_x4_avx2<Rate>;
#endif
  const auto squeeze = [&](unsigned blocks, bool first) {
    for (unsigned b = 0; b < blocks; b++) {
      keccak_f1600_x4(state->s);
      if (first) {
        uint8_t *const out[4] = {buf[0] + b * Rate, buf[1] + b * Rate, buf[2] + b * Rate,
                                 buf[3] + b * Rate};
        copy_block(out, state->s);
        continue;
      }
      for (int j = 0; j < lanes; ++j) {
        if (!pending[j]) continue;
        for (unsigned w = 0; w < Rate / 8; w++)
          store64_le(buf[j] + b * Rate + 8 * w, state->s[4 * w + j]);
      }
    }
  };
  squeeze(FirstBlocks, true);
  bool any = false;
  for (int j = 0; j < lanes; ++j) any |= pending[j] = take(j, buf[j], sizeof buf[j]);
  while (any) {
    squeeze(1, false);
    any = false;
    for (int j = 0; j < lanes; ++j)
      if (pending[j]) any |= pending[j] = take(j, buf[j], size_t{Rate});
  }
  secure_wipe(state, sizeof *state);
  secure_wipe(buf, sizeof buf);
}

}  // namespace zelm_x4_detail

// Lane j absorbs in[j] (inlen bytes each; lanes past `lanes` are permuted
// but never read) and hands what it squeezes to take(j, bytes, length),
// which keeps what it can and answers whether the lane still needs more.
// The first squeeze gives every lane FirstBlocks blocks, each later one a
// block to every lane that still needs more, until none does; Rate picks
// SHAKE128 or SHAKE256.  A sampler with a fixed output length reads it from
// the first blocks and answers false.  The sponge and the buffer are wiped
// at the end, since the streams may be secret.
template <unsigned Rate, unsigned FirstBlocks, class Take>
inline void shake_x4_rejection_sample(const uint8_t *const in[4], size_t inlen, int lanes,
                                      Take take) {
  static_assert(Rate == SHAKE128_RATE || Rate == SHAKE256_RATE, "a SHAKE rate");
  keccak_state_x4 state;
  if constexpr (Rate == SHAKE128_RATE)
    shake128x4_absorb_once(&state, in[0], in[1], in[2], in[3], inlen);
  else
    shake256x4_absorb_once(&state, in[0], in[1], in[2], in[3], inlen);
  zelm_x4_detail::squeeze_lanes<Rate, FirstBlocks>(&state, lanes, take);
}

// The same for inputs of different lengths, each shorter than one block.
template <unsigned Rate, unsigned FirstBlocks, class Take>
inline void shake_x4_rejection_sample(const uint8_t *const in[4], const size_t inlen[4],
                                      int lanes, Take take) {
  static_assert(Rate == SHAKE128_RATE || Rate == SHAKE256_RATE, "a SHAKE rate");
  keccak_state_x4 state;
  zelm_x4_detail::absorb_short<Rate>(&state, in, inlen);
  zelm_x4_detail::squeeze_lanes<Rate, FirstBlocks>(&state, lanes, take);
}

#endif
