// Bit packing of 256 values of W bits into 32*W bytes, the layout HAETAE
// and SMAUG-T share: one little-endian bit string, bit b of value c at
// position W*c + b, bit t of byte u at 8u + t.
#ifndef ZELM_COMMON_BIT_PACK_H
#define ZELM_COMMON_BIT_PACK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/endian.h"

// Packs the low W bits of each of the 256 values; writes exactly 32*W bytes.
// Eight values fill W whole bytes, so the string is built group by group in
// two 64-bit words with shifts fixed at compile time.
template <unsigned W, class T>
inline void zelm_pack_bits(uint8_t *out, const T *values) {
  static_assert(W >= 1 && W <= 16, "width");
  constexpr uint64_t mask = (1u << W) - 1;
  for (unsigned g = 0; g < 256 / 8; g++) {
    const T *v = values + 8 * g;
    uint64_t lo = 0, hi = 0;
#pragma GCC unroll 8
    for (unsigned c = 0; c < 8; c++) {
      const unsigned o = W * c;
      const uint64_t x = static_cast<uint64_t>(v[c]) & mask;
      if (o < 64) {
        lo |= x << o;
        if (o + W > 64) hi |= x >> (64 - o);
      } else {
        hi |= x << (o - 64);
      }
    }
    uint8_t buf[16];
    store64_le(buf, lo);
    store64_le(buf + 8, hi);
    std::memcpy(out + W * g, buf, W);
  }
}

// Reads 32*W bytes into 256 values in [0, 2^W); every byte string is
// accepted.
template <unsigned W, class T>
inline void zelm_unpack_bits(T *values, const uint8_t *in) {
  static_assert(W >= 1 && W <= 16, "width");
  constexpr uint64_t mask = (1u << W) - 1;
  for (unsigned g = 0; g < 256 / 8; g++) {
    uint8_t buf[16] = {0};
    std::memcpy(buf, in + W * g, W);
    const uint64_t lo = load64_le(buf), hi = load64_le(buf + 8);
    T *v = values + 8 * g;
#pragma GCC unroll 8
    for (unsigned c = 0; c < 8; c++) {
      const unsigned o = W * c;
      uint64_t x;
      if (o < 64) {
        x = lo >> o;
        if (o + W > 64) x |= hi << (64 - o);
      } else {
        x = hi >> (o - 64);
      }
      v[c] = static_cast<T>(x & mask);
    }
  }
}

#endif
