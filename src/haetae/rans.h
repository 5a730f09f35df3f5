// Range asymmetric numeral system coder with a 10-bit probability scale,
// 32-bit state in [2^23, 2^31) and byte-wise renormalisation, used to code
// the high parts of z1 and the hint of a signature over fixed tables.
#ifndef ZELM_HAETAE_RANS_H
#define ZELM_HAETAE_RANS_H

#include <cstddef>
#include <cstdint>

#include "haetae/params.h"
#include "haetae/poly.h"

struct haetae_rans_table {
  int count;             // number of symbols
  int32_t vmin;          // smallest codable input value (index_of[0])
  int32_t value[33];     // value of each symbol
  uint32_t freq[33];     // frequency of each symbol (sum 1024)
  uint32_t start[33];    // sum of the frequencies before each symbol
  int8_t index_of[512];  // symbol of value vmin + i, or -1
  uint8_t symbol[1024];  // symbol whose interval holds each slot
};

template <int S>
constexpr haetae_rans_table haetae_rans_build(const int32_t (&value)[S],
                                              const uint32_t (&freq)[S]) {
  haetae_rans_table t{};
  t.count = S;
  int32_t vmin = value[0];
  for (int s = 0; s < S; ++s)
    if (value[s] < vmin) vmin = value[s];
  t.vmin = vmin;
  for (int i = 0; i < 512; ++i) t.index_of[i] = -1;
  uint32_t start = 0;
  for (int s = 0; s < S; ++s) {
    t.value[s] = value[s];
    t.freq[s] = freq[s];
    t.start[s] = start;
    t.index_of[value[s] - vmin] = static_cast<int8_t>(s);
    for (uint32_t k = 0; k < freq[s]; ++k) t.symbol[start + k] = static_cast<uint8_t>(s);
    start += freq[s];
  }
  return t;
}

constexpr uint32_t HAETAE_RANS_LOW = 1u << 23;

// Codes the n values held by the polynomials v (value i is coefficient
// i mod 256 of polynomial i / 256) into out, which has room for capacity
// bytes; the code starts at out[0].  Returns its length, or 0 when a value is
// outside the alphabet or the code would not fit.
size_t haetae_rans_encode(uint8_t *out, size_t capacity, const haetae_poly *v, size_t n,
                          const haetae_rans_table &table);
// Decodes n values into the polynomials v from code[0..len).  Returns 0 when
// the code yields them with every byte consumed and the final state 2^23,
// else 1.
int haetae_rans_decode(haetae_poly *v, size_t n, const haetae_rans_table &table,
                       const uint8_t *code, size_t len);

// The frequency tables of each mode.
template <class P>
struct haetae_codes;

template <>
struct haetae_codes<haetae::mode2> {
  static constexpr int32_t z1_values[13] = {-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6};
  static constexpr uint32_t z1_freq[13] = {1, 1, 1, 5, 58, 246, 398, 247, 59, 5, 1, 1, 1};
  static constexpr int32_t hint_values[13] = {0,   1,   2,   3,   4,   5,  6,
                                              246, 247, 248, 249, 250, 251};
  static constexpr uint32_t hint_freq[13] = {382, 246, 65, 7, 1, 1, 1,
                                             1,   1,   1,  7, 65, 246};
  static constexpr haetae_rans_table z1 = haetae_rans_build(z1_values, z1_freq);
  static constexpr haetae_rans_table hint = haetae_rans_build(hint_values, hint_freq);
};

template <>
struct haetae_codes<haetae::mode3> {
  static constexpr int32_t z1_values[17] = {-8, -7, -6, -5, -4, -3, -2, -1, 0,
                                            1,  2,  3,  4,  5,  6,  7,  8};
  static constexpr uint32_t z1_freq[17] = {1,   1,   1,  1, 8, 37, 112, 216, 269,
                                           216, 112, 38, 8, 1, 1,  1,   1};
  static constexpr int32_t hint_values[17] = {0,   1,   2,   3,   4,   5,   6,   7,  8,
                                              244, 245, 246, 247, 248, 249, 250, 251};
  static constexpr uint32_t hint_freq[17] = {266, 213, 113, 40, 9, 1,  1,   1,  1,
                                             1,   1,   1,   1,  9, 40, 113, 213};
  static constexpr haetae_rans_table z1 = haetae_rans_build(z1_values, z1_freq);
  static constexpr haetae_rans_table hint = haetae_rans_build(hint_values, hint_freq);
};

template <>
struct haetae_codes<haetae::mode5> {
  static constexpr int32_t z1_values[19] = {-9, -8, -7, -6, -5, -4, -3, -2, -1, 0,
                                            1,  2,  3,  4,  5,  6,  7,  8,  9};
  static constexpr uint32_t z1_freq[19] = {1,   1,   1,  1,  2, 13, 48, 118, 204, 245,
                                           204, 118, 48, 14, 2, 1,  1,  1,   1};
  static constexpr int32_t hint_values[33] = {
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15, 16,
      488, 489, 490, 491, 492, 493, 494, 495, 496, 497, 498, 499, 500, 501, 502, 503};
  static constexpr uint32_t hint_freq[33] = {122, 117, 102, 81, 59, 39, 23, 13, 6, 3,  1,
                                             1,   1,   1,   1,  1,  1,  1,  1,  1, 1,  1,
                                             1,   1,   3,   6,  13, 24, 39, 59, 81, 102, 118};
  static constexpr haetae_rans_table z1 = haetae_rans_build(z1_values, z1_freq);
  static constexpr haetae_rans_table hint = haetae_rans_build(hint_values, hint_freq);
};

#endif
