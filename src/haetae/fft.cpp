// Fixed-point FFT and the key-generation spectral bound.
#include "haetae/fft.h"

#include "common/cpu.h"
#include "common/secret.h"
#include "haetae/fft_internal.h"

const uint16_t haetae_brv8[haetae::N] = {
    0, 128, 64, 192, 32, 160, 96, 224, 16, 144, 80, 208, 48, 176, 112, 240,
    8, 136, 72, 200, 40, 168, 104, 232, 24, 152, 88, 216, 56, 184, 120, 248,
    4, 132, 68, 196, 36, 164, 100, 228, 20, 148, 84, 212, 52, 180, 116, 244,
    12, 140, 76, 204, 44, 172, 108, 236, 28, 156, 92, 220, 60, 188, 124, 252,
    2, 130, 66, 194, 34, 162, 98, 226, 18, 146, 82, 210, 50, 178, 114, 242,
    10, 138, 74, 202, 42, 170, 106, 234, 26, 154, 90, 218, 58, 186, 122, 250,
    6, 134, 70, 198, 38, 166, 102, 230, 22, 150, 86, 214, 54, 182, 118, 246,
    14, 142, 78, 206, 46, 174, 110, 238, 30, 158, 94, 222, 62, 190, 126, 254,
    1, 129, 65, 193, 33, 161, 97, 225, 17, 145, 81, 209, 49, 177, 113, 241,
    9, 137, 73, 201, 41, 169, 105, 233, 25, 153, 89, 217, 57, 185, 121, 249,
    5, 133, 69, 197, 37, 165, 101, 229, 21, 149, 85, 213, 53, 181, 117, 245,
    13, 141, 77, 205, 45, 173, 109, 237, 29, 157, 93, 221, 61, 189, 125, 253,
    3, 131, 67, 195, 35, 163, 99, 227, 19, 147, 83, 211, 51, 179, 115, 243,
    11, 139, 75, 203, 43, 171, 107, 235, 27, 155, 91, 219, 59, 187, 123, 251,
    7, 135, 71, 199, 39, 167, 103, 231, 23, 151, 87, 215, 55, 183, 119, 247,
    15, 143, 79, 207, 47, 175, 111, 239, 31, 159, 95, 223, 63, 191, 127, 255,
};

namespace {

// Rounded (x + 2^15) >> 16 of a 64-bit product.
inline int64_t round16(int64_t x) { return (x + 32768) >> 16; }

// 32-bit wrap-around arithmetic without signed overflow.
inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

namespace {

// One stage of butterflies, as the portable transform does it.
inline void fft_stage(haetae_complex v[haetae::N], int s) {
  const int half = 1 << (s - 1);
  const int shift = 9 - s;
  for (int b = 0; b < haetae::N; b += 2 * half) {
    for (int j = 0; j < half; ++j) {
      const haetae_complex w = haetae_fft_twist[j << shift];
      const haetae_complex x = v[b + j];
      const haetae_complex y = v[b + j + half];
      const int32_t tre = int32_t(round16(int64_t(w.re) * y.re) - round16(int64_t(w.im) * y.im));
      const int32_t tim = int32_t(round16(int64_t(w.re) * y.im) + round16(int64_t(w.im) * y.re));
      v[b + j].re = add32(x.re, tre);
      v[b + j].im = add32(x.im, tim);
      v[b + j + half].re = sub32(x.re, tre);
      v[b + j + half].im = sub32(x.im, tim);
    }
  }
}

}  // namespace

void haetae_fft_portable(haetae_complex v[haetae::N]) {
  for (int s = 1; s <= 8; ++s) fft_stage(v, s);
}

void haetae_fft(haetae_complex v[haetae::N]) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    haetae_fft_avx2(v);
    return;
  }
#endif
  haetae_fft_portable(v);
}

template <class P>
int32_t haetae_spectral_select(const int32_t acc[haetae::N]) {
  return select_weighted<P>(acc, haetae::N);
}

void haetae_spectral_add_portable(int32_t acc[haetae::N], const int32_t c[haetae::N]) {
  haetae_complex v[haetae::N];
  zelm_wipe_scope wipe(v);
  for (int i = 0; i < haetae::N; ++i) {
    v[haetae_brv8[i]].re = int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].re));
    v[haetae_brv8[i]].im = int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].im));
  }
  haetae_fft_portable(v);
  for (int k = 0; k < haetae::N; ++k) {
    const int64_t sq = round16(int64_t(v[k].re) * v[k].re) + round16(int64_t(v[k].im) * v[k].im);
    acc[k] = add32(acc[k], int32_t(uint32_t(uint64_t(sq))));
  }
}

template <class P>
int32_t haetae_spectral_bound(const haetae_poly *s1, const haetae_poly *e) {
  int32_t acc[haetae::N] = {0};
  zelm_wipe_scope wipe(acc);
  for (int p = 0; p < P::M + P::K; ++p) {
    const int32_t *c = p < P::M ? s1[p].coeffs : e[p - P::M].coeffs;
#if ZELM_X86_VECTOR
    if (zelm_use_avx2()) {
      haetae_spectral_add_avx2(acc, c);
      continue;
    }
#endif
    haetae_spectral_add_portable(acc, c);
  }
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_spectral_select_avx2<P>(acc);
#endif
  return haetae_spectral_select<P>(acc);
}

#define HAETAE_INSTANTIATE_SPECTRAL(prefix, P)                  \
  template int32_t haetae_spectral_select<P>(const int32_t *); \
  template int32_t haetae_spectral_bound<P>(const haetae_poly *, const haetae_poly *);
HAETAE_VARIANTS(HAETAE_INSTANTIATE_SPECTRAL)
#undef HAETAE_INSTANTIATE_SPECTRAL
