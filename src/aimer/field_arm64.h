// NEON twin of the masked bit-matrix product aimer_matrix_apply of
// aimer/field.h, for arm64 (where NEON is part of the base architecture;
// chosen with zelm_use_neon()).
//
// The rows are taken two at a time: LD2, LD3 or LD4 (for rows of 2, 3 or 4
// words) loads rows i and i + 1 with word k of both in one register,
// (row_i.w[k], row_(i+1).w[k]).  The masks of input bits i and i + 1 sit in
// the two lanes of one register: lane 0 holds the input word and lane 1 the
// word shifted down by one, so a left shift by 63 - i puts bit i and bit
// i + 1 at the tops of the lanes and an arithmetic right shift by 63 spreads
// each into an all-ones or all-zeros mask.  Each word register is ANDed with
// the mask pair and XORed into the accumulator of that word; at the end the
// two lanes of each accumulator (the sums over even and odd rows) are
// XORed together.  The input bits only ever become masks: no branch and no
// load address depends on them.
#ifndef ZELM_AIMER_FIELD_ARM64_H
#define ZELM_AIMER_FIELD_ARM64_H

#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

#include <cstdint>
#include <utility>

namespace aimer_neon {

// acc[k] ^= (word k of rows r and r + 1) & m, for rows of W words at r.
template <unsigned W>
ZELM_ALWAYS_INLINE inline void rows2(uint64x2_t *acc, const uint64_t *r, uint64x2_t m) {
  if constexpr (W == 2) {
    const uint64x2x2_t t = vld2q_u64(r);
    acc[0] = veorq_u64(acc[0], vandq_u64(t.val[0], m));
    acc[1] = veorq_u64(acc[1], vandq_u64(t.val[1], m));
  } else if constexpr (W == 3) {
    const uint64x2x3_t t = vld3q_u64(r);
    acc[0] = veorq_u64(acc[0], vandq_u64(t.val[0], m));
    acc[1] = veorq_u64(acc[1], vandq_u64(t.val[1], m));
    acc[2] = veorq_u64(acc[2], vandq_u64(t.val[2], m));
  } else {
    static_assert(W == 4, "rows of 2, 3 or 4 words");
    const uint64x2x4_t t = vld4q_u64(r);
    acc[0] = veorq_u64(acc[0], vandq_u64(t.val[0], m));
    acc[1] = veorq_u64(acc[1], vandq_u64(t.val[1], m));
    acc[2] = veorq_u64(acc[2], vandq_u64(t.val[2], m));
    acc[3] = veorq_u64(acc[3], vandq_u64(t.val[3], m));
  }
}

// The masks of bits i and i + 1 of the word, from v = (word, word >> 1).
template <int i>
ZELM_ALWAYS_INLINE inline uint64x2_t mask_pair(uint64x2_t v) {
  return vreinterpretq_u64_s64(vshrq_n_s64(vreinterpretq_s64_u64(vshlq_n_u64(v, 63 - i)), 63));
}

// The 64 rows of one input word, two by two (the shifts are immediates).
template <unsigned W, int... P>
ZELM_ALWAYS_INLINE inline void word_rows(uint64x2_t *acc, uint64x2_t v, const uint64_t *r,
                                         std::integer_sequence<int, P...>) {
  (rows2<W>(acc, r + 2 * W * P, mask_pair<2 * P>(v)), ...);
}

}  // namespace aimer_neon

// out (W words) = a times the matrix of 64W rows of W words at rows; only
// the first `words` words of a take part.  Same result as the portable
// aimer_matrix_apply.
template <unsigned W>
inline void aimer_matrix_apply_neon(uint64_t *out, const uint64_t *a, const uint64_t *rows,
                                    unsigned words) {
  uint64x2_t acc[W];
  for (unsigned k = 0; k < W; ++k) acc[k] = vdupq_n_u64(0);
  for (unsigned j = 0; j < words; ++j) {
    const uint64_t word = a[j];
    const uint64x2_t v = vcombine_u64(vcreate_u64(word), vcreate_u64(word >> 1));
    aimer_neon::word_rows<W>(acc, v, rows + 64 * W * j, std::make_integer_sequence<int, 32>());
  }
  for (unsigned k = 0; k < W; ++k) out[k] = vgetq_lane_u64(acc[k], 0) ^ vgetq_lane_u64(acc[k], 1);
}

#endif  // ZELM_ARM64

#endif
