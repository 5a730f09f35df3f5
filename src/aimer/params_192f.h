// Parameters of "aimer-192f": GF(2^192), 2 input S-boxes, 16 parties,
// 49 repetitions, SHAKE256.
#ifndef ZELM_AIMER_PARAMS_192F_H
#define ZELM_AIMER_PARAMS_192F_H

#include <cstddef>
#include <cstdint>

struct aimer_params_192f {
  static constexpr unsigned W = 3;  // 64-bit words per element
  static constexpr unsigned B = 24;  // bytes per element, seed and salt
  static constexpr unsigned ell = 2;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {11, 23, 47};
  static constexpr unsigned N = 16;  // simulated parties
  static constexpr unsigned log2_N = 4;
  static constexpr unsigned tau = 49;  // parallel repetitions
  static constexpr bool xof_shake128 = false;
  static constexpr uint8_t digest_prefix = 0x20;
};

#endif
