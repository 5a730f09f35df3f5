// The NEON twins of the FFT and of the spectral bound's accumulation for
// arm64 (NEON is part of the base architecture there; chosen with
// zelm_use_neon()); fft.cpp has the portable code.  The complex values are
// split into a register of four real and one of four imaginary parts as
// they are loaded (LD2, LD4) and joined again as they are stored.  The
// 32x32-bit products are exact in 64 bits (SMULL), and the rounding shift
// that narrows them (RSHRN by 16) is the portable (x + 2^15) >> 16 keeping
// the low 32 bits, as the portable code's casts do.  Nothing depends on the
// values.
#include "haetae/fft.h"

#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

#include "common/secret.h"

namespace {

// The twiddles of stages 3 to 8 stored contiguously, stage s (half =
// 2^(s-1)) from index half - 4, real and imaginary parts apart.
struct fft_stage_twiddles {
  int32_t re[haetae::N - 4], im[haetae::N - 4];
};

constexpr fft_stage_twiddles make_stage_twiddles() {
  fft_stage_twiddles t{};
  for (int s = 3; s <= 8; ++s) {
    const int half = 1 << (s - 1);
    for (int j = 0; j < half; ++j) {
      t.re[half - 4 + j] = haetae_fft_twist[j << (9 - s)].re;
      t.im[half - 4 + j] = haetae_fft_twist[j << (9 - s)].im;
    }
  }
  return t;
}

constexpr fft_stage_twiddles kStageTwiddles = make_stage_twiddles();

// round16 of the four products a * b, low 32 bits.
ZELM_ALWAYS_INLINE inline int32x4_t round16_mul(int32x4_t a, int32x4_t b) {
  const int64x2_t lo = vmull_s32(vget_low_s32(a), vget_low_s32(b));
  const int64x2_t hi = vmull_high_s32(a, b);
  return vrshrn_high_n_s64(vrshrn_n_s64(lo, 16), hi, 16);
}

}  // namespace

void haetae_fft_neon(haetae_complex v[haetae::N]) {
  int32_t *p = &v[0].re;
  // Stages 1 and 2 (twiddles 1 and -i: additions only) on four blocks of
  // four values at a time.  LD4 over two blocks leaves values 0 and 2 of
  // each block in the lanes of one register and values 1 and 3 in another;
  // stage 1 combines those, and unzipping the two loads gives each stage-1
  // output of the four blocks in one register.
  for (int b = 0; b < haetae::N; b += 16) {
    const int32x4x4_t A = vld4q_s32(p + 2 * b), B = vld4q_s32(p + 2 * b + 16);
    const int32x4_t sreA = vaddq_s32(A.val[0], A.val[2]), sreB = vaddq_s32(B.val[0], B.val[2]);
    const int32x4_t simA = vaddq_s32(A.val[1], A.val[3]), simB = vaddq_s32(B.val[1], B.val[3]);
    const int32x4_t dreA = vsubq_s32(A.val[0], A.val[2]), dreB = vsubq_s32(B.val[0], B.val[2]);
    const int32x4_t dimA = vsubq_s32(A.val[1], A.val[3]), dimB = vsubq_s32(B.val[1], B.val[3]);
    const int32x4_t d0re = vuzp1q_s32(sreA, sreB), d2re = vuzp2q_s32(sreA, sreB);
    const int32x4_t d0im = vuzp1q_s32(simA, simB), d2im = vuzp2q_s32(simA, simB);
    const int32x4_t d1re = vuzp1q_s32(dreA, dreB), d3re = vuzp2q_s32(dreA, dreB);
    const int32x4_t d1im = vuzp1q_s32(dimA, dimB), d3im = vuzp2q_s32(dimA, dimB);
    // d0 + d2, d1 - i d3, d0 - d2, d1 + i d3
    const int32x4_t o0re = vaddq_s32(d0re, d2re), o0im = vaddq_s32(d0im, d2im);
    const int32x4_t o2re = vsubq_s32(d0re, d2re), o2im = vsubq_s32(d0im, d2im);
    const int32x4_t o1re = vaddq_s32(d1re, d3im), o1im = vsubq_s32(d1im, d3re);
    const int32x4_t o3re = vsubq_s32(d1re, d3im), o3im = vaddq_s32(d1im, d3re);
    int32x4x4_t outA, outB;
    outA.val[0] = vzip1q_s32(o0re, o2re);
    outA.val[1] = vzip1q_s32(o0im, o2im);
    outA.val[2] = vzip1q_s32(o1re, o3re);
    outA.val[3] = vzip1q_s32(o1im, o3im);
    outB.val[0] = vzip2q_s32(o0re, o2re);
    outB.val[1] = vzip2q_s32(o0im, o2im);
    outB.val[2] = vzip2q_s32(o1re, o3re);
    outB.val[3] = vzip2q_s32(o1im, o3im);
    vst4q_s32(p + 2 * b, outA);
    vst4q_s32(p + 2 * b + 16, outB);
  }
  // Stages 3 to 8, four butterflies at a time.
  for (int s = 3; s <= 8; ++s) {
    const int half = 1 << (s - 1);
    const int32_t *wre = kStageTwiddles.re + half - 4, *wim = kStageTwiddles.im + half - 4;
    for (int b = 0; b < haetae::N; b += 2 * half) {
      for (int j = 0; j < half; j += 4) {
        const int32x4_t w_re = vld1q_s32(wre + j), w_im = vld1q_s32(wim + j);
        int32x4x2_t x = vld2q_s32(p + 2 * (b + j)), y = vld2q_s32(p + 2 * (b + j + half));
        const int32x4_t tre =
            vsubq_s32(round16_mul(w_re, y.val[0]), round16_mul(w_im, y.val[1]));
        const int32x4_t tim =
            vaddq_s32(round16_mul(w_re, y.val[1]), round16_mul(w_im, y.val[0]));
        y.val[0] = vsubq_s32(x.val[0], tre);
        y.val[1] = vsubq_s32(x.val[1], tim);
        x.val[0] = vaddq_s32(x.val[0], tre);
        x.val[1] = vaddq_s32(x.val[1], tim);
        vst2q_s32(p + 2 * (b + j), x);
        vst2q_s32(p + 2 * (b + j + half), y);
      }
    }
  }
}

// The portable accumulation with the NEON transform and the squared
// magnitudes four values at a time.
void haetae_spectral_add_neon(int32_t acc[haetae::N], const int32_t c[haetae::N]) {
  haetae_complex v[haetae::N];
  zelm_wipe_scope wipe(v);
  for (int i = 0; i < haetae::N; ++i) {
    v[haetae_brv8[i]].re = int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].re));
    v[haetae_brv8[i]].im = int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].im));
  }
  haetae_fft_neon(v);
  const int32_t *p = &v[0].re;
  for (int k = 0; k < haetae::N; k += 4) {
    const int32x4x2_t z = vld2q_s32(p + 2 * k);
    const int32x4_t sq = vaddq_s32(round16_mul(z.val[0], z.val[0]), round16_mul(z.val[1], z.val[1]));
    vst1q_s32(acc + k, vaddq_s32(vld1q_s32(acc + k), sq));
  }
}

#endif
