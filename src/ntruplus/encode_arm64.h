// NEON twins of the NTRU+ encoding steps of ntruplus/encode.h for arm64
// (NEON is part of the base architecture there; chosen with zelm_use_neon()
// in ring.h): ternary sampling, the message encoding and its inverse,
// centred reduction modulo 3 and 12-bit packing.
//
// The bit-wise steps expand 16 bytes at a time: a table lookup repeats each
// byte over eight lanes and a bit test against 1, 2, ..., 128 turns every
// bit into a lane of 0 or -1.  Their strings are n/8 bytes, not always a
// multiple of 16 ("NTRU+864": 108), so the last chunk starts 16 bytes before
// the end and recomputes a few outputs with the same values.  Every step is
// lane-wise arithmetic, masks and fixed-pattern shuffles: no branch and no
// address depends on the data.
#ifndef ZELM_NTRUPLUS_ENCODE_ARM64_H
#define ZELM_NTRUPLUS_ENCODE_ARM64_H

#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

#include <cstdint>

#include "ntruplus/arith.h"

namespace ntrup_neon {

// Start of the chunk of 16 bytes at i of a string of Len bytes (Len >= 16).
template <int Len>
constexpr int chunk_start(int i) {
  static_assert(Len >= 16, "at least one whole chunk");
  return i + 16 <= Len ? i : Len - 16;
}

// Bytes 2k and 2k + 1 of v, each over eight lanes, tested against the
// bit of their lane: 0xFF where the bit is set.
ZELM_ALWAYS_INLINE inline uint8x16_t bits_of_pair(uint8x16_t v, int k) {
  static const uint8_t bit_lanes[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                        1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t idx = vaddq_u8(vcombine_u8(vdup_n_u8(0), vdup_n_u8(1)),
                                  vdupq_n_u8(static_cast<uint8_t>(2 * k)));
  return vtstq_u8(vqtbl1q_u8(v, idx), vld1q_u8(bit_lanes));
}

// Coefficients 8 Half ... of bit(x) - bit(y), 16 bytes of x and y a chunk:
// ntrup_poly_cbd1_portable on x = buf, y = buf + Half, and with Xor, the
// message encoding on x = msg XOR u.
template <int Half, bool Xor>
inline void cbd1(int16_t *out, const uint8_t *x, const uint8_t *y, const uint8_t *xor_with) {
  for (int i = 0; i < Half; i += 16) {
    const int s = chunk_start<Half>(i);
    uint8x16_t xv = vld1q_u8(x + s);
    if constexpr (Xor) xv = veorq_u8(xv, vld1q_u8(xor_with + s));
    const uint8x16_t yv = vld1q_u8(y + s);
    for (int k = 0; k < 8; k++) {
      // A set bit tests as -1, so bit(x) - bit(y) = ty - tx.
      const int8x16_t d = vsubq_s8(vreinterpretq_s8_u8(bits_of_pair(yv, k)),
                                   vreinterpretq_s8_u8(bits_of_pair(xv, k)));
      int16_t *o = out + 8 * s + 16 * k;
      vst1q_s16(o, vmovl_s8(vget_low_s8(d)));
      vst1q_s16(o + 8, vmovl_high_s8(d));
    }
  }
}

// ntrup_poly_sotp_inv_portable: the message bits are the low bits of
// d = b + e, eight of them gathered into a byte by shifting each to its
// place and adding neighbours pairwise; every d is ORed into acc for the
// check that each is 0 or 1.
template <int Half>
inline int sotp_inv(uint8_t *msg, const int16_t *e, const uint8_t *u) {
  static const int8_t places[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
  const int8x16_t place = vld1q_s8(places);
  uint16x8_t acc = vdupq_n_u16(0);
  for (int i = 0; i < Half; i += 16) {
    const int s = chunk_start<Half>(i);
    const uint8x16_t a = vld1q_u8(u + s), b = vld1q_u8(u + Half + s);
    uint8x16_t low[8];
    for (int k = 0; k < 8; k++) {
      const uint8x16_t bb = vshrq_n_u8(bits_of_pair(b, k), 7);
      const int16_t *ek = e + 8 * s + 16 * k;
      const uint16x8_t d0 = vaddq_u16(vreinterpretq_u16_s16(vld1q_s16(ek)),
                                      vmovl_u8(vget_low_u8(bb)));
      const uint16x8_t d1 = vaddq_u16(vreinterpretq_u16_s16(vld1q_s16(ek + 8)),
                                      vmovl_high_u8(bb));
      acc = vorrq_u16(acc, vorrq_u16(d0, d1));
      const uint8x16_t lsb = vandq_u8(vmovn_high_u16(vmovn_u16(d0), d1), vdupq_n_u8(1));
      low[k] = vshlq_u8(lsb, place);
    }
    const uint8x16_t p01 = vpaddq_u8(low[0], low[1]), p23 = vpaddq_u8(low[2], low[3]);
    const uint8x16_t p45 = vpaddq_u8(low[4], low[5]), p67 = vpaddq_u8(low[6], low[7]);
    const uint8x16_t bytes = vpaddq_u8(vpaddq_u8(p01, p23), vpaddq_u8(p45, p67));
    vst1q_u8(msg + s, veorq_u8(bytes, a));
  }
  // Rejected when some d had a bit above bit 0; then the message is zeroed.
  const uint16_t high = vmaxvq_u16(vshrq_n_u16(acc, 1));
  const uint8_t fail = static_cast<uint8_t>(0u - static_cast<unsigned>((static_cast<uint32_t>(high) + 0xFFFFu) >> 16));
  const uint8x16_t keep = vdupq_n_u8(static_cast<uint8_t>(~fail));
  for (int i = 0; i < Half; i += 16) {
    const int s = chunk_start<Half>(i);
    vst1q_u8(msg + s, vandq_u8(vld1q_u8(msg + s), keep));
  }
  return fail & 1;
}

// ntrup_poly_crepmod3_portable on eight lanes at a time; the rounded
// quotient (x2 * 10923 + 2^14) >> 15 is SQRDMULH by 10923 (it saturates
// only for two factors of -2^15).
template <int N>
inline void crepmod3(int16_t *out, const int16_t *a) {
  static_assert(N % 8 == 0, "whole vectors");
  const int16x8_t q = vdupq_n_s16(ntrup_q);
  for (int i = 0; i < N; i += 8) {
    const int16x8_t x = vld1q_s16(a + i);
    int16x8_t x1 = vsubq_s16(x, vdupq_n_s16(1729));
    x1 = vaddq_s16(x1, vandq_s16(vshrq_n_s16(x, 15), q));
    int16x8_t x2 = vsubq_s16(x1, vdupq_n_s16(1728));
    x2 = vaddq_s16(x2, vandq_s16(vshrq_n_s16(x1, 15), q));
    const int16x8_t t = vqrdmulhq_n_s16(x2, 10923);
    vst1q_s16(out + i, vmlsq_n_s16(x2, t, 3));
  }
}

// ntrup_poly_tobytes_portable, 16 pairs of coefficients (48 bytes) a step:
// a structure load splits even and odd coefficients, a structure store
// interleaves the three byte rows.
template <int N>
inline void tobytes(uint8_t *r, const int16_t *a) {
  static_assert(N % 32 == 0, "whole steps");
  const int16x8_t q = vdupq_n_s16(ntrup_q);
  for (int i = 0; i < N; i += 32) {
    const int16x8x2_t p0 = vld2q_s16(a + i), p1 = vld2q_s16(a + i + 16);
    const auto canonical = [q](int16x8_t x) {
      return vreinterpretq_u16_s16(vaddq_s16(x, vandq_s16(vshrq_n_s16(x, 15), q)));
    };
    const uint16x8_t u0 = canonical(p0.val[0]), v0 = canonical(p0.val[1]);
    const uint16x8_t u1 = canonical(p1.val[0]), v1 = canonical(p1.val[1]);
    uint8x16x3_t o;
    o.val[0] = vmovn_high_u16(vmovn_u16(u0), u1);
    o.val[1] = vmovn_high_u16(vmovn_u16(vorrq_u16(vshrq_n_u16(u0, 8), vshlq_n_u16(v0, 4))),
                              vorrq_u16(vshrq_n_u16(u1, 8), vshlq_n_u16(v1, 4)));
    o.val[2] = vshrn_high_n_u16(vshrn_n_u16(v0, 4), v1, 4);
    vst3q_u8(r + 3 * i / 2, o);
  }
}

// ntrup_poly_frombytes_portable, 48 bytes (32 coefficients) a step; the
// range check ORs q - 1 - x of every value and reads the top bit at the end.
template <int N>
inline int frombytes(int16_t *r, const uint8_t *a) {
  static_assert(N % 32 == 0, "whole steps");
  const uint16x8_t qm1 = vdupq_n_u16(ntrup_q - 1);
  uint16x8_t acc = vdupq_n_u16(0);
  for (int i = 0; i < N; i += 32) {
    const uint8x16x3_t b = vld3q_u8(a + 3 * i / 2);
    const uint8x16_t b1lo = vandq_u8(b.val[1], vdupq_n_u8(0x0F)), b1hi = vshrq_n_u8(b.val[1], 4);
    uint16x8x2_t lo, hi;
    lo.val[0] = vorrq_u16(vmovl_u8(vget_low_u8(b.val[0])), vshll_n_u8(vget_low_u8(b1lo), 8));
    lo.val[1] = vorrq_u16(vmovl_u8(vget_low_u8(b1hi)), vshll_n_u8(vget_low_u8(b.val[2]), 4));
    hi.val[0] = vorrq_u16(vmovl_high_u8(b.val[0]), vshll_high_n_u8(b1lo, 8));
    hi.val[1] = vorrq_u16(vmovl_high_u8(b1hi), vshll_high_n_u8(b.val[2], 4));
    acc = vorrq_u16(acc, vorrq_u16(vsubq_u16(qm1, lo.val[0]), vsubq_u16(qm1, lo.val[1])));
    acc = vorrq_u16(acc, vorrq_u16(vsubq_u16(qm1, hi.val[0]), vsubq_u16(qm1, hi.val[1])));
    int16x8x2_t slo, shi;
    slo.val[0] = vreinterpretq_s16_u16(lo.val[0]);
    slo.val[1] = vreinterpretq_s16_u16(lo.val[1]);
    shi.val[0] = vreinterpretq_s16_u16(hi.val[0]);
    shi.val[1] = vreinterpretq_s16_u16(hi.val[1]);
    vst2q_s16(r + i, slo);
    vst2q_s16(r + i + 16, shi);
  }
  return vmaxvq_u16(acc) >> 15;
}

}  // namespace ntrup_neon

#endif
#endif
