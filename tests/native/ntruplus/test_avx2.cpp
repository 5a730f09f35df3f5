// The AVX2 forms of the NTRU+ polynomial operations give exactly the
// portable results (the same representatives) on random inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/cpu.h"
#include "ntruplus/poly_avx2.h"
#include "ntruplus/encode.h"
#include "ntruplus/params.h"
#include "ring_model.h"
#include "support/cpu_guard.h"

namespace {

template <class P>
class NtrupAvx2 : public ::testing::Test {};
using Variants = ::testing::Types<ntrup_params_768, ntrup_params_864, ntrup_params_1152>;
TYPED_TEST_SUITE(NtrupAvx2, Variants, ntrup_model::VariantNames);

#if ZELM_X86_VECTOR
template <class P>
ntrup_poly<P> random_poly(std::mt19937 &rng, int bound) {
  std::uniform_int_distribution<int> d(-bound, bound);
  ntrup_poly<P> p;
  for (int i = 0; i < P::n; i++) p.coeffs[i] = static_cast<int16_t>(d(rng));
  return p;
}

TYPED_TEST(NtrupAvx2, ForwardTransformMatchesPortable) {
  using P = TypeParam;
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(8);
  for (int trial = 0; trial < 200; trial++) {
    // Small inputs as the transform expects; the largest allowed magnitude too.
    ntrup_poly<P> a = random_poly<P>(rng, trial % 2 ? 4 : 1728);
    ntrup_poly<P> b = a;
    ntrup_ntt_portable<P>(a);
    ntrup_ntt_avx2<P>(b);
    ASSERT_EQ(std::memcmp(a.coeffs, b.coeffs, sizeof a.coeffs), 0) << "trial " << trial;
  }
}

TYPED_TEST(NtrupAvx2, InverseTransformMatchesPortable) {
  using P = TypeParam;
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(9);
  for (int trial = 0; trial < 200; trial++) {
    // Any inputs in (-q, q).
    ntrup_poly<P> a = random_poly<P>(rng, ntrup_q - 1);
    ntrup_poly<P> b = a;
    ntrup_invntt_portable<P>(a);
    ntrup_invntt_avx2<P>(b);
    ASSERT_EQ(std::memcmp(a.coeffs, b.coeffs, sizeof a.coeffs), 0) << "trial " << trial;
  }
}

TYPED_TEST(NtrupAvx2, BlockInversionMatchesPortable) {
  using P = TypeParam;
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(10);
  for (int trial = 0; trial < 200; trial++) {
    ntrup_poly<P> a = random_poly<P>(rng, ntrup_q - 1);
    // Now and then a block that is not invertible.
    if (trial % 4 == 0) {
      const int blk = static_cast<int>(rng() % (P::n / P::k));
      for (int i = 0; i < P::k; i++) a.coeffs[P::k * blk + i] = 0;
    }
    ntrup_poly<P> x, y;
    const int rx = ntrup_poly_baseinv_portable<P>(x, a);
    const int ry = ntrup_poly_baseinv_avx2<P>(y, a);
    ASSERT_EQ(rx, ry) << "trial " << trial;
    ASSERT_EQ(rx, trial % 4 == 0 ? 1 : rx);
    ASSERT_EQ(std::memcmp(x.coeffs, y.coeffs, sizeof x.coeffs), 0) << "trial " << trial;
  }
}

TYPED_TEST(NtrupAvx2, BaseMultiplicationMatchesPortable) {
  using P = TypeParam;
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; trial++) {
    // a in (-2q, 2q), b and c in (-q, q).
    ntrup_poly<P> a = random_poly<P>(rng, 2 * ntrup_q - 1), b = random_poly<P>(rng, ntrup_q - 1);
    ntrup_poly<P> c = random_poly<P>(rng, ntrup_q - 1);
    ntrup_poly<P> x, y;
    ntrup_poly_basemul_portable<P>(x, a, b);
    ntrup_poly_basemul_avx2<P>(y, a, b);
    ASSERT_EQ(std::memcmp(x.coeffs, y.coeffs, sizeof x.coeffs), 0) << "trial " << trial;
    ntrup_poly_basemul_add_portable<P>(x, a, b, c);
    ntrup_poly_basemul_add_avx2<P>(y, a, b, c);
    ASSERT_EQ(std::memcmp(x.coeffs, y.coeffs, sizeof x.coeffs), 0) << "trial " << trial;
  }
}

// Key generation, encapsulation and decapsulation write products over one of
// their operands; both forms give the same result in place.
TYPED_TEST(NtrupAvx2, BaseMultiplicationInPlace) {
  using P = TypeParam;
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(14);
  const ntrup_poly<P> a = random_poly<P>(rng, 2 * ntrup_q - 1), b = random_poly<P>(rng, ntrup_q - 1);
  const ntrup_poly<P> c = random_poly<P>(rng, ntrup_q - 1);
  ntrup_poly<P> mul, mul_add;
  ntrup_poly_basemul_portable<P>(mul, a, b);
  ntrup_poly_basemul_add_portable<P>(mul_add, a, b, c);
  using mul_fn = void (*)(ntrup_poly<P> &, const ntrup_poly<P> &, const ntrup_poly<P> &);
  using add_fn = void (*)(ntrup_poly<P> &, const ntrup_poly<P> &, const ntrup_poly<P> &, const ntrup_poly<P> &);
  const struct {
    const char *form;
    mul_fn mul;
    add_fn add;
  } forms[] = {{"portable", ntrup_poly_basemul_portable<P>, ntrup_poly_basemul_add_portable<P>},
               {"avx2", ntrup_poly_basemul_avx2<P>, ntrup_poly_basemul_add_avx2<P>}};
  for (const auto &f : forms) {
    // Which operand the output overwrites: 0 = a, 1 = b, 2 = c.
    for (int over = 0; over < 3; over++) {
      ntrup_poly<P> x = a, y = b, z = c;
      ntrup_poly<P> &out = over == 0 ? x : over == 1 ? y : z;
      if (over < 2) {
        f.mul(out, x, y);
        ASSERT_EQ(std::memcmp(out.coeffs, mul.coeffs, sizeof mul.coeffs), 0) << f.form << " over " << over;
        x = a;
        y = b;
      }
      f.add(out, x, y, z);
      ASSERT_EQ(std::memcmp(out.coeffs, mul_add.coeffs, sizeof mul_add.coeffs), 0) << f.form << " over " << over;
    }
  }
}

TYPED_TEST(NtrupAvx2, PackingMatchesPortable) {
  using P = TypeParam;
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(12);
  constexpr size_t bytes = 3 * P::n / 2;
  for (int trial = 0; trial < 100; trial++) {
    ntrup_poly<P> a = random_poly<P>(rng, ntrup_q - 1);
    // One byte of slack each side catches stores outside the packed string.
    uint8_t x[bytes + 2], y[bytes + 2];
    std::memset(x, 0xA5, sizeof x);
    std::memset(y, 0xA5, sizeof y);
    ntrup_poly_tobytes_portable<P>(x + 1, a);
    ntrup_poly_tobytes_avx2<P>(y + 1, a);
    ASSERT_EQ(std::memcmp(x, y, sizeof x), 0) << "trial " << trial;
    // Unpacking, now and then with a value of q or more somewhere.
    if (trial % 3 == 0) {
      const size_t i = 3 * (rng() % (P::n / 2));
      x[1 + i] = 0xFF;
      x[1 + i + 1] = static_cast<uint8_t>(x[1 + i + 1] | (trial % 2 ? 0x0F : 0xF0));
      x[1 + i + 2] = 0xFF;
    }
    ntrup_poly<P> u, v;
    const int ru = ntrup_poly_frombytes_portable<P>(u, x + 1);
    const int rv = ntrup_poly_frombytes_avx2<P>(v, x + 1);
    ASSERT_EQ(ru, rv) << "trial " << trial;
    ASSERT_EQ(ru, trial % 3 == 0 ? 1 : 0);
    ASSERT_EQ(std::memcmp(u.coeffs, v.coeffs, sizeof u.coeffs), 0) << "trial " << trial;
  }
}
// The sampling and message-encoding steps compiled for AVX2 give the
// portable coefficients, message bytes and status, for pads that decode and
// for residues that do not.
TYPED_TEST(NtrupAvx2, EncodingStepsMatchPortable) {
  using P = TypeParam;
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(13);
  constexpr int pad = P::n / 4, msg = P::n / 8;
  for (int trial = 0; trial < 50; trial++) {
    uint8_t u[pad], m[msg];
    for (auto &b : u) b = static_cast<uint8_t>(rng());
    for (auto &b : m) b = static_cast<uint8_t>(rng());
    ntrup_poly<P> x, y;
    ntrup_poly_cbd1_portable<P>(x, u);
    ntrup_poly_cbd1_avx2<P>(y, u);
    ASSERT_EQ(std::memcmp(x.coeffs, y.coeffs, sizeof x.coeffs), 0) << "cbd1, trial " << trial;
    ntrup_poly_sotp_portable<P>(x, m, u);
    ntrup_poly_sotp_avx2<P>(y, m, u);
    ASSERT_EQ(std::memcmp(x.coeffs, y.coeffs, sizeof x.coeffs), 0) << "sotp, trial " << trial;
    // Every other trial, one coefficient outside the encoding's range.
    if (trial % 2) x.coeffs[rng() % P::n] = static_cast<int16_t>(2);
    uint8_t mx[msg], my[msg];
    const int rx = ntrup_poly_sotp_inv_portable<P>(mx, x, u);
    const int ry = ntrup_poly_sotp_inv_avx2<P>(my, x, u);
    ASSERT_EQ(rx, trial % 2) << "trial " << trial;
    ASSERT_EQ(ry, rx) << "trial " << trial;
    ASSERT_EQ(std::memcmp(mx, my, sizeof mx), 0) << "sotp_inv, trial " << trial;
    if (rx == 0) {
      ASSERT_EQ(std::memcmp(mx, m, sizeof m), 0) << "trial " << trial;
    }
    const ntrup_poly<P> a = random_poly<P>(rng, ntrup_q - 1);
    ntrup_poly_crepmod3_portable<P>(x, a);
    ntrup_poly_crepmod3_avx2<P>(y, a);
    ASSERT_EQ(std::memcmp(x.coeffs, y.coeffs, sizeof x.coeffs), 0) << "crepmod3, trial " << trial;
  }
}
#endif

}  // namespace
