// Four rejection samplers side by side on one four-way sponge.
#ifndef ZELM_COMMON_SAMPLE_X4_H
#define ZELM_COMMON_SAMPLE_X4_H

#include <cstddef>
#include <cstdint>

#include "common/fips202.h"
#include "common/keccak_x4.h"
#include "common/wipe.h"

// Lane j absorbs in[j] (inlen bytes each; lanes past `lanes` are squeezed
// but never read) and hands what it squeezes to take(j, bytes, length),
// which keeps what it can and answers whether the lane still needs more.
// The first squeeze gives every lane first_blocks blocks, each later one a
// block, until no lane needs more; Rate picks SHAKE128 or SHAKE256.  The
// sponge and the buffer are wiped at the end, since the streams may be
// secret.
template <unsigned Rate, unsigned FirstBlocks, class Take>
inline void shake_x4_rejection_sample(const uint8_t *const in[4], size_t inlen, int lanes,
                                      Take take) {
  static_assert(Rate == SHAKE128_RATE || Rate == SHAKE256_RATE, "a SHAKE rate");
  keccak_state_x4 state;
  uint8_t buf[4][FirstBlocks * Rate];
  const auto squeeze = [&](size_t blocks) {
    if constexpr (Rate == SHAKE128_RATE)
      shake128x4_squeezeblocks(buf[0], buf[1], buf[2], buf[3], blocks, &state);
    else
      shake256x4_squeezeblocks(buf[0], buf[1], buf[2], buf[3], blocks, &state);
  };
  if constexpr (Rate == SHAKE128_RATE)
    shake128x4_absorb_once(&state, in[0], in[1], in[2], in[3], inlen);
  else
    shake256x4_absorb_once(&state, in[0], in[1], in[2], in[3], inlen);
  squeeze(FirstBlocks);
  bool pending = false;
  for (int j = 0; j < lanes; ++j) pending |= take(j, buf[j], sizeof buf[j]);
  while (pending) {
    squeeze(1);
    pending = false;
    for (int j = 0; j < lanes; ++j) pending |= take(j, buf[j], size_t{Rate});
  }
  secure_wipe(&state, sizeof state);
  secure_wipe(buf, sizeof buf);
}

#endif
