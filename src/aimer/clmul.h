// Carry-less product of two 64-bit words, built from shifts and masks only:
// every bit of v selects a shifted copy of u through an all-ones or all-zeros
// mask, so the instruction sequence never depends on the operands.
#ifndef ZELM_AIMER_CLMUL_H
#define ZELM_AIMER_CLMUL_H

#include <cstdint>

inline void aimer_clmul64(uint64_t u, uint64_t v, uint64_t *lo, uint64_t *hi) {
  uint64_t l = u & (0 - (v & 1));
  uint64_t h = 0;
  for (unsigned i = 1; i < 64; ++i) {
    const uint64_t m = 0 - ((v >> i) & 1);
    l ^= (u << i) & m;
    h ^= (u >> (64 - i)) & m;
  }
  *lo = l;
  *hi = h;
}

#endif
