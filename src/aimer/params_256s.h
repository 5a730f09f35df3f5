// Parameters of "aimer-256s": GF(2^256), 3 input S-boxes, 256 parties,
// 33 repetitions, SHAKE256.
#ifndef ZELM_AIMER_PARAMS_256S_H
#define ZELM_AIMER_PARAMS_256S_H

#include <cstddef>
#include <cstdint>

struct aimer_params_256s {
  static constexpr unsigned W = 4;  // 64-bit words per element
  static constexpr unsigned B = 32;  // bytes per element, seed and salt
  static constexpr unsigned ell = 3;  // input S-boxes
  static constexpr unsigned exps[ell + 1] = {3, 7, 11, 19};
  static constexpr unsigned N = 256;  // simulated parties
  static constexpr unsigned log2_N = 8;
  static constexpr unsigned tau = 33;  // parallel repetitions
  static constexpr bool xof_shake128 = false;
  static constexpr uint8_t digest_prefix = 0x50;
};

#endif
