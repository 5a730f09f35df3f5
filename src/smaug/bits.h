// Bit packing of the 256 coefficients of a polynomial, W bits each, in the
// layout of common/bit_pack.h, with the AVX2 twins where they exist.
#ifndef ZELM_SMAUG_BITS_H
#define ZELM_SMAUG_BITS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/bit_pack.h"
#include "smaug/poly.h"
#include "smaug/poly_avx2.h"

// The portable packing (common/bit_pack.h) of the coefficients.  At eight
// bits a coefficient the string is one byte per value, written as plain
// byte loops that compilers turn into vector code.
template <class P, unsigned W>
inline void smaug_pack_bits_portable(uint8_t *out, const smaug_poly *a) {
  if constexpr (W == 8) {
    for (unsigned c = 0; c < smaug_n; c++) out[c] = static_cast<uint8_t>(a->coeffs[c]);
  } else {
    zelm_pack_bits<W>(out, a->coeffs);
  }
}

template <class P, unsigned W>
inline void smaug_unpack_bits_portable(smaug_poly *a, const uint8_t *in) {
  if constexpr (W == 8) {
    for (unsigned c = 0; c < smaug_n; c++) a->coeffs[c] = in[c];
  } else {
    zelm_unpack_bits<W>(a->coeffs, in);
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
