// Parameters of "NTRU+768".
#ifndef ZELM_NTRUPLUS_PARAMS768_H
#define ZELM_NTRUPLUS_PARAMS768_H

#include "ntruplus/zetas.h"

struct ntrup_params_768 {
  static constexpr int n = 768;
  // Degree of the blocks the transform ends with.
  static constexpr int k = 4;
  static constexpr int radix3_levels = 1;
  static constexpr int radix2_levels = 5;
  // Whether every radix-2 butterfly reduces its outputs; otherwise one
  // reduction pass follows the last level.
  static constexpr bool radix2_reduce = false;
  static constexpr int zetas_size = 192;
  static constexpr const int16_t (&zetas)[192] = ntrup_zetas_b;
};

#endif
