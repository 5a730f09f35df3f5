// NTRU+ ternary sampling, the semi-one-time-pad message encoding, centred
// reduction modulo 3 and 12-bit packing.  Bit k of a byte string is bit
// k mod 8 (least significant first) of byte k / 8.
#ifndef ZELM_NTRUPLUS_ENCODE_H
#define ZELM_NTRUPLUS_ENCODE_H

#include <cstddef>
#include <cstdint>

#include "common/secret.h"
#include "ntruplus/poly.h"

// Coefficient i = bit i of the first n/8 bytes minus bit i of the last n/8.
template <class P>
void ntrup_poly_cbd1_portable(ntrup_poly<P> &out, const uint8_t *buf) {
  constexpr int half = P::n / 8;
  for (int i = 0; i < half; i++) {
    const unsigned x = buf[i], y = buf[half + i];
    for (int j = 0; j < 8; j++) {
      out.coeffs[8 * i + j] = static_cast<int16_t>(static_cast<int>((x >> j) & 1) -
                                                   static_cast<int>((y >> j) & 1));
    }
  }
}

// Coefficient i = (m_i XOR a_i) - b_i for a pad u = a || b of n/4 bytes.
template <class P>
void ntrup_poly_sotp_portable(ntrup_poly<P> &out, const uint8_t *msg, const uint8_t *u) {
  constexpr int half = P::n / 8;
  uint8_t buf[2 * half];
  zelm_wipe_scope wipe(buf);
  for (int i = 0; i < half; i++) {
    buf[i] = static_cast<uint8_t>(msg[i] ^ u[i]);
    buf[half + i] = u[half + i];
  }
  ntrup_poly_cbd1_portable<P>(out, buf);
}

// Recovers the message hidden in e by ntrup_poly_sotp with pad u.  Returns 0,
// or 1 with an all-zero message when e is not such an encoding (some b_i + e_i
// is neither 0 nor 1).  No branch depends on e or u.
template <class P>
int ntrup_poly_sotp_inv_portable(uint8_t *msg, const ntrup_poly<P> &e, const uint8_t *u) {
  constexpr int half = P::n / 8;
  uint16_t acc = 0;
  for (int i = 0; i < half; i++) {
    const unsigned a = u[i], b = u[half + i];
    unsigned byte = 0;
    for (int j = 0; j < 8; j++) {
      const uint16_t d = static_cast<uint16_t>(((b >> j) & 1) + static_cast<uint16_t>(e.coeffs[8 * i + j]));
      acc = static_cast<uint16_t>(acc | d);
      byte |= ((d ^ (a >> j)) & 1u) << j;
    }
    msg[i] = static_cast<uint8_t>(byte);
  }
  // Rejected when some d_i had a bit above bit 0.
  const ct_mask fail = ~ct_mask::is_zero(acc >> 1);
  for (int i = 0; i < half; i++) msg[i] = fail.select_byte(0, msg[i]);
  return static_cast<int>(fail.bits & 1u);
}

// Centred residue modulo 3 (in {-1, 0, 1}) of the centred residue modulo q of
// every coefficient; inputs in (-q, q).
template <class P>
void ntrup_poly_crepmod3_portable(ntrup_poly<P> &out, const ntrup_poly<P> &a) {
  for (int i = 0; i < P::n; i++) {
    int16_t x = a.coeffs[i];
    int16_t x1 = static_cast<int16_t>(x - 1729);
    x1 = static_cast<int16_t>(x1 + ((x >> 15) & ntrup_q));
    int16_t x2 = static_cast<int16_t>(x1 - 1728);
    x2 = static_cast<int16_t>(x2 + ((x1 >> 15) & ntrup_q));
    // x2 / 3 rounded to nearest, valid for |x2| <= 1728.
    int16_t t = static_cast<int16_t>((static_cast<int32_t>(x2) * 10923 + (1 << 14)) >> 15);
    out.coeffs[i] = static_cast<int16_t>(x2 - 3 * t);
  }
}

// Packs the canonical residues of coefficients in (-q, q), two per three
// bytes, 3n/2 bytes in all.
template <class P>
void ntrup_poly_tobytes_portable(uint8_t *r, const ntrup_poly<P> &a) {
  for (int i = 0; i < P::n / 2; i++) {
    int16_t x = a.coeffs[2 * i], y = a.coeffs[2 * i + 1];
    const uint16_t u = static_cast<uint16_t>(x + ((x >> 15) & ntrup_q));
    const uint16_t v = static_cast<uint16_t>(y + ((y >> 15) & ntrup_q));
    r[3 * i] = static_cast<uint8_t>(u);
    r[3 * i + 1] = static_cast<uint8_t>((u >> 8) | (v << 4));
    r[3 * i + 2] = static_cast<uint8_t>(v >> 4);
  }
}

// Unpacks 3n/2 bytes into values in [0, 4095].  Returns 1 when any value is q
// or more, else 0; always unpacks the whole string.
template <class P>
int ntrup_poly_frombytes_portable(ntrup_poly<P> &r, const uint8_t *a) {
  uint16_t acc = 0;
  for (int i = 0; i < P::n / 2; i++) {
    const uint16_t b0 = a[3 * i], b1 = a[3 * i + 1], b2 = a[3 * i + 2];
    const int16_t x = static_cast<int16_t>(b0 | ((b1 & 0x0F) << 8));
    const int16_t y = static_cast<int16_t>((b1 >> 4) | (b2 << 4));
    r.coeffs[2 * i] = x;
    r.coeffs[2 * i + 1] = y;
    acc = static_cast<uint16_t>(acc | static_cast<uint16_t>(ntrup_q - 1 - x) |
                                static_cast<uint16_t>(ntrup_q - 1 - y));
  }
  return acc >> 15;
}

#endif
