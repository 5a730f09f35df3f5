// Parameters of "aimer-128s": GF(2^128), 2 input S-boxes, 256 parties,
// 17 repetitions, SHAKE128.
#ifndef ZELM_AIMER_PARAMS_128S_H
#define ZELM_AIMER_PARAMS_128S_H

#include <cstddef>
#include <cstdint>

struct aimer_params_128s {
  static constexpr unsigned W = 2;  // 64-bit words per element
  static constexpr unsigned B = 16;  // bytes per element, seed and salt
  static constexpr unsigned ell = 2;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {3, 7, 11};
  static constexpr unsigned N = 256;  // simulated parties
  static constexpr unsigned log2_N = 8;
  static constexpr unsigned tau = 17;  // parallel repetitions
  static constexpr bool xof_shake128 = true;
  static constexpr uint8_t digest_prefix = 0x10;
};

#endif
