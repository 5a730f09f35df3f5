// Polynomials of R_q = Z_q[X]/(X^256+1) and the vectors built from them.
#ifndef ZELM_HAETAE_POLY_H
#define ZELM_HAETAE_POLY_H

#include <cstdint>

#include "haetae/params.h"

struct haetae_poly {
  int32_t coeffs[haetae::N];
};

template <int LEN>
struct haetae_polyvec {
  haetae_poly vec[LEN];
};

#endif
