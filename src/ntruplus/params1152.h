// Parameters of "NTRU+1152".
#ifndef ZELM_NTRUPLUS_PARAMS1152_H
#define ZELM_NTRUPLUS_PARAMS1152_H

#include "ntruplus/zetas.h"

struct ntrup_params_1152 {
  static constexpr int n = 1152;
  // Degree of the blocks the transform ends with.
  static constexpr int k = 4;
  static constexpr int radix3_levels = 2;
  static constexpr int radix2_levels = 4;
  // Whether every radix-2 butterfly reduces its outputs; otherwise one
  // reduction pass follows the last level.
  static constexpr bool radix2_reduce = true;
  static constexpr int zetas_size = 288;
  static constexpr const int16_t (&zetas)[288] = ntrup_zetas_a;
};

#endif
