// Bit packing of 256 values of w bits into 32*w bytes: one little-endian bit
// string, bit b of value c at position w*c + b, bit t of byte u at 8u + t.
#ifndef ZELM_SMAUG_BITS_H
#define ZELM_SMAUG_BITS_H

#include <cstddef>
#include <cstdint>

#include "smaug/poly.h"

// Packs the low W bits of every coefficient; writes exactly 32*W bytes.
template <class P, unsigned W>
inline void smaug_pack_bits(uint8_t *out, const smaug_poly *a) {
  static_assert(W >= 1 && W <= 16, "width");
  constexpr uint32_t mask = (1u << W) - 1;
  uint32_t acc = 0;
  unsigned held = 0;
  size_t o = 0;
  for (unsigned c = 0; c < smaug_n; c++) {
    acc |= (a->coeffs[c] & mask) << held;
    held += W;
    while (held >= 8) {
      out[o++] = static_cast<uint8_t>(acc);
      acc >>= 8;
      held -= 8;
    }
  }
}

// Reads 32*W bytes into 256 values of W bits; every byte string is accepted.
template <class P, unsigned W>
inline void smaug_unpack_bits(smaug_poly *a, const uint8_t *in) {
  static_assert(W >= 1 && W <= 16, "width");
  constexpr uint32_t mask = (1u << W) - 1;
  uint32_t acc = 0;
  unsigned held = 0;
  size_t i = 0;
  for (unsigned c = 0; c < smaug_n; c++) {
    while (held < W) {
      acc |= static_cast<uint32_t>(in[i++]) << held;
      held += 8;
    }
    a->coeffs[c] = static_cast<uint16_t>(acc & mask);
    acc >>= W;
    held -= W;
  }
}

#endif
