// Parameters of "aimer-256f": GF(2^256), 3 input S-boxes, 16 parties,
// 65 repetitions, SHAKE256.
#ifndef ZELM_AIMER_PARAMS_256F_H
#define ZELM_AIMER_PARAMS_256F_H

#include <cstddef>
#include <cstdint>

struct aimer_params_256f {
  static constexpr unsigned W = 4;  // 64-bit words per element
  static constexpr unsigned B = 32;  // bytes per element, seed and salt
  static constexpr unsigned ell = 3;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {3, 7, 11, 19};
  static constexpr unsigned N = 16;  // simulated parties
  static constexpr unsigned log2_N = 4;
  static constexpr unsigned tau = 65;  // parallel repetitions
  static constexpr bool xof_shake128 = false;
  static constexpr uint8_t digest_prefix = 0x40;
};

#endif
