// Ring arithmetic: the Toom-Cook product against schoolbook, the module
// products built on it, and rounding.
#include <gtest/gtest.h>

#include "smaug_test_util.h"

namespace {

// The fast product is checked only in the low 13 bits of each 16-bit word.
constexpr uint16_t low13 = 0x1FFF;

// An ASSERT here ends only this helper; the calling test records the failure and goes on.
void expect_low13_equal(const smaug_poly &got, const smaug_poly &want) {
  for (unsigned i = 0; i < smaug_n; i++)
    ASSERT_EQ(got.coeffs[i] & low13, want.coeffs[i] & low13) << "coefficient " << i;
}

// Odd trials use two full 16-bit operands and even ones a ternary second operand; acc starts
// random so the accumulation is checked too.
TEST(SmaugProduct, MatchesSchoolbookOnRandomInputs) {
  std::mt19937 rng(1);
  for (int trial = 0; trial < 40; trial++) {
    // Full 16-bit operands, and the shapes the scheme uses: centred values
    // times ternary ones.
    smaug_poly a = random_poly(rng);
    smaug_poly b = trial % 2 ? random_poly(rng) : random_ternary(rng);
    smaug_poly acc = random_poly(rng);
    smaug_poly want = schoolbook_product(a, b);
    for (unsigned i = 0; i < smaug_n; i++)
      want.coeffs[i] = static_cast<uint16_t>(want.coeffs[i] + acc.coeffs[i]);
    // mul_acc adds a b into acc, so want is the schoolbook product plus the old acc.
    smaug_poly_mul_acc<P128>(&acc, &a, &b);
    expect_low13_equal(acc, want);
  }
}

TEST(SmaugProduct, IsNegacyclic) {
  smaug_poly a{}, b{}, acc{};
  a.coeffs[255] = 1;
  b.coeffs[1] = 1;
  smaug_poly_mul_acc<P128>(&acc, &a, &b);
  // x^255 times x is x^256, which is -1 modulo x^256 + 1, and -1 shows as 0x1FFF in the low 13
  // bits.
  EXPECT_EQ(acc.coeffs[0] & low13, low13);  // -1
  for (unsigned i = 1; i < smaug_n; i++) ASSERT_EQ(acc.coeffs[i] & low13, 0) << i;

  // Extreme coefficients everywhere: every partial product wraps.
  smaug_poly ones, minus;
  for (unsigned i = 0; i < smaug_n; i++) {
    ones.coeffs[i] = 0xFFFF;
    // Every coefficient has its top bit set and a distinct low part.
    minus.coeffs[i] = 0x8000 | static_cast<uint16_t>(i);
  }
  smaug_poly acc2{};
  smaug_poly_mul_acc<P128>(&acc2, &ones, &minus);
  expect_low13_equal(acc2, schoolbook_product(ones, minus));
}

// A zero operand must leave acc unchanged in the low 13 bits.
TEST(SmaugProduct, ZeroOperandLeavesAccumulator) {
  std::mt19937 rng(2);
  smaug_poly a = random_poly(rng), zero{}, acc = random_poly(rng);
  smaug_poly before = acc;
  smaug_poly_mul_acc<P128>(&acc, &a, &zero);
  expect_low13_equal(acc, before);
}

// The module products against an oracle built from schoolbook products, on a
// matrix that is not symmetric (so a missing transpose shows).
template <class P>
void check_module_products() {
  constexpr unsigned k = P::smaug_k;
  // Matrix and error entries are left-aligned: their log_q bits sit at the top of the word, and sq
  // zero bits fill the bottom.
  constexpr unsigned sq = 16 - P::smaug_log_q;
  std::mt19937 rng(3 + k);
  smaug_matrix<P> a;
  smaug_polyvec<P> s, e;
  for (auto &entry : a.entry)
    for (auto &c : entry.coeffs) c = static_cast<uint16_t>(rng() << sq);
  for (unsigned i = 0; i < k; i++) {
    s.vec[i] = random_ternary(rng);
    for (auto &c : e.vec[i].coeffs) c = static_cast<uint16_t>(rng() << sq);
  }
  // Undoes the alignment with a signed shift: with a shift of 3, 0xFFF8 reads as -8 and becomes
  // -1.
  auto centred = [&](const smaug_poly &p, unsigned shift) {
    smaug_poly r;
    for (unsigned c = 0; c < smaug_n; c++)
      r.coeffs[c] = static_cast<uint16_t>(static_cast<int16_t>(p.coeffs[c]) >> shift);
    return r;
  };

  smaug_polyvec<P> b = e;
  // mul_sub subtracts A s from b in place, so b = e - A s, with A stored row-major as entry[i k +
  // j].
  smaug_matrix_mul_sub<P>(&b, &a, &s);
  smaug_polyvec<P> u;
  smaug_matrix_transpose_mul<P>(&u, &a, &s);
  for (unsigned i = 0; i < k; i++) {
    // row sums the products of row i with s, col those of column i; both wrap modulo 2^16 like the
    // code under test.
    uint16_t row[smaug_n] = {0}, col[smaug_n] = {0};
    for (unsigned j = 0; j < k; j++) {
      smaug_poly pr = schoolbook_product(centred(a.entry[i * k + j], sq), s.vec[j]);
      smaug_poly pc = schoolbook_product(centred(a.entry[j * k + i], sq), s.vec[j]);
      for (unsigned c = 0; c < smaug_n; c++) {
        row[c] = static_cast<uint16_t>(row[c] + pr.coeffs[c]);
        col[c] = static_cast<uint16_t>(col[c] + pc.coeffs[c]);
      }
    }
    for (unsigned c = 0; c < smaug_n; c++) {
      ASSERT_EQ(b.vec[i].coeffs[c],
                static_cast<uint16_t>(e.vec[i].coeffs[c] - (row[c] << sq)))
          << "A s, row " << i << " coefficient " << c;
      ASSERT_EQ(u.vec[i].coeffs[c], static_cast<uint16_t>(col[c] << sq))
          << "A^T r, column " << i << " coefficient " << c;
    }
  }

  // Inner product with the decryption shift (log_p) on a left-aligned vector.
  constexpr unsigned sp = 16 - P::smaug_log_p;
  smaug_polyvec<P> c1;
  for (unsigned i = 0; i < k; i++)
    for (auto &c : c1.vec[i].coeffs) c = static_cast<uint16_t>(rng() << sp);
  smaug_poly t = random_poly(rng), want = t;
  // Adds the sum of c1_i s_i, scaled back up by 2^sp, to t.
  smaug_inner_product_add<P>(&t, &c1, &s, sp);
  for (unsigned i = 0; i < k; i++) {
    smaug_poly pr = schoolbook_product(centred(c1.vec[i], sp), s.vec[i]);
    for (unsigned c = 0; c < smaug_n; c++)
      want.coeffs[c] = static_cast<uint16_t>(want.coeffs[c] + (pr.coeffs[c] << sp));
  }
  for (unsigned c = 0; c < smaug_n; c++) ASSERT_EQ(t.coeffs[c], want.coeffs[c]) << c;

  // Encryption's two products at once, with e standing in for the public b:
  // u as above, t <- t + <e, s> (shift log_q).
  smaug_polyvec<P> u_both;
  smaug_poly t_both = random_poly(rng), want_both = t_both;
  smaug_encrypt_products<P>(&u_both, &t_both, &a, &e, &s);
  for (unsigned i = 0; i < k; i++) {
    smaug_poly pr = schoolbook_product(centred(e.vec[i], sq), s.vec[i]);
    for (unsigned c = 0; c < smaug_n; c++) {
      want_both.coeffs[c] = static_cast<uint16_t>(want_both.coeffs[c] + (pr.coeffs[c] << sq));
      // The combined u must equal the transpose product word for word.
      ASSERT_EQ(u_both.vec[i].coeffs[c], u.vec[i].coeffs[c]) << i << " " << c;
    }
  }
  for (unsigned c = 0; c < smaug_n; c++) ASSERT_EQ(t_both.coeffs[c], want_both.coeffs[c]) << c;
}

template <class P>
class SmaugModule : public ::testing::Test {};
TYPED_TEST_SUITE(SmaugModule, SmaugTVariants, VariantNames);

TYPED_TEST(SmaugModule, ProductsMatchSchoolbookOracle) {
  check_module_products<TypeParam>();
}

// smaug_round adds 2^(15 - w) and keeps the top w bits, modulo 2^16; for example 0x8FFF + 0x1000 =
// 0x9FFF, whose top 3 bits are 4.
TEST(SmaugRound, Cases) {
  struct Case { uint16_t x; unsigned w; uint16_t want; };
  const Case cases[] = {
      {0xFF80, 8, 0}, {0x0080, 8, 1}, {0x007F, 8, 0},  // the addition wraps at 0xFF80
      {0x0400, 5, 1}, {0x03FF, 5, 0}, {0xFC00, 5, 0},  // SMAUG-T128 c2: + 1024, >> 11
      {0x1000, 3, 1}, {0x0FFF, 3, 0}, {0xF000, 3, 0},  // TiMER c2: + 4096, >> 13
      // TiMER's 32767 against 32768 plus a multiple of 2^6 at a boundary:
      {0x8FFF, 3, 4}, {0x9000, 3, 5},
      {0x0040, 9, 1}, {0x003F, 9, 0}, {0xFFC0, 9, 0},  // log_p = 9: + 64, >> 7
      {0x0100, 7, 1}, {0x00FF, 7, 0},                    // SMAUG-T256 c2: + 256, >> 9
  };
  for (const Case &c : cases)
    EXPECT_EQ(smaug_round(c.x, c.w), c.want) << std::hex << c.x << " w=" << std::dec << c.w;
}

// With w = 1 the bit is 1 exactly for v in [16384, 49151]: 49152 + 16384 wraps to 0, and 65535 +
// 16384 wraps to 16383.
TEST(SmaugRound, DecryptionThreshold) {
  struct Case { uint16_t v; uint16_t bit; };
  const Case cases[] = {{16383, 0}, {16384, 1}, {3 * 16384 - 1, 1}, {3 * 16384, 0},
                        {0, 0}, {32768, 1}, {65535, 0}};
  for (const Case &c : cases) EXPECT_EQ(smaug_round(c.v, 1), c.bit) << c.v;
}

}  // namespace
