// Fixed-point FFT and the key-generation spectral bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "common/cpu.h"
#include "common/fips202.h"
#include "haetae/fft.h"
#include "haetae_test_util.h"
#include "support/cpu_guard.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(HaetaeFft, Tables) {
  EXPECT_EQ(haetae_fft_twist[0].re, 65536);
  EXPECT_EQ(haetae_fft_twist[0].im, 0);
  EXPECT_EQ(haetae_fft_twist[1].re, 65531);
  EXPECT_EQ(haetae_fft_twist[1].im, -804);
  EXPECT_EQ(haetae_fft_twist[128].re, 0);
  EXPECT_EQ(haetae_fft_twist[128].im, -65536);
  EXPECT_EQ(haetae_fft_twist[255].re, -65531);
  EXPECT_EQ(haetae_fft_twist[255].im, -804);
  for (int i = 0; i < 256; ++i) {
    // Rounded to nearest: no entry is near a half, so double precision decides.
    EXPECT_EQ(haetae_fft_twist[i].re, std::lround(65536.0 * std::cos(kPi * i / 256))) << i;
    EXPECT_EQ(haetae_fft_twist[i].im, std::lround(-65536.0 * std::sin(kPi * i / 256))) << i;
    int r = 0;
    for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
    EXPECT_EQ(haetae_brv8[i], r);
  }
}

// Twist and permute p, then transform: output k approximates
// 65536 * p(exp(-i*pi*(2k+1)/256)).
void evaluate(const int32_t p[256], haetae_complex v[256]) {
  for (int i = 0; i < 256; ++i) {
    v[haetae_brv8[i]] = {p[i] * haetae_fft_twist[i].re, p[i] * haetae_fft_twist[i].im};
  }
  haetae_fft(v);
}

TEST(HaetaeFft, UnitPolynomialIsExact) {
  int32_t p[256] = {1};
  haetae_complex v[256];
  evaluate(p, v);
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(v[k].re, 65536) << k;
    EXPECT_EQ(v[k].im, 0) << k;
  }
}

TEST(HaetaeFft, MatchesDoublePrecisionEvaluation) {
  uint8_t bytes[4 * 256];
  shake256(bytes, sizeof bytes, reinterpret_cast<const uint8_t *>("fft"), 3);
  std::vector<std::vector<int32_t>> inputs;
  for (int t = 0; t < 4; ++t) {
    std::vector<int32_t> p(256);
    for (int i = 0; i < 256; ++i) p[i] = bytes[256 * t + i] % 5 - 2;
    inputs.push_back(p);
  }
  inputs.push_back(std::vector<int32_t>(256, 2));  // largest magnitudes
  std::vector<int32_t> x(256, 0);
  x[1] = 1;  // X: a pure rotation
  inputs.push_back(x);
  std::vector<int32_t> alt(256);
  for (int i = 0; i < 256; ++i) alt[i] = (i & 1) ? -2 : 2;
  inputs.push_back(alt);
  for (const auto &p : inputs) {
    haetae_complex v[256];
    evaluate(p.data(), v);
    double worst = 0;
    for (int k = 0; k < 256; ++k) {
      std::complex<double> sum = 0;
      for (int i = 0; i < 256; ++i) {
        sum += double(p[i]) * std::polar(1.0, -kPi * (2.0 * k + 1) * i / 256);
      }
      sum *= 65536.0;
      worst = std::max(worst, std::abs(sum - std::complex<double>(v[k].re, v[k].im)));
    }
    // Rounded twist entries and partial products; the error stays small
    // against values up to 2^25.
    EXPECT_LT(worst, 3000.0);
  }
}

// A secret of P::M + P::K polynomials, coefficients in [-2, 2] (or [-1, 1]),
// from SHAKE256 of a tag.
template <class P>
std::vector<haetae_poly> secret(const char *tag, int modulus) {
  std::vector<haetae_poly> s(P::M + P::K);
  std::vector<uint8_t> bytes(256 * s.size());
  shake256(bytes.data(), bytes.size(), reinterpret_cast<const uint8_t *>(tag), std::strlen(tag));
  for (size_t p = 0; p < s.size(); ++p) {
    for (int i = 0; i < 256; ++i) s[p].coeffs[i] = bytes[256 * p + i] % modulus - modulus / 2;
  }
  return s;
}

template <class P>
int32_t bound_of(const std::vector<haetae_poly> &s) {
  return haetae_spectral_bound<P>(s.data(), s.data() + P::M);
}

TEST(HaetaeSpectral, ZeroAndUnitSecrets) {
  std::vector<haetae_poly> z2(5), z3(8), z5(10);
  for (auto *v : {&z2, &z3, &z5}) {
    for (auto &p : *v) std::fill(p.coeffs, p.coeffs + 256, 0);
  }
  // All accumulators equal: every kept value gets the small weight.
  EXPECT_EQ(bound_of<haetae_params_mode2>(z2), 120);
  EXPECT_EQ(bound_of<haetae_params_mode3>(z3), 64);
  EXPECT_EQ(bound_of<haetae_params_mode5>(z5), 0);
  // The unit polynomial: every accumulator is 65536, wherever it sits.
  z2[0].coeffs[0] = 1;
  z3[7].coeffs[0] = 1;
  z5[6].coeffs[0] = 1;
  EXPECT_EQ(bound_of<haetae_params_mode2>(z2), 240);
  EXPECT_EQ(bound_of<haetae_params_mode3>(z3), 128);
  EXPECT_EQ(bound_of<haetae_params_mode5>(z5), 0);
}

TEST(HaetaeSpectral, KnownSecrets) {
  // Values from an independent arbitrary-precision model of the transform.
  EXPECT_EQ(bound_of<haetae_params_mode2>(secret<haetae_params_mode2>("spectral-a", 5)), 1385813);
  EXPECT_EQ(bound_of<haetae_params_mode2>(secret<haetae_params_mode2>("spectral-b", 5)), 1552497);
  EXPECT_EQ(bound_of<haetae_params_mode3>(secret<haetae_params_mode3>("spectral-a", 5)), 2124414);
  EXPECT_EQ(bound_of<haetae_params_mode3>(secret<haetae_params_mode3>("spectral-b", 5)), 2168190);
  EXPECT_EQ(bound_of<haetae_params_mode5>(secret<haetae_params_mode5>("spectral-a", 5)), 2516096);
  EXPECT_EQ(bound_of<haetae_params_mode5>(secret<haetae_params_mode5>("spectral-b", 5)), 2394906);
  // Ternary secrets near the bounds: accepted in modes 2 and 3, rejected in 5.
  EXPECT_EQ(bound_of<haetae_params_mode2>(secret<haetae_params_mode2>("ternary", 3)), 596735);
  EXPECT_EQ(bound_of<haetae_params_mode3>(secret<haetae_params_mode3>("ternary", 3)), 753799);
  EXPECT_EQ(bound_of<haetae_params_mode5>(secret<haetae_params_mode5>("ternary", 3)), 843492);
}

// The selection against a plain sort: ties, duplicates of the smallest kept
// value, the largest values at either end, negative values and the whole
// 32-bit range.
template <class P>
int32_t select_by_sort(std::vector<int32_t> acc) {
  std::sort(acc.begin(), acc.end(), std::greater<int32_t>());
  const int32_t t = acc[P::SPECTRAL_M - 1];
  uint32_t w = 0;
  for (int j = 0; j < P::SPECTRAL_M; ++j) {
    const uint32_t weight = acc[j] > t ? P::SPECTRAL_TAU : P::SPECTRAL_SMALL_WEIGHT;
    w += weight * uint32_t(int32_t(uint32_t(acc[j]) + 66048u) >> 10);
  }
  return int32_t(w + 32) >> 6;
}

template <class P>
void check_selection() {
  std::vector<std::vector<int32_t>> cases;
  std::vector<int32_t> a(256);
  for (int i = 0; i < 256; ++i) a[i] = 1000 * i;  // ascending: largest last
  cases.push_back(a);
  std::reverse(a.begin(), a.end());  // descending: largest first
  cases.push_back(a);
  std::vector<int32_t> ties(256, 5000);
  ties[17] = 9000000;
  ties[200] = 9000000;  // a pair, the rest tied at the smallest kept value
  cases.push_back(ties);
  std::vector<int32_t> neg(256, -70000);
  neg[3] = -1;
  neg[255] = 123456789;
  cases.push_back(neg);
  std::vector<int32_t> pairs(256);
  uint8_t bytes[1024];
  shake256(bytes, sizeof bytes, reinterpret_cast<const uint8_t *>("pairs"), 5);
  for (int i = 0; i < 128; ++i) {
    // Conjugate roots: equal or nearly equal values in pairs.
    const int32_t v = int32_t(bytes[4 * i] | bytes[4 * i + 1] << 8 | (bytes[4 * i + 2] & 0x3F) << 16) << 4;
    pairs[i] = v;
    pairs[255 - i] = v + (bytes[4 * i + 3] % 3) - 1;
  }
  cases.push_back(pairs);
  std::vector<int32_t> wide(256);  // full 32-bit range: differences overflow
  for (int i = 0; i < 256; ++i)
    wide[i] = int32_t(uint32_t(bytes[(4 * i) % 1024]) << 24 | uint32_t(bytes[(4 * i + 1) % 1024]) << 16 |
                      uint32_t(bytes[(4 * i + 2) % 1024]) << 8 | bytes[(4 * i + 3) % 1024]);
  wide[5] = INT32_MIN;
  wide[77] = INT32_MAX;
  wide[78] = INT32_MAX;
  cases.push_back(wide);
  for (const auto &c : cases) EXPECT_EQ(haetae_spectral_select<P>(c.data()), select_by_sort<P>(c));
}

TEST(HaetaeSpectral, SelectionMatchesSort) {
  check_selection<haetae_params_mode2>();
  check_selection<haetae_params_mode3>();
  check_selection<haetae_params_mode5>();
}

// The portable transform (stages merged in pairs, exact twiddles by
// additions) against the stage-by-stage definition: twisted key-like
// inputs, twisted wide values, and arbitrary 32-bit values in every
// position, where products and sums wrap and the exact twiddles meet their
// extremes.
TEST(HaetaeFft, PortableMatchesStageByStage) {
  haetae_test_words next{0xA4093822299F31D0ULL};
  for (int round = 0; round < 20; ++round) {
    haetae_complex want[256], got[256];
    if (round < 12) {
      int32_t c[256];
      for (int i = 0; i < 256; ++i)
        c[i] = round < 6 ? int32_t(next() % 5) - 2 : int32_t(next() >> (round < 9 ? 12 : 0));
      if (round == 11) c[0] = c[255] = INT32_MIN;
      for (int i = 0; i < 256; ++i)
        want[haetae_brv8[i]] = {int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].re)),
                                int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].im))};
    } else {
      for (int i = 0; i < 256; ++i) want[i] = {int32_t(next()), int32_t(next())};
      if (round == 19)
        for (int i = 0; i < 256; i += 3) want[i] = {INT32_MIN, (i & 1) ? INT32_MAX : INT32_MIN};
    }
    std::memcpy(got, want, sizeof got);
    haetae_fft_by_stages(want);
    haetae_fft_portable(got);
    ASSERT_EQ(std::memcmp(want, got, sizeof got), 0) << round;
  }
}

// Polynomials over the whole range key generation gives the accumulation
// (coefficients in [-2, 2]): random ones (enough rounded products to meet
// exact halves, where floor(x + 1/2) and rounding to nearest even differ),
// ternary ones, constant and alternating extremes, and, for several roots,
// the signs of 2 cos or 2 sin of the root's angle, which make the value at
// that root as large as [-2, 2] allows (its square wraps the 32-bit sum).
std::vector<std::vector<int32_t>> key_range_polys() {
  std::vector<std::vector<int32_t>> polys;
  haetae_test_words next{0x3C6EF372FE94F82BULL};
  for (int t = 0; t < 400; ++t) {
    std::vector<int32_t> p(256);
    for (int i = 0; i < 256; ++i) p[i] = t < 300 ? int32_t(next() % 5) - 2 : int32_t(next() % 3) - 1;
    polys.push_back(p);
  }
  for (int v : {2, -2, 1, -1}) polys.push_back(std::vector<int32_t>(256, v));
  std::vector<int32_t> alt(256);
  for (int i = 0; i < 256; ++i) alt[i] = (i & 1) ? -2 : 2;
  polys.push_back(alt);
  for (int k : {0, 1, 63, 64, 127, 128, 200, 255}) {
    std::vector<int32_t> re(256), im(256);
    for (int i = 0; i < 256; ++i) {
      const double angle = kPi * (2.0 * k + 1) * i / 256;
      re[i] = std::cos(angle) >= 0 ? 2 : -2;
      im[i] = std::sin(angle) >= 0 ? 2 : -2;
    }
    polys.push_back(re);
    polys.push_back(im);
  }
  return polys;
}

// The portable accumulation (double precision, exact for key coefficients)
// against the integer stage-by-stage definition, from accumulators holding
// arbitrary 32-bit values, on every polynomial of the key range; the
// extremes do reach squared magnitudes that wrap a 32-bit sum.
TEST(HaetaeSpectral, PortableAccumulationMatchesStageByStage) {
  haetae_test_words next{0xBB67AE8584CAA73BULL};
  int32_t want[256], got[256];
  for (int i = 0; i < 256; ++i) want[i] = got[i] = int32_t(next());
  bool wrapped = false;
  int n = 0;
  for (const auto &p : key_range_polys()) {
    int32_t alone[256] = {0};
    haetae_spectral_add_by_stages(alone, p.data());
    for (int k = 0; k < 256; ++k) wrapped |= alone[k] < 0;
    haetae_spectral_add_by_stages(want, p.data());
    haetae_spectral_add_portable(got, p.data());
    ASSERT_EQ(std::memcmp(want, got, sizeof got), 0) << n;
    ++n;
  }
  EXPECT_TRUE(wrapped);
}

// The AVX2 transform against the portable one, on key-like inputs and on
// arbitrary 32-bit values (where the additions wrap).
TEST(HaetaeFft, Avx2MatchesPortable) {
#if ZELM_X86_VECTOR
  ZELM_SKIP_WITHOUT_AVX2();
  haetae_test_words next{0x243F6A8885A308D3ULL};
  for (int round = 0; round < 40; ++round) {
    haetae_complex want[256], got[256];
    for (int i = 0; i < 256; ++i) {
      if (round < 20) {
        const int32_t c = int32_t(next() % 5) - 2;
        want[haetae_brv8[i]] = {c * haetae_fft_twist[i].re, c * haetae_fft_twist[i].im};
      } else {
        want[i] = {int32_t(next()), int32_t(next())};
      }
    }
    std::memcpy(got, want, sizeof got);
    haetae_fft_portable(want);
    haetae_fft_avx2(got);
    ASSERT_EQ(std::memcmp(want, got, sizeof got), 0) << round;
  }
#else
  GTEST_SKIP() << "AVX2 code not built";
#endif
}

// The AVX2 accumulation of squared magnitudes against the definition: key
// coefficients (-2..2), and arbitrary values, where products and sums wrap.
TEST(HaetaeSpectral, Avx2AccumulationMatchesStageByStage) {
#if ZELM_X86_VECTOR
  ZELM_SKIP_WITHOUT_AVX2();
  haetae_test_words next{0x13198A2E03707344ULL};
  int32_t want[256], got[256];
  for (int i = 0; i < 256; ++i) want[i] = got[i] = int32_t(next());
  for (int round = 0; round < 12; ++round) {
    int32_t c[256];
    for (int i = 0; i < 256; ++i)
      c[i] = round < 8 ? int32_t(next() % 5) - 2 : int32_t(next() >> (round < 10 ? 12 : 0));
    haetae_spectral_add_by_stages(want, c);
    haetae_spectral_add_avx2(got, c);
    ASSERT_EQ(std::memcmp(want, got, sizeof got), 0) << round;
  }
#else
  GTEST_SKIP() << "AVX2 code not built";
#endif
}

// The AVX2 selection against the portable one: spread values, many ties
// (values from a handful), the largest values all in one lane, and the
// 32-bit extremes.
template <class P>
void check_select_twins(uint64_t seed) {
  haetae_test_words next{seed};
  for (int round = 0; round < 40; ++round) {
    int32_t acc[256];
    for (int k = 0; k < 256; ++k) {
      switch (round % 4) {
        case 0: acc[k] = int32_t(next() % 4000000); break;
        case 1: acc[k] = int32_t(next() % 4) * 1000; break;
        case 2: acc[k] = (k % 8 == 3) ? 5000000 + int32_t(next() % 7) : int32_t(next() % 1000); break;
        default: acc[k] = int32_t(next()); break;
      }
    }
    if (round == 3) acc[17] = INT32_MIN;
    if (round == 7) acc[200] = INT32_MAX;
    ASSERT_EQ(haetae_spectral_select<P>(acc), haetae_spectral_select_avx2<P>(acc)) << round;
  }
}

TEST(HaetaeSpectral, Avx2SelectionMatchesPortable) {
#if ZELM_X86_VECTOR
  ZELM_SKIP_WITHOUT_AVX2();
  check_select_twins<haetae_params_mode2>(1);
  check_select_twins<haetae_params_mode3>(2);
  check_select_twins<haetae_params_mode5>(3);
#else
  GTEST_SKIP() << "AVX2 code not built";
#endif
}

}  // namespace
