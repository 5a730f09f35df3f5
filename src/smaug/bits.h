// Bit packing of 256 values of w bits into 32*w bytes: one little-endian bit
// string, bit b of value c at position w*c + b, bit t of byte u at 8u + t.
#ifndef ZELM_SMAUG_BITS_H
#define ZELM_SMAUG_BITS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/endian.h"
#include "smaug/poly.h"
#include "smaug/poly_avx2.h"

// Packs the low W bits of every coefficient; writes exactly 32*W bytes.
// Eight values fill W whole bytes, so the string is built group by group in
// two 64-bit words with shifts fixed at compile time.
template <class P, unsigned W>
inline void smaug_pack_bits_portable(uint8_t *out, const smaug_poly *a) {
  static_assert(W >= 1 && W <= 16, "width");
  constexpr uint64_t mask = (1u << W) - 1;
  for (unsigned g = 0; g < smaug_n / 8; g++) {
    const uint16_t *v = a->coeffs + 8 * g;
    uint64_t lo = 0, hi = 0;
#pragma GCC unroll 8
    for (unsigned c = 0; c < 8; c++) {
      const unsigned o = W * c;
      const uint64_t x = v[c] & mask;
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

// Reads 32*W bytes into 256 values of W bits; every byte string is accepted.
template <class P, unsigned W>
inline void smaug_unpack_bits_portable(smaug_poly *a, const uint8_t *in) {
  static_assert(W >= 1 && W <= 16, "width");
  constexpr uint64_t mask = (1u << W) - 1;
  for (unsigned g = 0; g < smaug_n / 8; g++) {
    uint8_t buf[16] = {0};
    std::memcpy(buf, in + W * g, W);
    const uint64_t lo = load64_le(buf), hi = load64_le(buf + 8);
    uint16_t *v = a->coeffs + 8 * g;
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
      v[c] = static_cast<uint16_t>(x & mask);
    }
  }
}

template <class P, unsigned W>
inline void smaug_pack_bits(uint8_t *out, const smaug_poly *a) {
#if ZELM_X86_VECTOR
  if constexpr (W <= 14) {
    if (zelm_use_avx2()) {
      smaug_pack_bits_avx2<P, W>(out, a);
      return;
    }
  }
#endif
  smaug_pack_bits_portable<P, W>(out, a);
}

template <class P, unsigned W>
inline void smaug_unpack_bits(smaug_poly *a, const uint8_t *in) {
#if ZELM_X86_VECTOR
  if constexpr (W <= 9) {
    if (zelm_use_avx2()) {
      smaug_unpack_bits_avx2<P, W>(a, in);
      return;
    }
  }
#endif
  smaug_unpack_bits_portable<P, W>(a, in);
}

#endif
