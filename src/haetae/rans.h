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

// The code tables of a mode, built from the frequencies in its parameters.
template <class P>
struct haetae_codes {
  static constexpr haetae_rans_table z1 = haetae_rans_build(P::Z1_VALUES, P::Z1_FREQ);
  static constexpr haetae_rans_table hint = haetae_rans_build(P::HINT_VALUES, P::HINT_FREQ);
};

#endif
