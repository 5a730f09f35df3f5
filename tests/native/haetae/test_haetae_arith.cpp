// Ring arithmetic: reductions at their boundaries, the transform tables and
// products, and the rounding and decomposition steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>

#include "common/cpu.h"
#include "haetae/poly.h"
#include "support/cpu_guard.h"

namespace {

constexpr int64_t Q = haetae::Q;

int64_t mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

int64_t pow_mod(int64_t b, int64_t e, int64_t m) {
  int64_t r = 1;
  b = mod(b, m);
  while (e) {
    if (e & 1) r = r * b % m;
    b = b * b % m;
    e >>= 1;
  }
  return r;
}

haetae_poly zero_poly() { return haetae_poly{}; }

// Negacyclic schoolbook product over the integers.
haetae_poly schoolbook(const haetae_poly &a, const haetae_poly &b) {
  int64_t r[256] = {};
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      const int64_t p = static_cast<int64_t>(a.coeffs[i]) * b.coeffs[j];
      if (i + j < 256) r[i + j] += p; else r[i + j - 256] -= p;
    }
  haetae_poly out;
  for (int i = 0; i < 256; ++i) out.coeffs[i] = static_cast<int32_t>(r[i]);
  return out;
}

haetae_poly ntt_product(haetae_poly a, haetae_poly b) {
  haetae_ntt(&a);
  haetae_ntt(&b);
  haetae_poly c;
  haetae_pointwise_montgomery(&c, &a, &b);
  haetae_invntt(&c);
  return c;
}

TEST(HaetaeArith, MontgomeryReduce) {
  const int64_t r = (int64_t{1} << 32) % Q;
  EXPECT_EQ(mod(haetae_montgomery_reduce(int64_t{1} << 32), Q), 1);
  for (int64_t x : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{12345}, Q - 1, -Q + 1}) {
    const int32_t m = haetae_montgomery_reduce(4214 * x);
    EXPECT_EQ(mod(m, Q), mod(x * r, Q)) << x;
  }
  // The largest inputs the bound admits stay inside (-q, q).
  const int64_t big = (int64_t{1} << 31) * Q - 1;
  for (int64_t a : {big, -big, big / 3, -big / 7}) {
    const int32_t m = haetae_montgomery_reduce(a);
    EXPECT_GT(m, -Q);
    EXPECT_LT(m, Q);
    EXPECT_EQ(mod(static_cast<int64_t>(m) * (int64_t{1} << 32) - a, Q), 0);
  }
}

TEST(HaetaeArith, ReductionBoundaries) {
  struct Case { int32_t in, mod_q, mod_2q, centered; };
  const Case cases[] = {
      {-1, 64512, 129025, -1},        {0, 0, 0, 0},
      {64512, 64512, 64512, 64512},   {64513, 0, 64513, -64513},
      {129025, 64512, 129025, -1},        {129026, 0, 0, 0},
      {258052, 0, 0, 0},              {-64513, 0, 64513, -64513},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(haetae_mod_q(c.in), c.mod_q) << c.in;
    EXPECT_EQ(haetae_mod_2q(c.in), c.mod_2q) << c.in;
    EXPECT_EQ(haetae_center_2q(c.in), c.centered) << c.in;
  }
  // Every 32-bit input: the extremes and a sweep with a large odd stride.
  auto check = [](int32_t a) {
    const int32_t r = haetae_mod_q(a), r2 = haetae_mod_2q(a), rc = haetae_center_2q(a);
    ASSERT_TRUE(r >= 0 && r < Q && mod(static_cast<int64_t>(a) - r, Q) == 0) << a;
    ASSERT_TRUE(r2 >= 0 && r2 < 2 * Q && mod(static_cast<int64_t>(a) - r2, 2 * Q) == 0) << a;
    ASSERT_TRUE(rc >= -Q && rc < Q && mod(static_cast<int64_t>(a) - rc, 2 * Q) == 0) << a;
  };
  check(INT32_MIN);
  check(INT32_MAX);
  for (int64_t a = INT32_MIN; a <= INT32_MAX; a += 65521) check(static_cast<int32_t>(a));
  for (int32_t a = -600000; a <= 600000; ++a) check(a);

  haetae_poly p = zero_poly();
  p.coeffs[0] = -1;
  p.coeffs[1] = -64513;
  p.coeffs[2] = 5;
  haetae_caddq(&p);
  EXPECT_EQ(p.coeffs[0], 64512);
  EXPECT_EQ(p.coeffs[1], 0);
  EXPECT_EQ(p.coeffs[2], 5);
}

// The reduction for [-q, 2q) (key generation) on every value of its range,
// through whichever path the dispatch takes (ZELM_FORCE_PORTABLE runs the
// masked corrections).
TEST(HaetaeArith, SmallReductionOverItsRange) {
  for (int64_t start = -Q; start < 2 * Q; start += 256) {
    haetae_poly p;
    for (int i = 0; i < 256; ++i) p.coeffs[i] = static_cast<int32_t>(std::min(start + i, 2 * Q - 1));
    haetae_poly want = p;
    haetae_reduce_mod_q_small(&p);
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(p.coeffs[i], haetae_mod_q(want.coeffs[i])) << want.coeffs[i];
  }
}

TEST(HaetaeArith, TwiddleTable) {
  const int32_t first[8] = {0, 26964, -16505, 22229, 30746, 20243, 19064, -31218};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(haetae_zetas[k], first[k]) << k;
  for (int k = 1; k < 256; ++k) {
    int brv = 0;
    for (int b = 0; b < 8; ++b) brv |= ((k >> b) & 1) << (7 - b);
    int64_t v = pow_mod(426, brv, Q) * ((int64_t{1} << 32) % Q) % Q;
    if (v > (Q - 1) / 2) v -= Q;
    EXPECT_EQ(haetae_zetas[k], v) << k;
  }
}

TEST(HaetaeArith, TransformOfOneAndNegacyclicWrap) {
  haetae_poly one = zero_poly();
  one.coeffs[0] = 1;
  haetae_poly t = one;
  haetae_ntt(&t);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.coeffs[i], 1) << i;

  haetae_poly x = zero_poly(), x255 = zero_poly();
  x.coeffs[1] = 1;
  x255.coeffs[255] = 1;
  const haetae_poly c = ntt_product(x, x255);
  EXPECT_EQ(c.coeffs[0], -1);
  for (int i = 1; i < 256; ++i) ASSERT_EQ(c.coeffs[i], 0) << i;

  // Inverse of the forward transform is the identity (exact for small inputs).
  haetae_poly r = zero_poly();
  for (int i = 0; i < 256; ++i) r.coeffs[i] = (i * 37) % 1001 - 500;
  haetae_poly back = r;
  haetae_ntt(&back);
  haetae_pointwise_montgomery(&back, &back, &t);  // times the transform of 1
  haetae_invntt(&back);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(mod(back.coeffs[i] - r.coeffs[i], Q), 0) << i;
}

TEST(HaetaeArith, ProductsOfSmallPolynomialsAreExact) {
  // The signer relies on c*s1 and c*e coming out as exact integers.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    haetae_poly c = zero_poly(), s = zero_poly();
    for (int i = 0; i < 256; ++i) {
      c.coeffs[i] = rng() % 2;
      s.coeffs[i] = static_cast<int32_t>(rng() % 5) - 2;
    }
    if (round == 0)
      for (int i = 0; i < 256; ++i) c.coeffs[i] = 1, s.coeffs[i] = 2;  // extreme sums
    const haetae_poly got = ntt_product(c, s), want = schoolbook(c, s);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(got.coeffs[i], want.coeffs[i]) << round << ":" << i;
  }
  // Larger operands: a sum of 7 products is correct modulo q.
  haetae_poly row[7], vec[7], out;
  haetae_poly want = zero_poly();
  for (int j = 0; j < 7; ++j) {
    for (int i = 0; i < 256; ++i) {
      row[j].coeffs[i] = static_cast<int32_t>(rng() % (2 * Q));
      vec[j].coeffs[i] = static_cast<int32_t>(rng() % 40001) - 20000;
    }
    haetae_poly a = row[j], b = vec[j];
    for (int i = 0; i < 256; ++i) a.coeffs[i] %= 1000;  // keep the schoolbook within 64 bits
    row[j] = a;
    const haetae_poly p = schoolbook(a, b);
    for (int i = 0; i < 256; ++i) want.coeffs[i] = static_cast<int32_t>(mod(want.coeffs[i] + static_cast<int64_t>(p.coeffs[i]), Q));
    haetae_ntt(&row[j]);
    haetae_ntt(&vec[j]);
  }
  haetae_matrix_row_product(&out, row, vec, 7);
  haetae_invntt(&out);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(mod(out.coeffs[i], Q), want.coeffs[i]) << i;
}

TEST(HaetaeArith, Round13) {
  const int32_t in[] = {4096, 4095, -4096, -4097, 8192, 8192 * 3 + 4095, -8192 * 5 - 4097};
  const int32_t out[] = {1, 0, 0, -1, 1, 3, -6};
  haetae_poly p = zero_poly();
  for (int i = 0; i < 7; ++i) p.coeffs[i] = in[i];
  haetae_round13(&p);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(p.coeffs[i], out[i]) << in[i];
}

TEST(HaetaeArith, LsbDecompose) {
  haetae_poly a = zero_poly(), b1, b0;
  a.coeffs[0] = 64512;
  a.coeffs[1] = 64511;
  a.coeffs[2] = 0;
  a.coeffs[3] = 1;
  a.coeffs[4] = 3;
  for (int i = 5; i < 256; ++i) a.coeffs[i] = (i * 253) % Q;
  haetae_lsb_decompose(&b1, &b0, &a);
  const int32_t want1[] = {32256, 32256, 0, 0, 2}, want0[] = {0, -1, 0, 1, -1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(b1.coeffs[i], want1[i]) << i;
    EXPECT_EQ(b0.coeffs[i], want0[i]) << i;
  }
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(2 * b1.coeffs[i] + b0.coeffs[i], a.coeffs[i]);
    ASSERT_TRUE(b1.coeffs[i] >= 0 && b1.coeffs[i] <= 32256);
  }
}

TEST(HaetaeArith, HighBitsWrapAndRange) {
  haetae_poly w = zero_poly(), h2, h5;
  const int32_t in[] = {129025, 0, 255, 256, 128, 127, 128768, 128767};
  for (int i = 0; i < 8; ++i) w.coeffs[i] = in[i];
  haetae_highbits<haetae_params_mode2>(&h2, &w);
  haetae_highbits<haetae_params_mode5>(&h5, &w);
  const int32_t want2[] = {0, 0, 0, 1, 0, 0, 0, 251};
  const int32_t want5[] = {0, 0, 1, 1, 1, 0, 503, 503};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(h2.coeffs[i], want2[i]) << in[i];
    EXPECT_EQ(h5.coeffs[i], want5[i]) << in[i];
  }
  // Over the whole range the result stays below the modulus and close to w;
  // since 2q = 252 * 512 + 2, the wrapped top values land up to 2 further off.
  for (int32_t v = 0; v < 2 * Q; v += 256) {
    for (int i = 0; i < 256; ++i) w.coeffs[i] = v + i < 2 * Q ? v + i : 0;
    haetae_highbits<haetae_params_mode2>(&h2, &w);
    haetae_highbits<haetae_params_mode5>(&h5, &w);
    for (int i = 0; i < 256; ++i) {
      ASSERT_TRUE(h2.coeffs[i] >= 0 && h2.coeffs[i] < 252);
      ASSERT_TRUE(h5.coeffs[i] >= 0 && h5.coeffs[i] < 504);
      const int64_t d2 = mod(w.coeffs[i] - 512 * h2.coeffs[i] + Q, 2 * Q) - Q;
      const int64_t d5 = mod(w.coeffs[i] - 256 * h5.coeffs[i] + Q, 2 * Q) - Q;
      ASSERT_TRUE(d2 >= -258 && d2 <= 256) << w.coeffs[i];
      ASSERT_TRUE(d5 >= -130 && d5 <= 128) << w.coeffs[i];
    }
  }
}

TEST(HaetaeArith, LiftModTwoQ) {
  haetae_poly v = zero_poly(), p = zero_poly(), out;
  std::mt19937 rng(3);
  for (int i = 0; i < 256; ++i) {
    v.coeffs[i] = static_cast<int32_t>(rng() % 400000) - 200000;
    p.coeffs[i] = rng() & 1;
  }
  v.coeffs[0] = -1, p.coeffs[0] = 0;       // -1 + q is already even
  v.coeffs[1] = Q, p.coeffs[1] = 1;        // q itself
  haetae_lift_mod_2q(&out, &v, &p);
  EXPECT_EQ(out.coeffs[0], 64512);
  EXPECT_EQ(out.coeffs[1], Q);
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(out.coeffs[i] >= 0 && out.coeffs[i] < 2 * Q);
    ASSERT_EQ(mod(out.coeffs[i] - v.coeffs[i], Q), 0);
    ASSERT_EQ(out.coeffs[i] & 1, p.coeffs[i]);
  }
  haetae_lift_mod_2q(&out, &v, nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out.coeffs[i] & 1, 0);
}

TEST(HaetaeArith, SplitZ1) {
  haetae_poly z = zero_poly(), low, high;
  const int32_t in[] = {128, -129, 127, -128, 0, 255, 256, -2432};
  const int32_t wl[] = {-128, 127, 127, -128, 0, -1, 0, -128};
  const int32_t wh[] = {1, -1, 0, 0, 0, 1, 1, -9};
  for (int i = 0; i < 8; ++i) z.coeffs[i] = in[i];
  for (int i = 8; i < 256; ++i) z.coeffs[i] = (i - 128) * 37;
  haetae_split_z1(&low, &high, &z);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(low.coeffs[i], wl[i]) << in[i];
    EXPECT_EQ(high.coeffs[i], wh[i]) << in[i];
  }
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(256 * high.coeffs[i] + low.coeffs[i], z.coeffs[i]);
    ASSERT_TRUE(low.coeffs[i] >= -128 && low.coeffs[i] <= 127);
  }
}

// The AVX2 build of both transforms against the portable one on random
// polynomials of the sizes signing and verification feed them.
TEST(HaetaeArith, Avx2TransformsMatchPortable) {
#if ZELM_X86_VECTOR
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    // The inverse transform adds without reducing, so its inputs grow by up to
    // 2^8: 2^22 is the widest input range that stays inside 32 bits.
    const int32_t bound = round < 10 ? 2 * haetae::Q : (round < 20 ? (1 << 20) : (1 << 22));
    haetae_poly want, got;
    for (int i = 0; i < haetae::N; ++i)
      want.coeffs[i] = static_cast<int32_t>(rng() % (2u * uint32_t(bound))) - bound;
    for (int inverse = 0; inverse < 2; ++inverse) {
      got = want;
      if (inverse) {
        haetae_invntt_portable(&want);
        haetae_invntt_avx2(&got);
      } else {
        haetae_ntt_portable(&want);
        haetae_ntt_avx2(&got);
      }
      for (int i = 0; i < haetae::N; ++i)
        ASSERT_EQ(want.coeffs[i], got.coeffs[i]) << round << " " << inverse << " " << i;
    }
  }
#else
  GTEST_SKIP() << "AVX2 code not built";
#endif
}

// The AVX2 products against the portable ones: operands in the NTT-domain
// ranges the procedures use and across all 32-bit values (the 64-bit
// products are exact either way), rows of every length up to seven.
TEST(HaetaeArith, Avx2ProductsMatchPortable) {
#if ZELM_X86_VECTOR
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(12);
  for (int round = 0; round < 8; ++round) {
    haetae_poly row[7], vec[7];
    for (int j = 0; j < 7; ++j)
      for (int i = 0; i < haetae::N; ++i) {
        if (round < 4) {
          row[j].coeffs[i] = static_cast<int32_t>(rng() % (2u * haetae::DQ)) - haetae::DQ;
          vec[j].coeffs[i] = static_cast<int32_t>(rng() % (2u * haetae::Q)) - haetae::Q;
        } else {
          row[j].coeffs[i] = static_cast<int32_t>(rng());
          vec[j].coeffs[i] = static_cast<int32_t>(rng());
        }
      }
    haetae_poly want, got;
    haetae_pointwise_montgomery_portable(&want, &row[0], &vec[0]);
    haetae_pointwise_montgomery_avx2(&got, &row[0], &vec[0]);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << round;
    for (int count = 1; count <= 7; ++count) {
      haetae_matrix_row_product_portable(&want, row, vec, count);
      haetae_matrix_row_product_avx2(&got, row, vec, count);
      EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << round << " " << count;
    }
  }
#else
  GTEST_SKIP() << "AVX2 code not built";
#endif
}

// The AVX2 reduction modulo q against the portable one, over the 32-bit
// extremes and random values of every size.
TEST(HaetaeArith, Avx2ReductionMatchesPortable) {
#if ZELM_X86_VECTOR
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(13);
  for (int round = 0; round < 16; ++round) {
    haetae_poly want, got;
    for (int i = 0; i < haetae::N; ++i)
      want.coeffs[i] = static_cast<int32_t>(rng()) >> (round % 8 * 4);
    want.coeffs[0] = INT32_MIN;
    want.coeffs[1] = INT32_MAX;
    want.coeffs[2] = -1;
    want.coeffs[3] = haetae::Q;
    want.coeffs[4] = -haetae::Q;
    got = want;
    haetae_reduce_mod_q_portable(&want);
    haetae_reduce_mod_q_avx2(&got);
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << round;
  }
#else
  GTEST_SKIP() << "AVX2 code not built";
#endif
}

// The AVX2 lift to [0, 2q) against the portable one: values of every size
// up to 2^30 and the edges around multiples of q, with a random parity, with
// none, and written over its input.
TEST(HaetaeArith, Avx2LiftMatchesPortable) {
#if ZELM_X86_VECTOR
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(17);
  const int32_t edges[] = {0, 1, -1, haetae::Q - 1, haetae::Q, -haetae::Q, haetae::DQ - 1,
                           haetae::DQ, -haetae::DQ, (1 << 30) - 1, -(1 << 30)};
  for (int round = 0; round < 24; ++round) {
    haetae_poly v, parity, want, got;
    for (int i = 0; i < haetae::N; ++i) {
      v.coeffs[i] = static_cast<int32_t>(rng()) >> (2 + round % 8 * 3);
      parity.coeffs[i] = static_cast<int32_t>(rng() & 1);
    }
    for (size_t i = 0; i < sizeof edges / sizeof edges[0]; ++i) v.coeffs[i] = edges[i];
    const haetae_poly *p = round % 3 == 0 ? nullptr : &parity;
    haetae_lift_mod_2q_portable(&want, &v, p);
    if (round % 3 == 2) {
      got = v;
      haetae_lift_mod_2q_avx2(&got, &got, p);
    } else {
      haetae_lift_mod_2q_avx2(&got, &v, p);
    }
    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << round;
    for (int i = 0; i < haetae::N; ++i) {
      ASSERT_GE(want.coeffs[i], 0) << round << " " << i;
      ASSERT_LT(want.coeffs[i], haetae::DQ) << round << " " << i;
    }
  }
#else
  GTEST_SKIP() << "AVX2 code not built";
#endif
}

}  // namespace
