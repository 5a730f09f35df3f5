// The selection of the spectral bound's largest accumulators, shared by the
// portable code (fft.cpp) and its AVX2 twin (fft_avx2.cpp).  Internal to the
// two sources.
#ifndef ZELM_HAETAE_FFT_INTERNAL_H
#define ZELM_HAETAE_FFT_INTERNAL_H

#include <cstdint>

#include "haetae/params.h"

namespace {

// All ones when a < b (signed), else 0; no branch, no overflow.
inline uint32_t less_mask(int32_t a, int32_t b) {
  return uint32_t(uint64_t(int64_t(a) - int64_t(b)) >> 63) * 0xFFFFFFFFu;
}

// The same in 32-bit operations only: the sign of a - b, corrected when the
// difference overflows.  Compilers vectorise this form on targets that
// cannot widen to 64 bits in vector registers (baseline SSE2); in scalar
// code less_mask is shorter.
inline uint32_t less_mask32(int32_t a, int32_t b) {
  const uint32_t ua = uint32_t(a), ub = uint32_t(b), d = ua - ub;
  return 0u - ((d ^ ((ua ^ ub) & (ua ^ d))) >> 31);
}

// Keeps the SPECTRAL_M largest accumulators (with multiplicity) by passing each
// value down a row of candidates, exchanging whenever a candidate is smaller;
// exchanges are masked so the secret values decide no branch.  The smallest
// kept value (and every kept value equal to it) gets the small weight, the
// others SPECTRAL_TAU each: the weighted sum over the SPECTRAL_M largest of count values (count >= m).
template <class P>
int32_t select_weighted(const int32_t *acc, int count) {
  constexpr int m = P::SPECTRAL_M;
  int32_t cand[m];
  for (int j = 0; j < m; ++j) cand[j] = acc[j];
  for (int k = m; k < count; ++k) {
    int32_t x = acc[k];
    for (int j = 0; j < m; ++j) {
      const uint32_t swap = less_mask(cand[j], x) & (uint32_t(cand[j]) ^ uint32_t(x));
      cand[j] = int32_t(uint32_t(cand[j]) ^ swap);
      x = int32_t(uint32_t(x) ^ swap);
    }
  }
  int32_t t = cand[0];
  for (int j = 1; j < m; ++j) {
    const uint32_t take = less_mask(cand[j], t) & (uint32_t(cand[j]) ^ uint32_t(t));
    t = int32_t(uint32_t(t) ^ take);
  }
  uint32_t w = 0;
  for (int j = 0; j < m; ++j) {
    // (v + 64.5*1024) >> 10: v/1024 rounded, plus one unit of the final scale.
    const int32_t scaled = int32_t(uint32_t(cand[j]) + 66048u) >> 10;
    const uint32_t above = less_mask(t, cand[j]);
    const uint32_t weight = (above & uint32_t(P::SPECTRAL_TAU)) |
                            (~above & uint32_t(P::SPECTRAL_SMALL_WEIGHT));
    w += weight * uint32_t(scaled);
  }
  return int32_t(w + 32u) >> 6;
}


}  // namespace

#endif
