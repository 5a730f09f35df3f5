// The NEON twins of HAETAE's transforms for arm64 (NEON is part of the base
// architecture there; chosen with zelm_use_neon()); poly.cpp has the
// portable code.  Four 32-bit coefficients a register, two layers per pass
// as in the portable code: while the distance between the butterflies'
// inputs is four or more, registers of four consecutive coefficients; the
// two layers of distance 2 and 1 on sixteen coefficients split into their
// four residues modulo 4 (LD4/ST4), one block of four a lane.
//
// The Montgomery product is the portable one's on lanes: SQDMULH gives the
// high halves of 2zb and 2tq (t = z b q^-1 mod 2^32), and since zb and tq
// agree in their low 32 bits, halving their difference (SHSUB) is exactly
// (zb - tq) / 2^32, the value mont_mul computes.  No product saturates: one
// factor is always a twiddle or the scale, below 2^31 in magnitude, and q is
// small.  Sums wrap modulo 2^32 as in the portable code; nothing depends on
// the values.
#include "haetae/poly.h"

#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

using haetae::N;
using haetae::Q;

namespace {

constexpr int32_t times_qinv(int32_t z) {
  return int32_t(uint32_t(z) * uint32_t(haetae::QINV));
}

// mont_mul(z, b) of the portable code on lanes, zq = z q^-1 mod 2^32.
ZELM_ALWAYS_INLINE inline int32x4_t mont_mul(int32x4_t b, int32x4_t z, int32x4_t zq) {
  const int32x4_t hi = vqdmulhq_s32(b, z);
  const int32x4_t t = vmulq_s32(b, zq);
  return vhsubq_s32(hi, vqdmulhq_n_s32(t, Q));
}

struct twiddle {
  int32x4_t z, zq;
};

ZELM_ALWAYS_INLINE inline twiddle broadcast(int32_t z) {
  return twiddle{vdupq_n_s32(z), vdupq_n_s32(times_qinv(z))};
}

ZELM_ALWAYS_INLINE inline void fwd_butterfly(int32x4_t &x, int32x4_t &y, const twiddle &w) {
  const int32x4_t t = mont_mul(y, w.z, w.zq);
  y = vsubq_s32(x, t);
  x = vaddq_s32(x, t);
}

ZELM_ALWAYS_INLINE inline void inv_butterfly(int32x4_t &x, int32x4_t &y, const twiddle &w) {
  const int32x4_t t = x;
  x = vaddq_s32(t, y);
  y = mont_mul(vsubq_s32(t, y), w.z, w.zq);
}

// Twiddles of the two layers of distance 2 and 1, lane b of group g for the
// block of four coefficients 16g + 4b .. 16g + 4b + 3: in the forward
// transform the distance-2 layer's zeta 64 + 4g + b and the distance-1
// layer's zetas 128 + 2(4g + b) and 129 + 2(4g + b); in the inverse one the
// negated zetas 255 - 2(4g + b), 254 - 2(4g + b) and 127 - (4g + b).  Each
// with its product with q^-1.
struct short_twiddles {
  int32_t fwd[3][2][N / 4];
  int32_t inv[3][2][N / 4];
};

constexpr short_twiddles make_short_twiddles() {
  short_twiddles t{};
  for (int b = 0; b < N / 4; ++b) {
    const int32_t f[3] = {haetae_zetas[64 + b], haetae_zetas[128 + 2 * b],
                          haetae_zetas[129 + 2 * b]};
    const int32_t v[3] = {-haetae_zetas[255 - 2 * b], -haetae_zetas[254 - 2 * b],
                          -haetae_zetas[127 - b]};
    for (int k = 0; k < 3; ++k) {
      t.fwd[k][0][b] = f[k];
      t.fwd[k][1][b] = times_qinv(f[k]);
      t.inv[k][0][b] = v[k];
      t.inv[k][1][b] = times_qinv(v[k]);
    }
  }
  return t;
}

constexpr short_twiddles kShort = make_short_twiddles();

ZELM_ALWAYS_INLINE inline twiddle lanes(const int32_t (&tab)[2][N / 4], int g) {
  return twiddle{vld1q_s32(tab[0] + 4 * g), vld1q_s32(tab[1] + 4 * g)};
}

// The forward layers len and len / 2 (len = 128, 32, 8), as ntt_two_layers.
ZELM_ALWAYS_INLINE inline void ntt_two_layers(int32_t *a, int len, int first) {
  const int h = len / 2;
  for (int start = 0, b = 0; start < N; start += 2 * len, ++b) {
    const twiddle z1 = broadcast(haetae_zetas[first + b]);
    const twiddle z2 = broadcast(haetae_zetas[2 * (first + b)]);
    const twiddle z3 = broadcast(haetae_zetas[2 * (first + b) + 1]);
    for (int j = start; j < start + h; j += 4) {
      int32x4_t a0 = vld1q_s32(a + j), a1 = vld1q_s32(a + j + h);
      int32x4_t a2 = vld1q_s32(a + j + len), a3 = vld1q_s32(a + j + len + h);
      fwd_butterfly(a0, a2, z1);
      fwd_butterfly(a1, a3, z1);
      fwd_butterfly(a0, a1, z2);
      fwd_butterfly(a2, a3, z3);
      vst1q_s32(a + j, a0);
      vst1q_s32(a + j + h, a1);
      vst1q_s32(a + j + len, a2);
      vst1q_s32(a + j + len + h, a3);
    }
  }
}

// The inverse layers len and 2 * len (len = 4, 16, 64), as
// invntt_two_layers.
ZELM_ALWAYS_INLINE inline void invntt_two_layers(int32_t *a, int len, bool scale) {
  const twiddle f = broadcast(haetae::INVNTT_SCALE);
  for (int start = 0, b = 0; start < N; start += 4 * len, ++b) {
    const twiddle z1 = broadcast(-haetae_zetas[N / len - 1 - 2 * b]);
    const twiddle z2 = broadcast(-haetae_zetas[N / len - 2 - 2 * b]);
    const twiddle z3 = broadcast(-haetae_zetas[N / (2 * len) - 1 - b]);
    for (int j = start; j < start + len; j += 4) {
      int32x4_t a0 = vld1q_s32(a + j), a1 = vld1q_s32(a + j + len);
      int32x4_t a2 = vld1q_s32(a + j + 2 * len), a3 = vld1q_s32(a + j + 3 * len);
      inv_butterfly(a0, a1, z1);
      inv_butterfly(a2, a3, z2);
      inv_butterfly(a0, a2, z3);
      inv_butterfly(a1, a3, z3);
      if (scale) {
        a0 = mont_mul(a0, f.z, f.zq);
        a1 = mont_mul(a1, f.z, f.zq);
        a2 = mont_mul(a2, f.z, f.zq);
        a3 = mont_mul(a3, f.z, f.zq);
      }
      vst1q_s32(a + j, a0);
      vst1q_s32(a + j + len, a1);
      vst1q_s32(a + j + 2 * len, a2);
      vst1q_s32(a + j + 3 * len, a3);
    }
  }
}

}  // namespace

void haetae_ntt_neon(haetae_poly *p) {
  int32_t *a = p->coeffs;
  ntt_two_layers(a, 128, 1);
  ntt_two_layers(a, 32, 4);
  ntt_two_layers(a, 8, 16);
  // Layers 2 and 1: lane b of v[k] is coefficient 4b + k of the group.
  for (int g = 0; g < N / 16; ++g) {
    int32x4x4_t v = vld4q_s32(a + 16 * g);
    const twiddle z1 = lanes(kShort.fwd[0], g);
    fwd_butterfly(v.val[0], v.val[2], z1);
    fwd_butterfly(v.val[1], v.val[3], z1);
    fwd_butterfly(v.val[0], v.val[1], lanes(kShort.fwd[1], g));
    fwd_butterfly(v.val[2], v.val[3], lanes(kShort.fwd[2], g));
    vst4q_s32(a + 16 * g, v);
  }
}

void haetae_invntt_neon(haetae_poly *p) {
  int32_t *a = p->coeffs;
  // Layers 1 and 2 first, on the residues modulo 4 as in the forward one.
  for (int g = 0; g < N / 16; ++g) {
    int32x4x4_t v = vld4q_s32(a + 16 * g);
    const twiddle z3 = lanes(kShort.inv[2], g);
    inv_butterfly(v.val[0], v.val[1], lanes(kShort.inv[0], g));
    inv_butterfly(v.val[2], v.val[3], lanes(kShort.inv[1], g));
    inv_butterfly(v.val[0], v.val[2], z3);
    inv_butterfly(v.val[1], v.val[3], z3);
    vst4q_s32(a + 16 * g, v);
  }
  invntt_two_layers(a, 4, false);
  invntt_two_layers(a, 16, false);
  invntt_two_layers(a, 64, true);
}

#endif
