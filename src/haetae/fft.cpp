// Fixed-point FFT and the key-generation spectral bound.
#include "haetae/fft.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>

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

// The spectral accumulation works in double precision (see below) where
// doubles are evaluated at their own precision (not in x87 registers) and no
// fast-math reassociation is allowed; elsewhere it keeps to integers.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0 && !defined(__FAST_MATH__)
#define ZELM_HAETAE_SPECTRAL_DOUBLE 1
#else
#define ZELM_HAETAE_SPECTRAL_DOUBLE 0
#endif

namespace {

// Rounded (x + 2^15) >> 16 of a 64-bit product.
inline int64_t round16(int64_t x) { return (x + 32768) >> 16; }

// 32-bit wrap-around arithmetic without signed overflow.
inline int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

}  // namespace

namespace {

// One butterfly of stage s with twiddle w, as every stage computes it.
inline void fft_butterfly(haetae_complex &x, haetae_complex &y, haetae_complex w) {
  const int32_t tre = int32_t(round16(int64_t(w.re) * y.re) - round16(int64_t(w.im) * y.im));
  const int32_t tim = int32_t(round16(int64_t(w.re) * y.im) + round16(int64_t(w.im) * y.re));
  const haetae_complex a = x;
  x.re = add32(a.re, tre);
  x.im = add32(a.im, tim);
  y.re = sub32(a.re, tre);
  y.im = sub32(a.im, tim);
}

// The same butterflies for the twiddles 1 and -i, whose rounded products are
// exact: t = y and t = (y.im, -y.re).
inline void fft_butterfly_one(haetae_complex &x, haetae_complex &y) {
  const haetae_complex a = x, t = y;
  x = {add32(a.re, t.re), add32(a.im, t.im)};
  y = {sub32(a.re, t.re), sub32(a.im, t.im)};
}

inline void fft_butterfly_minus_i(haetae_complex &x, haetae_complex &y) {
  const haetae_complex a = x, t = {y.im, sub32(0, y.re)};
  x = {add32(a.re, t.re), add32(a.im, t.im)};
  y = {sub32(a.re, t.re), sub32(a.im, t.im)};
}

// Stages s and s + 1 of the group of four values j, j + half, j + 2*half and
// j + 3*half of the block at b (half = 2^(s-1)), with the twiddles w1 (stage
// s) and w2, w3 (stage s + 1); the outputs go to out(position, value).
template <class Out>
ZELM_ALWAYS_INLINE inline void fft_group(const haetae_complex v[haetae::N], int b, int j, int half,
                                         haetae_complex w1, haetae_complex w2, haetae_complex w3,
                                         Out &out) {
  haetae_complex a0 = v[b + j], a1 = v[b + j + half];
  haetae_complex a2 = v[b + j + 2 * half], a3 = v[b + j + 3 * half];
  fft_butterfly(a0, a1, w1);
  fft_butterfly(a2, a3, w1);
  fft_butterfly(a0, a2, w2);
  fft_butterfly(a1, a3, w3);
  out(b + j, a0);
  out(b + j + half, a1);
  out(b + j + 2 * half, a2);
  out(b + j + 3 * half, a3);
}

// Stages s and s + 1 in one pass: each group of four values (half apart in a
// block of 4*half, half = 2^(s-1), s >= 2) is loaded once, goes through both
// stages' butterflies and is handed to out(position, value) once (out stores
// it, or consumes it after the last stage).  Every value sees the same
// operations in the same order as with one stage per pass.  The exact
// twiddles take additions only: 1, 1 and -i in the first group of each
// block, and -i in stage s for the group at half / 2 (twist entry 128).
template <class Out>
ZELM_ALWAYS_INLINE inline void fft_two_stages(haetae_complex v[haetae::N], int s, Out out) {
  const int half = 1 << (s - 1);
  const int shift = 9 - s;
  for (int b = 0; b < haetae::N; b += 4 * half) {
    {
      // j = 0: the twiddles 1, 1 and -i
      haetae_complex a0 = v[b], a1 = v[b + half], a2 = v[b + 2 * half], a3 = v[b + 3 * half];
      fft_butterfly_one(a0, a1);
      fft_butterfly_one(a2, a3);
      fft_butterfly_one(a0, a2);
      fft_butterfly_minus_i(a1, a3);
      out(b, a0);
      out(b + half, a1);
      out(b + 2 * half, a2);
      out(b + 3 * half, a3);
    }
    for (int j = 1; j < half / 2; ++j)
      fft_group(v, b, j, half, haetae_fft_twist[j << shift], haetae_fft_twist[j << (shift - 1)],
                haetae_fft_twist[(j + half) << (shift - 1)], out);
    {
      // j = half / 2: the twiddle -i in stage s
      const int j = half / 2;
      haetae_complex a0 = v[b + j], a1 = v[b + j + half];
      haetae_complex a2 = v[b + j + 2 * half], a3 = v[b + j + 3 * half];
      fft_butterfly_minus_i(a0, a1);
      fft_butterfly_minus_i(a2, a3);
      fft_butterfly(a0, a2, haetae_fft_twist[j << (shift - 1)]);
      fft_butterfly(a1, a3, haetae_fft_twist[(j + half) << (shift - 1)]);
      out(b + j, a0);
      out(b + j + half, a1);
      out(b + j + 2 * half, a2);
      out(b + j + 3 * half, a3);
    }
    for (int j = half / 2 + 1; j < half; ++j)
      fft_group(v, b, j, half, haetae_fft_twist[j << shift], haetae_fft_twist[j << (shift - 1)],
                haetae_fft_twist[(j + half) << (shift - 1)], out);
  }
}

// Stages 1 and 2, whose twiddles 1 and -i have exact rounded products (y
// itself and (y.im, -y.re)), so both take additions only; c(k) gives input
// value k.
template <class In>
ZELM_ALWAYS_INLINE inline void fft_first_stages(haetae_complex v[haetae::N], In c) {
  for (int b = 0; b < haetae::N; b += 4) {
    const haetae_complex c0 = c(b), c1 = c(b + 1), c2 = c(b + 2), c3 = c(b + 3);
    const haetae_complex d0 = {add32(c0.re, c1.re), add32(c0.im, c1.im)};
    const haetae_complex d1 = {sub32(c0.re, c1.re), sub32(c0.im, c1.im)};
    const haetae_complex d2 = {add32(c2.re, c3.re), add32(c2.im, c3.im)};
    const haetae_complex d3 = {sub32(c2.re, c3.re), sub32(c2.im, c3.im)};
    v[b] = {add32(d0.re, d2.re), add32(d0.im, d2.im)};
    v[b + 2] = {sub32(d0.re, d2.re), sub32(d0.im, d2.im)};
    // d1 -/+ i d3
    v[b + 1] = {add32(d1.re, d3.im), sub32(d1.im, d3.re)};
    v[b + 3] = {sub32(d1.re, d3.im), add32(d1.im, d3.re)};
  }
}

}  // namespace

void haetae_fft_portable(haetae_complex v[haetae::N]) {
  fft_first_stages(v, [v](int k) { return v[k]; });
  const auto store = [v](int k, haetae_complex x) { v[k] = x; };
  fft_two_stages(v, 3, store);
  fft_two_stages(v, 5, store);
  fft_two_stages(v, 7, store);
}

void haetae_fft(haetae_complex v[haetae::N]) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    haetae_fft_avx2(v);
    return;
  }
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) {
    haetae_fft_neon(v);
    return;
  }
#endif
  haetae_fft_portable(v);
}

// The accumulators are dealt to eight lanes (k mod 8); each lane keeps its m
// largest values by masked exchanges down a row of candidates, all lanes
// side by side (compilers compare four at a time), and the weighted
// selection then runs over the 8 m candidates.  The
// m largest of all 256 values are among them with multiplicity: a value
// among the m largest overall is among the m largest of its lane.  The rows
// start at the smallest value, which no accumulator can displace wrongly (an
// accumulator equal to it leaves an equal value in the row).
template <class P>
int32_t haetae_spectral_select(const int32_t acc[haetae::N]) {
  constexpr int m = P::SPECTRAL_M, lanes = 8;
  int32_t rows[m][lanes];
  zelm_wipe_scope wipe(rows);
  for (int j = 0; j < m; ++j)
    for (int l = 0; l < lanes; ++l) rows[j][l] = INT32_MIN;
  for (int k = 0; k < haetae::N; k += lanes) {
    int32_t x[lanes];
    for (int l = 0; l < lanes; ++l) x[l] = acc[k + l];
    for (int j = 0; j < m; ++j)
      for (int l = 0; l < lanes; ++l) {
        const uint32_t swap = less_mask32(rows[j][l], x[l]) & (uint32_t(rows[j][l]) ^ uint32_t(x[l]));
        rows[j][l] = int32_t(uint32_t(rows[j][l]) ^ swap);
        x[l] = int32_t(uint32_t(x[l]) ^ swap);
      }
  }
  return select_weighted<P>(&rows[0][0], m * lanes);
}

#if ZELM_HAETAE_SPECTRAL_DOUBLE

// The accumulation in double precision.  Key generation only ever passes
// coefficients with |c| <= 2, and for those every value the integer
// definition forms is an integer (or, scaled by 2^-16, a multiple of 2^-17)
// far below 2^53, so doubles hold all of them exactly and the rounded
// products can be formed without 64-bit integer arithmetic, which baseline
// x86-64 (SSE2, without a signed 32 x 32 -> 64-bit multiply or a 64-bit
// arithmetic shift) cannot vectorise; two doubles at a time it can, as can
// every other target.
//
// Bounds, for |c| <= 2.  Every twist entry has components of at most 2^16
// and modulus below 65537 (each component rounded by at most 1/2), so the
// twisted inputs have components of at most 2^17 and moduli below 131074.
// Stages 1 and 2 only add: moduli below 4 * 131074 = 524296.  A later stage
// adds and subtracts t = w y / 2^16 + err, with |w| < 65537 and |err| <=
// sqrt(2) (two roundings of at most 1/2 in each component), so a modulus
// bound R becomes 2 R (1 + 2^-16) + 1.5; after the six general stages
// R < 64 * 524296 * (1 + 2^-13) + 96 < 2^25 + 2^13, a bound for every
// component as well.  Hence:
//  - every twiddle product w_c * y_c is an integer of magnitude below
//    2^16 * 2^26 = 2^42; with the twiddles stored as w_c / 2^16 (exact, a
//    power of two), the product p = w_c * y_c / 2^16 is exact, and so is
//    u = p + 2^-17 (a multiple of 2^-17 below 2^26: at most 43 bits);
//  - round16(w_c * y_c) = floor(p + 1/2) is the integer nearest to u: p is
//    a multiple of 2^-16, so u lies strictly inside (floor(p + 1/2) - 1/2,
//    floor(p + 1/2) + 1/2) and is never a tie;
//  - adding kRound = 1.5 * 2^52 to |u| < 2^51 lands in [2^52, 2^53), where
//    the doubles are the integers: the sum is kRound + nearest(u), exactly;
//    kRound - u is kRound - nearest(u) likewise (no ties, so rounding is
//    symmetric), and the differences of two such sums, the rounded products'
//    difference or sum, are exact small integers;
//  - x +- t are integers below 2^26: exact;
//  - each final square is an integer below 2^51, exact; scaled by 2^-16 and
//    raised by 2^-17 it is below 2^35 in steps of 2^-17 (52 bits): exact,
//    and kRound + that is kRound + round16(square).  The low 32 bits of the
//    encoding of kRound + n (|n| < 2^51) are those of n in two's complement
//    (the significand field holds 2^51 + n), which gives the 32-bit value the
//    integer code adds to the accumulator, wrap-around included.
// Every product and every sum other than the kRound steps is exact, so
// neither fused multiply-adds nor the compiler's choice of instructions can
// change a result; the kRound steps need round-to-nearest doubles evaluated
// at their own precision (checked below) and the default rounding mode.
namespace {

static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53,
              "the exact double-precision accumulation needs IEEE 754 doubles");

constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52
constexpr double kHalfStep = 1.0 / 131072;     // 2^-17
constexpr double kScale = 1.0 / 65536;         // 2^-16

// The twist in natural order, and the twiddles of stage s >= 4 at [half,
// 2 * half) (half = 2^(s-1), entry half + j = twist entry j * 256 / half),
// the twiddles divided by 2^16.
struct spectral_tables {
  double twist_re[haetae::N], twist_im[haetae::N];
  double stage_re[haetae::N], stage_im[haetae::N];
};

constexpr spectral_tables make_spectral_tables() {
  spectral_tables t{};
  for (int k = 0; k < haetae::N; ++k) {
    t.twist_re[k] = haetae_fft_twist[k].re;
    t.twist_im[k] = haetae_fft_twist[k].im;
  }
  for (int half = 8; half < haetae::N; half *= 2)
    for (int j = 0; j < half; ++j) {
      t.stage_re[half + j] = haetae_fft_twist[j * (haetae::N / half)].re * kScale;
      t.stage_im[half + j] = haetae_fft_twist[j * (haetae::N / half)].im * kScale;
    }
  return t;
}

constexpr spectral_tables kSpectral = make_spectral_tables();

// x, y = x + t, x - t.
ZELM_ALWAYS_INLINE inline void spectral_add_sub(double &xr, double &xi, double &yr, double &yi,
                                                double tr, double ti) {
  const double ar = xr, ai = xi;
  xr = ar + tr;
  xi = ai + ti;
  yr = ar - tr;
  yi = ai - ti;
}

// The butterfly with t = w * y, each partial product rounded as round16
// does (w divided by 2^16; see above).
ZELM_ALWAYS_INLINE inline void spectral_butterfly(double &xr, double &xi, double &yr, double &yi,
                                                  double wr, double wi) {
  const double rr = wr * yr + kHalfStep, ii = wi * yi + kHalfStep;
  const double ri = wr * yi + kHalfStep, ir = wi * yr + kHalfStep;
  spectral_add_sub(xr, xi, yr, yi, (rr + kRound) - (ii + kRound), (ri + kRound) - (kRound - ir));
}

// The butterflies with the twiddles 1 and -i, whose rounded products are y
// and (y.im, -y.re) exactly.
ZELM_ALWAYS_INLINE inline void spectral_butterfly_one(double &xr, double &xi, double &yr,
                                                      double &yi) {
  spectral_add_sub(xr, xi, yr, yi, yr, yi);
}

ZELM_ALWAYS_INLINE inline void spectral_butterfly_minus_i(double &xr, double &xi, double &yr,
                                                          double &yi) {
  spectral_add_sub(xr, xi, yr, yi, yi, -yr);
}

// round16(x * x) modulo 2^32: the low 32 bits of kRound + round16(x * x)
// (see above).
ZELM_ALWAYS_INLINE inline uint32_t rounded_square(double x) {
  const double r = x * x * kScale + kHalfStep + kRound;
  uint64_t bits;
  std::memcpy(&bits, &r, sizeof bits);
  return uint32_t(bits);
}

// Stage s of the transform (half = 2^(s-1) >= 8): the butterflies of every
// block of 2 * half on re, im.
template <int half>
ZELM_ALWAYS_INLINE inline void spectral_stage(double re[haetae::N], double im[haetae::N]) {
  const double *wr = kSpectral.stage_re + half, *wi = kSpectral.stage_im + half;
  for (int b = 0; b < haetae::N; b += 2 * half)
    for (int j = 0; j < half; ++j)
      spectral_butterfly(re[b + j], im[b + j], re[b + j + half], im[b + j + half], wr[j], wi[j]);
}

}  // namespace

void haetae_spectral_add_portable(int32_t acc[haetae::N], const int32_t c[haetae::N]) {
  double re[haetae::N], im[haetae::N];
  zelm_wipe_scope wipe(re, im);
  // Twist, bit-reversed order and stages 1 to 3, on blocks of eight: the
  // block at 8 * brv5(i) = brv8(i) (i < 32) holds at offset r the twisted
  // coefficient i + brv8(r).  The blocks are formed side by side, offset r
  // of block i in row r, column i (consecutive i read consecutive inputs),
  // and then moved to their places.
  const double w64r = haetae_fft_twist[64].re * kScale, w64i = haetae_fft_twist[64].im * kScale;
  const double w192r = haetae_fft_twist[192].re * kScale, w192i = haetae_fft_twist[192].im * kScale;
  double br[8][32], bi[8][32];
  zelm_wipe_scope wipe_blocks(br, bi);
  for (int i = 0; i < 32; ++i) {
    // Written out without inner loops, so that compilers at -O2 vectorise
    // over i.
    const double c0 = c[i], c1 = c[i + 128], c2 = c[i + 64], c3 = c[i + 192];
    const double c4 = c[i + 32], c5 = c[i + 160], c6 = c[i + 96], c7 = c[i + 224];
    double v0r = c0 * kSpectral.twist_re[i], v0i = c0 * kSpectral.twist_im[i];
    double v1r = c1 * kSpectral.twist_re[i + 128], v1i = c1 * kSpectral.twist_im[i + 128];
    double v2r = c2 * kSpectral.twist_re[i + 64], v2i = c2 * kSpectral.twist_im[i + 64];
    double v3r = c3 * kSpectral.twist_re[i + 192], v3i = c3 * kSpectral.twist_im[i + 192];
    double v4r = c4 * kSpectral.twist_re[i + 32], v4i = c4 * kSpectral.twist_im[i + 32];
    double v5r = c5 * kSpectral.twist_re[i + 160], v5i = c5 * kSpectral.twist_im[i + 160];
    double v6r = c6 * kSpectral.twist_re[i + 96], v6i = c6 * kSpectral.twist_im[i + 96];
    double v7r = c7 * kSpectral.twist_re[i + 224], v7i = c7 * kSpectral.twist_im[i + 224];
    spectral_butterfly_one(v0r, v0i, v1r, v1i);  // stage 1
    spectral_butterfly_one(v2r, v2i, v3r, v3i);
    spectral_butterfly_one(v4r, v4i, v5r, v5i);
    spectral_butterfly_one(v6r, v6i, v7r, v7i);
    spectral_butterfly_one(v0r, v0i, v2r, v2i);  // stage 2
    spectral_butterfly_minus_i(v1r, v1i, v3r, v3i);
    spectral_butterfly_one(v4r, v4i, v6r, v6i);
    spectral_butterfly_minus_i(v5r, v5i, v7r, v7i);
    spectral_butterfly_one(v0r, v0i, v4r, v4i);  // stage 3
    spectral_butterfly(v1r, v1i, v5r, v5i, w64r, w64i);
    spectral_butterfly_minus_i(v2r, v2i, v6r, v6i);
    spectral_butterfly(v3r, v3i, v7r, v7i, w192r, w192i);
    br[0][i] = v0r, bi[0][i] = v0i, br[1][i] = v1r, bi[1][i] = v1i;
    br[2][i] = v2r, bi[2][i] = v2i, br[3][i] = v3r, bi[3][i] = v3i;
    br[4][i] = v4r, bi[4][i] = v4i, br[5][i] = v5r, bi[5][i] = v5i;
    br[6][i] = v6r, bi[6][i] = v6i, br[7][i] = v7r, bi[7][i] = v7i;
  }
  for (int i = 0; i < 32; ++i) {
    const int base = haetae_brv8[i];
    for (int r = 0; r < 8; ++r) {
      re[base + r] = br[r][i];
      im[base + r] = bi[r][i];
    }
  }
  spectral_stage<8>(re, im);
  spectral_stage<16>(re, im);
  spectral_stage<32>(re, im);
  spectral_stage<64>(re, im);
  // Stage 8, whose outputs go straight into the squared magnitudes.
  const double *wr = kSpectral.stage_re + 128, *wi = kSpectral.stage_im + 128;
  for (int j = 0; j < 128; ++j) {
    double xr = re[j], xi = im[j], yr = re[j + 128], yi = im[j + 128];
    spectral_butterfly(xr, xi, yr, yi, wr[j], wi[j]);
    acc[j] = int32_t(uint32_t(acc[j]) + rounded_square(xr) + rounded_square(xi));
    acc[j + 128] = int32_t(uint32_t(acc[j + 128]) + rounded_square(yr) + rounded_square(yi));
  }
}

#else

// The twist and the bit-reversed order are read straight into the first
// two stages, and the last pass adds the squared magnitudes to acc in place
// of storing its outputs: the same operations as haetae_fft_portable on the
// twisted input, without the passes that only store and reload.
void haetae_spectral_add_portable(int32_t acc[haetae::N], const int32_t c[haetae::N]) {
  haetae_complex v[haetae::N];
  zelm_wipe_scope wipe(v);
  fft_first_stages(v, [c](int k) {
    const int i = haetae_brv8[k];
    return haetae_complex{int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].re)),
                          int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].im))};
  });
  const auto store = [&v](int k, haetae_complex x) { v[k] = x; };
  fft_two_stages(v, 3, store);
  fft_two_stages(v, 5, store);
  fft_two_stages(v, 7, [acc](int k, haetae_complex x) {
    const int64_t sq = round16(int64_t(x.re) * x.re) + round16(int64_t(x.im) * x.im);
    acc[k] = add32(acc[k], int32_t(uint32_t(uint64_t(sq))));
  });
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
#if ZELM_ARM64
    if (zelm_use_neon()) {
      haetae_spectral_add_neon(acc, c);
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
