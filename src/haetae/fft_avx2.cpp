// The AVX2 twins of the FFT and of the spectral bound (fft.cpp has the
// portable code).
#include "haetae/fft.h"

#include <climits>

#include "common/cpu.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

#include "common/ct_vec.h"
#include "common/secret.h"
#include "haetae/fft_internal.h"

namespace {

// The twiddles of stages 3 to 8 stored contiguously, stage s (half = 2^(s-1))
// from index half - 4, so that four consecutive butterflies load theirs in
// one vector.
struct fft_stage_twiddles {
  haetae_complex w[haetae::N - 4];
};

constexpr fft_stage_twiddles make_stage_twiddles() {
  fft_stage_twiddles t{};
  for (int s = 3; s <= 8; ++s) {
    const int half = 1 << (s - 1);
    for (int j = 0; j < half; ++j) t.w[half - 4 + j] = haetae_fft_twist[j << (9 - s)];
  }
  return t;
}

constexpr fft_stage_twiddles kStageTwiddles = make_stage_twiddles();

}  // namespace

// Stages 3 to 8 four butterflies at a time.  Each 64-bit lane holds one
// complex value (re low, im high); the signed 32x32-bit products are exact,
// and only the low 32 bits of each rounded product are kept, which a logical
// shift gives as well as an arithmetic one.
ZELM_TARGET_AVX2 void haetae_fft_avx2(haetae_complex v[haetae::N]) {
  // Stages 1 and 2 have the twiddles 1 and -i, whose rounded products are
  // exact: y itself and (y.im, -y.re).  Both stages on four values at once.
  for (int b = 0; b < haetae::N; b += 4) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + b));
    // stage 1: (c0 + c1, c0 - c1, c2 + c3, c2 - c3)
    const __m256i sw = _mm256_permute4x64_epi64(c, 0xB1);  // c1 c0 c3 c2
    const __m256i s1 = _mm256_blend_epi32(_mm256_add_epi32(c, sw), _mm256_sub_epi32(sw, c), 0xCC);
    // stage 2: (d0 + d2, d1 - i d3, d0 - d2, d1 + i d3)
    const __m256i x = _mm256_permute4x64_epi64(s1, 0x44);  // d0 d1 d0 d1
    const __m256i y = _mm256_permute4x64_epi64(s1, 0xEE);  // d2 d3 d2 d3
    const __m256i swapped = _mm256_shuffle_epi32(y, 0xB1);  // (im, re) per value
    const __m256i rot = _mm256_blend_epi32(swapped, _mm256_sub_epi32(_mm256_setzero_si256(), swapped),
                                           0xAA);  // (im, -re)
    const __m256i t = _mm256_blend_epi32(y, rot, 0xCC);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(v + b),
                        _mm256_blend_epi32(_mm256_add_epi32(x, t), _mm256_sub_epi32(x, t), 0xF0));
  }
  const __m256i bias = _mm256_set1_epi64x(32768);
  for (int s = 3; s <= 8; ++s) {
    const int half = 1 << (s - 1);
    const haetae_complex *tw = kStageTwiddles.w + half - 4;
    for (int b = 0; b < haetae::N; b += 2 * half) {
      for (int j = 0; j < half; j += 4) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tw + j));
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + b + j));
        const __m256i y =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + b + j + half));
        const __m256i wim = _mm256_srli_epi64(w, 32);
        const __m256i yim = _mm256_srli_epi64(y, 32);
        const __m256i rr = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(w, y), bias), 16);
        const __m256i ii =
            _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(wim, yim), bias), 16);
        const __m256i ri = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(w, yim), bias), 16);
        const __m256i ir = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(wim, y), bias), 16);
        const __m256i tre = _mm256_sub_epi32(rr, ii);
        const __m256i tim = _mm256_add_epi32(ri, ir);
        const __m256i t = _mm256_blend_epi32(tre, _mm256_slli_epi64(tim, 32), 0xAA);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(v + b + j), _mm256_add_epi32(x, t));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(v + b + j + half),
                            _mm256_sub_epi32(x, t));
      }
    }
  }
}

namespace {

// The lane candidates of haetae_spectral_select (fft.cpp), the eight lanes
// in one vector: each keeps the m largest of its 32 accumulators.
ZELM_TARGET_AVX2 void lane_candidates_avx2(const int32_t acc[haetae::N], int m,
                                                          int32_t *rows) {
  __m256i cand[8];
  for (int j = 0; j < m; ++j) cand[j] = _mm256_set1_epi32(INT32_MIN);
  for (int k = 0; k < haetae::N; k += 8) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(acc + k));
    for (int j = 0; j < m; ++j) {
      const __m256i swap = _mm256_cmpgt_epi32(x, cand[j]);
      const __m256i larger = _mm256_blendv_epi8(cand[j], x, swap);
      x = _mm256_blendv_epi8(x, cand[j], swap);
      cand[j] = larger;
    }
  }
  for (int j = 0; j < m; ++j)
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows + 8 * j), cand[j]);
}

}  // namespace

template <class P>
int32_t haetae_spectral_select_avx2(const int32_t acc[haetae::N]) {
  int32_t rows[8 * P::SPECTRAL_M];
  zelm_wipe_scope wipe(rows);
  lane_candidates_avx2(acc, P::SPECTRAL_M, rows);
  return select_weighted<P>(rows, 8 * P::SPECTRAL_M);
}

#define HAETAE_INSTANTIATE_SELECT_AVX2(prefix, P) \
  template int32_t haetae_spectral_select_avx2<P>(const int32_t *);
HAETAE_VARIANTS(HAETAE_INSTANTIATE_SELECT_AVX2)
#undef HAETAE_INSTANTIATE_SELECT_AVX2

namespace {

// The twist in the order the transform reads it: entry k belongs to
// coefficient brv8(k).
struct permuted_twist {
  int32_t re[haetae::N], im[haetae::N];
  int32_t index[haetae::N];
};

constexpr permuted_twist make_permuted_twist() {
  permuted_twist t{};
  for (int k = 0; k < haetae::N; ++k) {
    int r = 0;
    for (int b = 0; b < 8; ++b) r |= ((k >> b) & 1) << (7 - b);
    t.re[k] = haetae_fft_twist[r].re;
    t.im[k] = haetae_fft_twist[r].im;
    t.index[k] = r;
  }
  return t;
}

constexpr permuted_twist kPermutedTwist = make_permuted_twist();

}  // namespace

// The same with vectors: the coefficients gathered in transform order (the
// positions are fixed, only the values are secret), and the squared
// magnitudes formed four values at a time.
ZELM_TARGET_AVX2 void haetae_spectral_add_avx2(int32_t acc[haetae::N],
                                                              const int32_t c[haetae::N]) {
  alignas(32) haetae_complex v[haetae::N];
  zelm_wipe_scope wipe(v);
  for (int k = 0; k < haetae::N; k += 8) {
    const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kPermutedTwist.index + k));
    const __m256i x = zelm_i32gather_epi32<4>(c, idx);
    const __m256i re = _mm256_mullo_epi32(
        x, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kPermutedTwist.re + k)));
    const __m256i im = _mm256_mullo_epi32(
        x, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kPermutedTwist.im + k)));
    const __m256i lo = _mm256_unpacklo_epi32(re, im);  // values 0 1 | 4 5
    const __m256i hi = _mm256_unpackhi_epi32(re, im);  // values 2 3 | 6 7
    _mm256_store_si256(reinterpret_cast<__m256i *>(v + k), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i *>(v + k + 4),
                       _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  haetae_fft_avx2(v);
  const __m256i bias = _mm256_set1_epi64x(32768);
  const __m256i low_halves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  for (int k = 0; k < haetae::N; k += 4) {
    const __m256i z = _mm256_load_si256(reinterpret_cast<const __m256i *>(v + k));
    const __m256i rr = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(z, z), bias), 16);
    const __m256i zi = _mm256_srli_epi64(z, 32);
    const __m256i ii = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(zi, zi), bias), 16);
    const __m256i sq = _mm256_permutevar8x32_epi32(_mm256_add_epi64(rr, ii), low_halves);
    __m128i *a = reinterpret_cast<__m128i *>(acc + k);
    _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm256_castsi256_si128(sq)));
  }
}

#endif
