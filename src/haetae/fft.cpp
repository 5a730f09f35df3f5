// Fixed-point FFT and the key-generation spectral bound.
#include "haetae/fft.h"

#include <climits>

#include "common/cpu.h"
#include "common/secret.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

#include "common/ct_vec.h"
#endif

// (round(2^16 cos(pi k/256)), -round(2^16 sin(pi k/256))): the twist that moves
// the evaluation points to the odd 512-th roots of unity, and (every 2^(9-s)-th
// entry) the twiddles of stage s.
constexpr haetae_complex haetae_fft_twist[haetae::N] = {
    {65536, 0}, {65531, -804}, {65516, -1608}, {65492, -2412},
    {65457, -3216}, {65413, -4019}, {65358, -4821}, {65294, -5623},
    {65220, -6424}, {65137, -7224}, {65043, -8022}, {64940, -8820},
    {64827, -9616}, {64704, -10411}, {64571, -11204}, {64429, -11996},
    {64277, -12785}, {64115, -13573}, {63944, -14359}, {63763, -15143},
    {63572, -15924}, {63372, -16703}, {63162, -17479}, {62943, -18253},
    {62714, -19024}, {62476, -19792}, {62228, -20557}, {61971, -21320},
    {61705, -22078}, {61429, -22834}, {61145, -23586}, {60851, -24335},
    {60547, -25080}, {60235, -25821}, {59914, -26558}, {59583, -27291},
    {59244, -28020}, {58896, -28745}, {58538, -29466}, {58172, -30182},
    {57798, -30893}, {57414, -31600}, {57022, -32303}, {56621, -33000},
    {56212, -33692}, {55794, -34380}, {55368, -35062}, {54934, -35738},
    {54491, -36410}, {54040, -37076}, {53581, -37736}, {53114, -38391},
    {52639, -39040}, {52156, -39683}, {51665, -40320}, {51166, -40951},
    {50660, -41576}, {50146, -42194}, {49624, -42806}, {49095, -43412},
    {48559, -44011}, {48015, -44604}, {47464, -45190}, {46906, -45769},
    {46341, -46341}, {45769, -46906}, {45190, -47464}, {44604, -48015},
    {44011, -48559}, {43412, -49095}, {42806, -49624}, {42194, -50146},
    {41576, -50660}, {40951, -51166}, {40320, -51665}, {39683, -52156},
    {39040, -52639}, {38391, -53114}, {37736, -53581}, {37076, -54040},
    {36410, -54491}, {35738, -54934}, {35062, -55368}, {34380, -55794},
    {33692, -56212}, {33000, -56621}, {32303, -57022}, {31600, -57414},
    {30893, -57798}, {30182, -58172}, {29466, -58538}, {28745, -58896},
    {28020, -59244}, {27291, -59583}, {26558, -59914}, {25821, -60235},
    {25080, -60547}, {24335, -60851}, {23586, -61145}, {22834, -61429},
    {22078, -61705}, {21320, -61971}, {20557, -62228}, {19792, -62476},
    {19024, -62714}, {18253, -62943}, {17479, -63162}, {16703, -63372},
    {15924, -63572}, {15143, -63763}, {14359, -63944}, {13573, -64115},
    {12785, -64277}, {11996, -64429}, {11204, -64571}, {10411, -64704},
    {9616, -64827}, {8820, -64940}, {8022, -65043}, {7224, -65137},
    {6424, -65220}, {5623, -65294}, {4821, -65358}, {4019, -65413},
    {3216, -65457}, {2412, -65492}, {1608, -65516}, {804, -65531},
    {0, -65536}, {-804, -65531}, {-1608, -65516}, {-2412, -65492},
    {-3216, -65457}, {-4019, -65413}, {-4821, -65358}, {-5623, -65294},
    {-6424, -65220}, {-7224, -65137}, {-8022, -65043}, {-8820, -64940},
    {-9616, -64827}, {-10411, -64704}, {-11204, -64571}, {-11996, -64429},
    {-12785, -64277}, {-13573, -64115}, {-14359, -63944}, {-15143, -63763},
    {-15924, -63572}, {-16703, -63372}, {-17479, -63162}, {-18253, -62943},
    {-19024, -62714}, {-19792, -62476}, {-20557, -62228}, {-21320, -61971},
    {-22078, -61705}, {-22834, -61429}, {-23586, -61145}, {-24335, -60851},
    {-25080, -60547}, {-25821, -60235}, {-26558, -59914}, {-27291, -59583},
    {-28020, -59244}, {-28745, -58896}, {-29466, -58538}, {-30182, -58172},
    {-30893, -57798}, {-31600, -57414}, {-32303, -57022}, {-33000, -56621},
    {-33692, -56212}, {-34380, -55794}, {-35062, -55368}, {-35738, -54934},
    {-36410, -54491}, {-37076, -54040}, {-37736, -53581}, {-38391, -53114},
    {-39040, -52639}, {-39683, -52156}, {-40320, -51665}, {-40951, -51166},
    {-41576, -50660}, {-42194, -50146}, {-42806, -49624}, {-43412, -49095},
    {-44011, -48559}, {-44604, -48015}, {-45190, -47464}, {-45769, -46906},
    {-46341, -46341}, {-46906, -45769}, {-47464, -45190}, {-48015, -44604},
    {-48559, -44011}, {-49095, -43412}, {-49624, -42806}, {-50146, -42194},
    {-50660, -41576}, {-51166, -40951}, {-51665, -40320}, {-52156, -39683},
    {-52639, -39040}, {-53114, -38391}, {-53581, -37736}, {-54040, -37076},
    {-54491, -36410}, {-54934, -35738}, {-55368, -35062}, {-55794, -34380},
    {-56212, -33692}, {-56621, -33000}, {-57022, -32303}, {-57414, -31600},
    {-57798, -30893}, {-58172, -30182}, {-58538, -29466}, {-58896, -28745},
    {-59244, -28020}, {-59583, -27291}, {-59914, -26558}, {-60235, -25821},
    {-60547, -25080}, {-60851, -24335}, {-61145, -23586}, {-61429, -22834},
    {-61705, -22078}, {-61971, -21320}, {-62228, -20557}, {-62476, -19792},
    {-62714, -19024}, {-62943, -18253}, {-63162, -17479}, {-63372, -16703},
    {-63572, -15924}, {-63763, -15143}, {-63944, -14359}, {-64115, -13573},
    {-64277, -12785}, {-64429, -11996}, {-64571, -11204}, {-64704, -10411},
    {-64827, -9616}, {-64940, -8820}, {-65043, -8022}, {-65137, -7224},
    {-65220, -6424}, {-65294, -5623}, {-65358, -4821}, {-65413, -4019},
    {-65457, -3216}, {-65492, -2412}, {-65516, -1608}, {-65531, -804},
};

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

// All ones when a < b (signed), else 0; no branch, no overflow.
inline uint32_t less_mask(int32_t a, int32_t b) {
  return uint32_t(uint64_t(int64_t(a) - int64_t(b)) >> 63) * 0xFFFFFFFFu;
}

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

#if ZELM_X86_VECTOR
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
#endif

void haetae_fft(haetae_complex v[haetae::N]) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    haetae_fft_avx2(v);
    return;
  }
#endif
  haetae_fft_portable(v);
}

// Keeps the SPECTRAL_M largest accumulators (with multiplicity) by passing each
// value down a row of candidates, exchanging whenever a candidate is smaller;
// exchanges are masked so the secret values decide no branch.  The smallest
// kept value (and every kept value equal to it) gets the small weight, the
// others SPECTRAL_TAU each.
namespace {

// The weighted sum over the SPECTRAL_M largest of count values (count >= m).
template <class P>
int32_t select_weighted(const int32_t *acc, int count) {
  constexpr int m = P::SPECTRAL_M;
  int32_t cand[m];
  for (int j = 0; j < m; ++j) cand[j] = acc[j];
  for (int k = m; k < count; ++k) {
    int32_t x = acc[k];
    for (int j = 0; j < m; ++j) {
      const uint32_t swap = less_mask(cand[j], x) & (uint32_t(cand[j]) ^ uint32_t(x));
      cand[j] = int32_t(uint32_t(cand[j]) ^ swap);
      x = int32_t(uint32_t(x) ^ swap);
    }
  }
  int32_t t = cand[0];
  for (int j = 1; j < m; ++j) {
    const uint32_t take = less_mask(cand[j], t) & (uint32_t(cand[j]) ^ uint32_t(t));
    t = int32_t(uint32_t(t) ^ take);
  }
  uint32_t w = 0;
  for (int j = 0; j < m; ++j) {
    // (v + 64.5*1024) >> 10: v/1024 rounded, plus one unit of the final scale.
    const int32_t scaled = int32_t(uint32_t(cand[j]) + 66048u) >> 10;
    const uint32_t above = less_mask(t, cand[j]);
    const uint32_t weight = (above & uint32_t(P::SPECTRAL_TAU)) |
                            (~above & uint32_t(P::SPECTRAL_SMALL_WEIGHT));
    w += weight * uint32_t(scaled);
  }
  return int32_t(w + 32u) >> 6;
}

}  // namespace

template <class P>
int32_t haetae_spectral_select(const int32_t acc[haetae::N]) {
  return select_weighted<P>(acc, haetae::N);
}

#if ZELM_X86_VECTOR
namespace {

// Every lane keeps the m largest of its 32 accumulators (k = lane mod 8) by
// the same masked exchanges down a row of candidates; the union of the
// eight rows holds the m largest of all 256 with multiplicity.  The rows
// start at the smallest value, which no accumulator can displace wrongly:
// an accumulator equal to it leaves an equal value in the row.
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
#endif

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

#if ZELM_X86_VECTOR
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
