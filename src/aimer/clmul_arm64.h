// Carry-less products with the arm64 64-bit polynomial multiply (PMULL, part
// of the AES extension), the twin of the x86-64 carry-less multiply in
// clmul_x86.cpp; call only when zelm_use_pmull() is true.  The instruction
// takes the same time whatever its operands, and nothing here branches on
// them.  (Compiled for the crypto extension function by function, the rest
// of the package stays on the base architecture.)
#ifndef ZELM_AIMER_CLMUL_ARM64_H
#define ZELM_AIMER_CLMUL_ARM64_H

#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

#include <cstdint>
#include <utility>

// The 128-bit product of two words.
ZELM_TARGET_PMULL ZELM_ALWAYS_INLINE inline uint64x2_t aimer_pmull64(uint64_t u, uint64_t v) {
  return vreinterpretq_u64_p128(vmull_p64(static_cast<poly64_t>(u), static_cast<poly64_t>(v)));
}

// acc[i + j] ^= a[i] b[j] for the word pairs K = W i + j (unrolled).
template <unsigned W, unsigned... K>
ZELM_TARGET_PMULL ZELM_ALWAYS_INLINE inline void aimer_pmull_terms(
    uint64x2_t *acc, const uint64_t *a, const uint64_t *b, std::integer_sequence<unsigned, K...>) {
  ((acc[K / W + K % W] = veorq_u64(acc[K / W + K % W], aimer_pmull64(a[K / W], b[K % W]))), ...);
}

// Schoolbook product of W-word operands into 2W words: W^2 word products,
// product (i, j) XORed into the 128-bit coefficient of x^(64(i + j)), whose
// high halves then carry into the next word.
template <unsigned W>
ZELM_TARGET_PMULL inline void aimer_mul_wide_pmull(uint64_t *p, const uint64_t *a,
                                                   const uint64_t *b) {
  uint64x2_t acc[2 * W - 1];
  for (unsigned k = 0; k < 2 * W - 1; ++k) acc[k] = vdupq_n_u64(0);
  aimer_pmull_terms<W>(acc, a, b, std::make_integer_sequence<unsigned, W * W>());
  uint64_t carry = 0;
  for (unsigned k = 0; k < 2 * W - 1; ++k) {
    p[k] = vgetq_lane_u64(acc[k], 0) ^ carry;
    carry = vgetq_lane_u64(acc[k], 1);
  }
  p[2 * W - 1] = carry;
}

// The unreduced square of a W-word element: each word squared alone (the
// cross products cancel in characteristic 2).
template <unsigned W>
ZELM_TARGET_PMULL inline void aimer_sqr_wide_pmull(uint64_t *p, const uint64_t *a) {
  for (unsigned j = 0; j < W; ++j) {
    const uint64x2_t s = aimer_pmull64(a[j], a[j]);
    p[2 * j] = vgetq_lane_u64(s, 0);
    p[2 * j + 1] = vgetq_lane_u64(s, 1);
  }
}

#endif  // ZELM_ARM64

#endif
