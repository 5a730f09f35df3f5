// TiMER's message coding: a 128-bit message written twice into the
// encryption polynomial, decoded from the sum of both copies' distances.
#ifndef ZELM_SMAUG_TIMER_CODE_H
#define ZELM_SMAUG_TIMER_CODE_H

#include <cstdint>

#include "smaug/poly.h"

// A 1 bit is 32767, not 32768: the rounding of the 3-bit c2 sees the
// difference, and the ciphertexts depend on it.
constexpr uint16_t timer_one = 32767;

// Bit i of the 16-byte message at coefficients i and i + 128.
inline void timer_d2_encode(smaug_poly *t, const uint8_t message[16]) {
  for (unsigned i = 0; i < 128; i++) {
    const uint16_t bit = static_cast<uint16_t>((message[i >> 3] >> (i & 7)) & 1u);
    const uint16_t value = static_cast<uint16_t>(-bit & timer_one);
    t->coeffs[i] = value;
    t->coeffs[i + 128] = value;
  }
}

// |v - 32767| as a signed 16-bit difference, in 0 .. 32768.
inline uint16_t timer_distance(uint16_t v) {
  const int16_t d = static_cast<int16_t>(static_cast<uint16_t>(v - timer_one));
  const uint16_t sign = static_cast<uint16_t>(-static_cast<uint16_t>(static_cast<uint16_t>(d) >> 15));
  return static_cast<uint16_t>((static_cast<uint16_t>(d) ^ sign) - sign);
}

// Bit i is 1 when the two copies together lie closer to 32767 than to 0,
// read off the sign bit of d1 + d2 - 32767 without a branch.
inline void timer_d2_decode(uint8_t message[16], const smaug_poly *v) {
  for (unsigned t = 0; t < 16; t++) message[t] = 0;
  for (unsigned i = 0; i < 128; i++) {
    const uint16_t d1 = timer_distance(v->coeffs[i]);
    const uint16_t d2 = timer_distance(v->coeffs[i + 128]);
    const uint16_t bit = static_cast<uint16_t>(static_cast<uint16_t>(d1 + d2 - timer_one) >> 15);
    message[i >> 3] = static_cast<uint8_t>(message[i >> 3] | (bit << (i & 7)));
  }
}

#endif
