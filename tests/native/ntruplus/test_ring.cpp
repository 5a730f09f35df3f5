// NTRU+ ring arithmetic against plain modular reference computations.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ntruplus/arith.h"
#include "ntruplus/ring.h"
#include "ring_model.h"

namespace {

using namespace ntrup_model;

template <class P>
class NtrupRing : public ::testing::Test {};
using Variants = ::testing::Types<ntrup_params_768, ntrup_params_864, ntrup_params_1152>;
TYPED_TEST_SUITE(NtrupRing, Variants, VariantNames);

template <class P>
ntrup_poly<P> ntt_of_one() {
  ntrup_poly<P> one{};
  one.coeffs[0] = 1;
  ntrup_ntt<P>(one);
  return one;
}

TEST(NtrupArith, Reductions) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int32_t> wide(-3457 * 32767, 3457 * 32767);
  for (int i = 0; i < 100000; i++) {
    int32_t a = wide(rng);
    int16_t r = ntrup_montgomery_reduce(a);
    EXPECT_LT(r, 3457);
    EXPECT_GT(r, -3457);
    ASSERT_EQ(mod(int64_t{r} * 65536), mod(a)) << a;
  }
  // The 16-bit-lane product equals the reduction of the full product.
  std::uniform_int_distribution<int> half(-32768, 32767);
  for (int i = 0; i < 100000; i++) {
    int16_t a = static_cast<int16_t>(half(rng)), b = static_cast<int16_t>(i < 50000 ? half(rng) : i % 3457);
    ASSERT_EQ(ntrup_fqmul(a, b), ntrup_montgomery_reduce(int32_t{a} * b)) << a << " " << b;
  }
  for (int a = -32768; a <= 32767; a++) {
    int16_t r = ntrup_barrett_reduce(static_cast<int16_t>(a));
    ASSERT_EQ(r, a - ((a * 19412 + (1 << 25)) >> 26) * 3457) << a;
    ASSERT_TRUE(r >= -1729 && r <= 1729) << a;
  }
  EXPECT_EQ(ntrup_mont(2735), -1033);
  EXPECT_EQ(ntrup_mont(2734), -886);
  EXPECT_EQ(ntrup_mont(1), -147);
}

// The tables are roots of their parents' constants, and the transform puts
// the residue modulo X^k - beta_b in block b, with beta = +-g_j for pair j.
TYPED_TEST(NtrupRing, ForwardTransformGivesBlockResidues) {
  using P = TypeParam;
  std::vector<int64_t> betas = block_constants<P>();
  ASSERT_EQ(betas.size(), static_cast<size_t>(P::n / P::k));
  for (int j = 0; j < P::n / (2 * P::k); j++) {
    EXPECT_EQ(betas[2 * j], P::zetas[P::zetas_size / 2 + j]);
    EXPECT_EQ(betas[2 * j + 1], mod(-P::zetas[P::zetas_size / 2 + j]));
  }
  std::mt19937 rng(2);
  for (int bound : {1, 4, 1728}) {
    ntrup_poly<P> a;
    random_poly<P>(a, rng, bound);
    ntrup_poly<P> t = a;
    ntrup_ntt<P>(t);
    for (int b = 0; b < P::n / P::k; b++) {
      std::vector<int64_t> r = residue<P>(a, betas[b]);
      for (int j = 0; j < P::k; j++) {
        int16_t x = t.coeffs[P::k * b + j];
        ASSERT_TRUE(x >= -1729 && x <= 1729);
        ASSERT_EQ(mod(x), r[j]) << "block " << b << " bound " << bound;
      }
    }
  }
}

TYPED_TEST(NtrupRing, TransformOfOneAndRoundTrip) {
  using P = TypeParam;
  ntrup_poly<P> one = ntt_of_one<P>();
  for (int i = 0; i < P::n; i++) ASSERT_EQ(mod(one.coeffs[i]), i % P::k == 0 ? 1 : 0) << i;

  std::mt19937 rng(3);
  for (int bound : {1, 4, 1728}) {
    ntrup_poly<P> a, t;
    random_poly<P>(a, rng, bound);
    t = a;
    ntrup_ntt<P>(t);
    ntrup_invntt<P>(t);
    for (int i = 0; i < P::n; i++) {
      ASSERT_TRUE(t.coeffs[i] > -3457 && t.coeffs[i] < 3457);
      ASSERT_EQ(mod(t.coeffs[i]), mod(a.coeffs[i])) << i;
    }
  }
  // The inverse also accepts any representatives in (-q, q).
  ntrup_poly<P> a;
  random_poly<P>(a, rng, 3456);
  ntrup_poly<P> t = a;
  ntrup_invntt<P>(t);
  ntrup_ntt<P>(t);
  for (int i = 0; i < P::n; i++) ASSERT_EQ(mod(t.coeffs[i]), mod(a.coeffs[i])) << i;
}

// Block-wise products match the schoolbook product in the ring.
TYPED_TEST(NtrupRing, BaseMultiplicationIsRingProduct) {
  using P = TypeParam;
  std::mt19937 rng(4);
  ntrup_poly<P> a, b, c, ta, tb, tc, out;
  random_poly<P>(a, rng, 1728);
  random_poly<P>(b, rng, 4);
  random_poly<P>(c, rng, 1);
  ta = a;
  tb = b;
  tc = c;
  ntrup_ntt<P>(ta);
  ntrup_ntt<P>(tb);
  ntrup_ntt<P>(tc);
  std::vector<int64_t> ab = ring_product<P>(a, b);

  ntrup_poly_basemul<P>(out, ta, tb);
  ntrup_invntt<P>(out);
  for (int i = 0; i < P::n; i++) ASSERT_EQ(mod(out.coeffs[i]), ab[i]) << i;

  ntrup_poly_basemul_add<P>(out, ta, tb, tc);
  for (int i = 0; i < P::n; i++) ASSERT_TRUE(out.coeffs[i] > -3457 && out.coeffs[i] < 3457);
  ntrup_invntt<P>(out);
  for (int i = 0; i < P::n; i++) ASSERT_EQ(mod(out.coeffs[i]), mod(ab[i] + c.coeffs[i])) << i;

  // Extreme operands: decapsulation hands the left side values up to
  // q - 1 + 1729.
  ntrup_poly<P> big, neg;
  for (int i = 0; i < P::n; i++) {
    big.coeffs[i] = static_cast<int16_t>(3456 + 1729 - (i % 3));
    neg.coeffs[i] = static_cast<int16_t>(-3456 + (i % 5));
  }
  std::vector<int64_t> betas = block_constants<P>();
  ntrup_poly_basemul<P>(out, big, neg);
  for (int b = 0; b < P::n / P::k; b++) {
    std::vector<int64_t> r = block_product(big.coeffs + P::k * b, neg.coeffs + P::k * b, P::k, betas[b]);
    for (int j = 0; j < P::k; j++) ASSERT_EQ(mod(out.coeffs[P::k * b + j]), r[j]) << b;
  }

  // Multiplying by the transform of 1 changes nothing.
  ntrup_poly<P> one = ntt_of_one<P>();
  ntrup_poly_basemul<P>(out, ta, one);
  for (int i = 0; i < P::n; i++) ASSERT_EQ(mod(out.coeffs[i]), mod(ta.coeffs[i])) << i;
}

TYPED_TEST(NtrupRing, InversionOfZeroOneAndRandom) {
  using P = TypeParam;
  ntrup_poly<P> zero{}, out, one = ntt_of_one<P>();
  for (int i = 0; i < P::n; i++) out.coeffs[i] = 7;
  EXPECT_EQ(ntrup_poly_baseinv<P>(out, zero), 1);
  for (int i = 0; i < P::n; i++) ASSERT_EQ(out.coeffs[i], 0);

  EXPECT_EQ(ntrup_poly_baseinv<P>(out, one), 0);
  for (int i = 0; i < P::n; i++) ASSERT_EQ(mod(out.coeffs[i]), mod(one.coeffs[i])) << i;

  // A uniform polynomial is invertible with good probability; a * a^-1 = 1.
  std::mt19937 rng(5);
  int inverted = 0;
  for (int attempt = 0; attempt < 20 && inverted < 3; attempt++) {
    ntrup_poly<P> a, prod;
    random_poly<P>(a, rng, 3456);
    if (ntrup_poly_baseinv<P>(out, a) != 0) continue;
    inverted++;
    ntrup_poly_basemul<P>(prod, a, out);
    for (int i = 0; i < P::n; i++) ASSERT_EQ(mod(prod.coeffs[i]), mod(one.coeffs[i])) << i;
    // In place gives the same.
    ntrup_poly<P> b = a;
    ASSERT_EQ(ntrup_poly_baseinv<P>(b, b), 0);
    for (int i = 0; i < P::n; i++) ASSERT_EQ(b.coeffs[i], out.coeffs[i]);
  }
  EXPECT_EQ(inverted, 3);
}

// One non-invertible block, the second of its pair, fails the whole
// inversion and zeroes the output.  Where the block modulus splits the block
// is a non-zero zero divisor; where it is irreducible (every block of
// "NTRU+864") only the zero block is not invertible.
TYPED_TEST(NtrupRing, InversionWithOneSingularBlock) {
  using P = TypeParam;
  constexpr int k = P::k;
  std::vector<int64_t> betas = block_constants<P>();
  ASSERT_FALSE(betas.empty());
  // c = s^2 (k = 4): X^2 - s divides X^4 - c; c = r^3 (k = 3): X - r
  // divides X^3 - c.
  int blk = -1;
  int16_t block[4] = {0, 0, 0, 0};
  for (int b = 1; b < P::n / k && blk < 0; b += 2) {
    for (int64_t s = 1; s < q && blk < 0; s++) {
      if (k == 4 && s * s % q == betas[b]) {
        blk = b;
        block[0] = static_cast<int16_t>(-s);
        block[2] = 1;
      } else if (k == 3 && power(s, 3) == betas[b]) {
        blk = b;
        block[0] = static_cast<int16_t>(-s);
        block[1] = 1;
      }
    }
  }
  if (blk < 0) blk = P::n / k - 1;
  ASSERT_EQ(block_det(block, k, betas[blk]), 0);

  std::mt19937 rng(6);
  ntrup_poly<P> a, out;
  for (;;) {
    random_poly<P>(a, rng, 3456);
    if (ntrup_poly_baseinv<P>(out, a) == 0) break;
  }
  for (int j = 0; j < k; j++) a.coeffs[k * blk + j] = block[j];
  EXPECT_EQ(ntrup_poly_baseinv<P>(out, a), 1);
  for (int i = 0; i < P::n; i++) ASSERT_EQ(out.coeffs[i], 0);
}

// The invertibility verdict on key-shaped polynomials (3 p + 1, p ternary)
// agrees with the determinant of every block; about a quarter of these fail
// for the larger variants, so both outcomes are covered.
TYPED_TEST(NtrupRing, InvertibilityMatchesBlockDeterminants) {
  using P = TypeParam;
  std::vector<int64_t> betas = block_constants<P>();
  ASSERT_FALSE(betas.empty());
  std::mt19937 rng(7);
  int failures = 0, successes = 0;
  for (int trial = 0; trial < 120; trial++) {
    ntrup_poly<P> f, out;
    random_poly<P>(f, rng, 1);
    for (int i = 0; i < P::n; i++) f.coeffs[i] = static_cast<int16_t>(3 * f.coeffs[i]);
    f.coeffs[0] = static_cast<int16_t>(f.coeffs[0] + (trial & 1));
    ntrup_ntt<P>(f);
    bool invertible = true;
    for (int b = 0; b < P::n / P::k; b++) {
      if (block_det(f.coeffs + P::k * b, P::k, betas[b]) == 0) invertible = false;
    }
    int status = ntrup_poly_baseinv<P>(out, f);
    ASSERT_EQ(status, invertible ? 0 : 1) << "trial " << trial;
    (invertible ? successes : failures)++;
  }
  EXPECT_GT(successes, 0);
  if (P::n == 1152) {
    EXPECT_GT(failures, 10);
  }
}

}  // namespace
