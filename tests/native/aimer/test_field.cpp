// Binary field arithmetic against a bit-by-bit reference and known values.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "aimer/field.h"

namespace {

// Schoolbook product and long division, one bit at a time.
template <unsigned W>
aimer_gf<W> reference_mul(const aimer_gf<W> &a, const aimer_gf<W> &b) {
  // n is the field size in bits. p holds the unreduced product one coefficient per byte; its top
  // possible degree is 2n - 2, so p[2n - 1] stays zero and the reduction loop below may start
  // there harmlessly.
  constexpr unsigned n = 64 * W;
  std::vector<uint8_t> p(2 * n, 0);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j)
      p[i + j] ^= ((a.w[i / 64] >> (i % 64)) & (b.w[j / 64] >> (j % 64))) & 1;
  const unsigned tail[3] = {aimer_field_poly<W>::s1, aimer_field_poly<W>::s2,
                            aimer_field_poly<W>::s3};
  // The walk goes downward so that a fold landing at d - n + s that is still at or above n gets
  // reduced on a later step. This relies on every tail exponent being below n, so the fold lands
  // strictly below d.
  for (unsigned d = 2 * n - 1; d >= n; --d) {
    if (!p[d]) continue;
    p[d] = 0;
    p[d - n] ^= 1;
    for (unsigned s : tail) p[d - n + s] ^= 1;
  }
  aimer_gf<W> r{};
  // Only the n low coefficients remain after reduction. They are packed back so that bit i sits in
  // word i / 64 at position i % 64.
  for (unsigned i = 0; i < n; ++i) r.w[i / 64] |= static_cast<uint64_t>(p[i]) << (i % 64);
  return r;
}

// Every one of the W words is drawn in full, because an element is exactly 64 W bits and any bit
// pattern is a valid element.
template <unsigned W>
aimer_gf<W> random_elem(std::mt19937_64 &g) {
  aimer_gf<W> a;
  for (auto &w : a.w) w = g();
  return a;
}

// Elements are compared word by word over all W words.
template <unsigned W>
bool same(const aimer_gf<W> &a, const aimer_gf<W> &b) {
  for (unsigned j = 0; j < W; ++j)
    if (a.w[j] != b.w[j]) return false;
  return true;
}

// Builds the element x^i with a single set bit. i must be below 64 W, or the word index runs past
// the array.
template <unsigned W>
aimer_gf<W> monomial(unsigned i) {
  aimer_gf<W> a{};
  a.w[i / 64] = 1ull << (i % 64);
  return a;
}

// Typed fixture; Words carries the word count as a type so each test body runs once per field
// width.
template <typename T>
class AimerField : public ::testing::Test {};
template <unsigned W>
struct Words {
  static constexpr unsigned value = W;
};
using FieldSizes = ::testing::Types<Words<2>, Words<3>, Words<4>>;
// Each typed test runs for the 128-, 192- and 256-bit fields, that is, 2, 3 and 4 words.
TYPED_TEST_SUITE(AimerField, FieldSizes);

// x^(n-1) times x is x^n, which reduces to 1 plus the three tail terms. Because output bytes are
// little endian, those terms appear in the first bytes. For the 256-bit field one tail term falls
// in the second byte.
TEST(AimerFieldExamples, TopMonomialTimesX) {
  // The buffer is sized for the largest field, 4 words or 32 bytes; the smaller fields compare
  // only their first 16 or 24 bytes.
  uint8_t out[32];
  aimer_gf<2> a2;
  aimer_gf_mul<2>(a2, monomial<2>(127), monomial<2>(1));
  aimer_gf_to_bytes<2>(out, a2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16),
            std::vector<uint8_t>({0x87, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  aimer_gf<3> a3;
  aimer_gf_mul<3>(a3, monomial<3>(191), monomial<3>(1));
  aimer_gf_to_bytes<3>(out, a3);
  std::vector<uint8_t> want3(24, 0);
  want3[0] = 0x87;
  EXPECT_EQ(std::vector<uint8_t>(out, out + 24), want3);
  aimer_gf<4> a4;
  aimer_gf_mul<4>(a4, monomial<4>(255), monomial<4>(1));
  aimer_gf_to_bytes<4>(out, a4);
  std::vector<uint8_t> want4(32, 0);
  want4[0] = 0x25;
  want4[1] = 0x04;
  EXPECT_EQ(std::vector<uint8_t>(out, out + 32), want4);
}

// The all-ones pair sets every partial product, which gives the largest number of reduction folds.
TYPED_TEST(AimerField, MulMatchesReferenceIncludingAllOnes) {
  constexpr unsigned W = TypeParam::value;
  // The generator is seeded with W, so each width gets its own cases and every run repeats them
  // exactly.
  std::mt19937_64 g(W);
  aimer_gf<W> ones;
  for (auto &w : ones.w) w = ~0ull;
  std::vector<std::pair<aimer_gf<W>, aimer_gf<W>>> cases = {{ones, ones}};
  for (int i = 0; i < 20; ++i) cases.push_back({random_elem<W>(g), random_elem<W>(g)});
  cases.push_back({ones, random_elem<W>(g)});
  for (const auto &c : cases) {
    aimer_gf<W> r;
    aimer_gf_mul<W>(r, c.first, c.second);
    EXPECT_TRUE(same(r, reference_mul<W>(c.first, c.second)));
    // The result may overwrite an operand.
    aimer_gf<W> a = c.first;
    // Result and first operand are the same object here, so the multiply must read all of a before
    // writing any of it.
    aimer_gf_mul<W>(a, a, c.second);
    EXPECT_TRUE(same(a, r));
  }
}

// The portable word product against the bit-by-bit definition, and the
// processor's carry-less multiply (where present) against the portable path.
TYPED_TEST(AimerField, ProductPathsAgree) {
  // Both checks sit in one loop of 200 rounds, with round 0 on all-ones inputs.
  constexpr unsigned W = TypeParam::value;
  std::mt19937_64 g(300 + W);
  for (int t = 0; t < 200; ++t) {
    const uint64_t u = (t == 0) ? ~0ull : g(), v = (t == 0) ? ~0ull : g();
    uint64_t lo, hi, wl = 0, wh = 0;
    // The carry-less 64 x 64 product comes back as a 128-bit value split into its low and high
    // words.
    aimer_clmul64(u, v, &lo, &hi);
    // This is the shift-and-XOR reference: for each set bit i of v, u << i goes into the low word
    // and the bits shifted out go into the high word.
    for (unsigned i = 0; i < 64; ++i)
      if ((v >> i) & 1) {
        wl ^= u << i;
        // When i is 0 nothing spills into the high word, and u >> 64 would be undefined, so that
        // shift is skipped.
        if (i) wh ^= u >> (64 - i);
      }
    ASSERT_EQ(lo, wl);
    ASSERT_EQ(hi, wh);
#if ZELM_X86_64
    // Without the instruction, only the processor-specific half of the round is skipped; the
    // portable check above has already run.
    if (!zelm_cpu_has_pclmul()) continue;
    aimer_gf<W> a = random_elem<W>(g), b = random_elem<W>(g);
    if (t == 0)
      for (unsigned j = 0; j < W; ++j) a.w[j] = b.w[j] = ~0ull;
    // The two arrays hold 2W words each, room for the full unreduced product.
    uint64_t p1[2 * W], p2[2 * W];
    aimer_gf_mul_wide_portable<W>(p1, a, b);
    // if constexpr picks the routine for this width, so only the matching one is instantiated.
    if constexpr (W == 2) aimer_mul_wide_pclmul2(p2, a.w, b.w);
    else if constexpr (W == 3) aimer_mul_wide_pclmul3(p2, a.w, b.w);
    else aimer_mul_wide_pclmul4(p2, a.w, b.w);
    for (unsigned k = 0; k < 2 * W; ++k) ASSERT_EQ(p1[k], p2[k]);
    // Repeated squaring with the instruction against the portable square.
    const unsigned times = static_cast<unsigned>(t % 5);
    aimer_gf<W> sq_fast, sq_slow = a;
    if constexpr (W == 2) aimer_sqr_n_pclmul2(sq_fast.w, a.w, times);
    else if constexpr (W == 3) aimer_sqr_n_pclmul3(sq_fast.w, a.w, times);
    else aimer_sqr_n_pclmul4(sq_fast.w, a.w, times);
    // The reference squares in place 'times' times, giving a^(2^times).
    for (unsigned k = 0; k < times; ++k) aimer_gf_sqr_portable<W>(sq_slow, sq_slow);
    ASSERT_TRUE(same(sq_fast, sq_slow)) << times;
#endif
  }
}

// Products by a fixed element through its rows (the path taken without a
// fast word product), through the rows' table form (verification), eight at
// a time, and directly.
TYPED_TEST(AimerField, ProductByFixedElement) {
  // The constant c gets three product forms.
  constexpr unsigned W = TypeParam::value;
  std::mt19937_64 g(400 + W);
  std::vector<aimer_gf_const_mul<W>> tables(3);
  std::vector<aimer_matrix_table<W>> pub(1);
  for (int t = 0; t < 4; ++t) {
    aimer_gf<W> c = random_elem<W>(g);
    if (t == 0)
      for (auto &w : c.w) w = ~0ull;
    // Forms 0 and 2 get the same flag and form 1 the other. Form 2 additionally receives a table
    // built from its own rows, giving three distinct paths.
    aimer_gf_const_mul_init<W>(&tables[0], c, true);
    aimer_gf_const_mul_init<W>(&tables[1], c, false);
    aimer_gf_const_mul_init<W>(&tables[2], c, true);
    // pub is declared outside the loop and rebuilt each round, so the pointer stored in tables[2]
    // stays valid while that form is applied.
    aimer_matrix_table_init<W>(&pub[0], tables[2].rows);
    tables[2].pub = &pub[0];
    aimer_gf<W> a[8], want[8];
    for (int i = 0; i < 8; ++i) {
      a[i] = random_elem<W>(g);
      aimer_gf<W> r[3];
      // The expected value comes from the general multiply, c times a[i].
      aimer_gf_mul<W>(want[i], c, a[i]);
      for (int k = 0; k < 3; ++k) {
        aimer_gf_const_mul_apply<W>(r[k], tables[k], a[i]);
        EXPECT_TRUE(same(r[k], want[i])) << "form " << k;
      }
    }
    // The eight-at-a-time apply is checked for forms 0 and 1 only.
    for (int k = 0; k < 2; ++k) {
      aimer_gf<W> r[8];
      aimer_gf_const_mul_apply8<W>(r, tables[k], a);
      for (int i = 0; i < 8; ++i) EXPECT_TRUE(same(r[i], want[i])) << "eight at a time, form " << k;
    }
  }
}

TYPED_TEST(AimerField, SquareInverseAndPowers) {
  constexpr unsigned W = TypeParam::value;
  std::mt19937_64 g(100 + W);
  aimer_gf<W> zero{}, one{}, r;
  one.w[0] = 1;
  // Zero has no inverse; the routine is expected to map zero to zero.
  aimer_gf_inv<W>(r, zero);
  EXPECT_TRUE(same(r, zero));
  aimer_gf_inv<W>(r, one);
  EXPECT_TRUE(same(r, one));
  for (int i = 0; i < 8; ++i) {
    const aimer_gf<W> a = random_elem<W>(g);
    aimer_gf<W> sq, m, inv, p;
    aimer_gf_sqr<W>(sq, a);
    aimer_gf_mul<W>(m, a, a);
    EXPECT_TRUE(same(sq, m));
    aimer_gf_inv<W>(inv, a);
    aimer_gf_mul<W>(p, a, inv);
    EXPECT_TRUE(same(p, one));
    // In a field of 2^n elements, raising to the power 2^n returns the element itself, so k = n
    // must give a back. k = 0 is a^1.
    aimer_gf_pow2k<W>(p, a, 64 * W);
    EXPECT_TRUE(same(p, a));
    aimer_gf_pow2k<W>(p, a, 0);
    EXPECT_TRUE(same(p, a));
    // k = 2 gives a^4, which equals (a^2)^2, that is, sq times sq.
    aimer_gf_pow2k<W>(p, a, 2);
    aimer_gf_mul<W>(m, sq, sq);
    EXPECT_TRUE(same(p, m));
  }
}

// a^(2^k) against k portable squarings, for k around the runs that the
// GFNI code takes by one stored matrix (none, one, several, with and
// without leftover squarings) and for the exponents the S-boxes and the
// inversion chain use.
TYPED_TEST(AimerField, PowersOfTwoAgreeWithRepeatedSquaring) {
  constexpr unsigned W = TypeParam::value;
  constexpr unsigned n = 64 * W;
  std::mt19937_64 g(600 + W);
#if ZELM_X86_GFNI
  // run is the number of squarings that one stored GFNI matrix performs.
  constexpr unsigned run = aimer_gfni_frobenius_k<W>;
#else
  // Without GFNI a fixed run length is used, so the same list of exponents is still exercised.
  constexpr unsigned run = 47;
#endif
  // Inputs are x^0, x^1, the top monomial x^(n-1), all ones, and three random elements.
  std::vector<aimer_gf<W>> inputs = {monomial<W>(0), monomial<W>(1), monomial<W>(n - 1)};
  aimer_gf<W> ones;
  for (auto &w : ones.w) w = ~0ull;
  inputs.push_back(ones);
  for (int t = 0; t < 3; ++t) inputs.push_back(random_elem<W>(g));
  // n - 1 is the largest exponent before the power map wraps round to the identity at n.
  for (unsigned k : {0u, 1u, 3u, 11u, 19u, 23u, run - 1, run, run + 1, 2 * run, 2 * run + 1,
                     3 * run + 2, n - 1}) {
    for (const aimer_gf<W> &a : inputs) {
      aimer_gf<W> want = a, got;
      for (unsigned i = 0; i < k; ++i) aimer_gf_sqr_portable<W>(want, want);
      aimer_gf_pow2k<W>(got, a, k);
      EXPECT_TRUE(same(got, want)) << "k = " << k;
#if ZELM_X86_GFNI
      // The stored map alone performs exactly run squarings, so it is compared only at k == run.
      if (k == run && zelm_cpu_has_gfni()) {
        aimer_gfni_frobenius<W>(got.w, a.w);
        EXPECT_TRUE(same(got, want)) << "stored map";
      }
#endif
    }
  }
}

TYPED_TEST(AimerField, MatrixApplication) {
  constexpr unsigned W = TypeParam::value;
  constexpr unsigned n = 64 * W;
  std::mt19937_64 g(200 + W);
  std::vector<aimer_gf<W>> identity(n), rows(n);
  for (unsigned i = 0; i < n; ++i) {
    identity[i] = monomial<W>(i);
    rows[i] = random_elem<W>(g);
  }
  const aimer_gf<W> a = random_elem<W>(g), zero{};
  aimer_gf<W> r;
  // Identity rows (row i is x^i) must return the input unchanged.
  aimer_matrix_apply<W>(r, a, identity.data());
  EXPECT_TRUE(same(r, a));
  // A zero input selects no rows, so the result must be zero whatever the rows hold.
  aimer_matrix_apply<W>(r, zero, rows.data());
  EXPECT_TRUE(same(r, zero));
  aimer_gf<W> want{};
  for (unsigned i = 0; i < n; ++i)
    if ((a.w[i / 64] >> (i % 64)) & 1) aimer_gf_add_to<W>(want, rows[i]);
  aimer_matrix_apply<W>(r, a, rows.data());
  EXPECT_TRUE(same(r, want));
}

// The table form (public vectors) and the eight-vector masked form against
// the row sum bit by bit, on all-ones, single-bit and random vectors; the
// table also with fewer input words, as the layer generation uses it.
TYPED_TEST(AimerField, TableAndEightVectorProductsMatchRowSums) {
  constexpr unsigned W = TypeParam::value;
  constexpr unsigned n = 64 * W;
  std::mt19937_64 g(250 + W);
  std::vector<aimer_gf<W>> rows(n);
  for (auto &r : rows) r = random_elem<W>(g);
  // This row sum is the reference for both the eight-vector form and the table form.
  auto row_sum = [&](const aimer_gf<W> &a) {
    aimer_gf<W> s{};
    for (unsigned i = 0; i < n; ++i)
      if ((a.w[i / 64] >> (i % 64)) & 1) aimer_gf_add_to<W>(s, rows[i]);
    return s;
  };
  std::vector<aimer_matrix_table<W>> table(1);
  aimer_matrix_table_init<W>(&table[0], rows.data());
  aimer_gf<W> in[8], out[8];
  // in[] starts uninitialised, so slot 0 is filled explicitly; slots 1 to 7 are assigned below.
  for (unsigned j = 0; j < W; ++j) in[0].w[j] = ~0ull;
  in[1] = monomial<W>(0);
  // Bits 63 and n - 1 are the top of the first word and of the last word.
  in[2] = monomial<W>(63);
  in[3] = monomial<W>(n - 1);
  for (unsigned p = 4; p < 8; ++p) in[p] = random_elem<W>(g);
  aimer_matrix_apply8<W>(out, in, rows.data());
  for (unsigned p = 0; p < 8; ++p) {
    const aimer_gf<W> want = row_sum(in[p]);
    EXPECT_TRUE(same(out[p], want)) << "eight-vector form, vector " << p;
    aimer_gf<W> got;
    aimer_matrix_table_apply<W>(got, in[p], table[0]);
    EXPECT_TRUE(same(got, want)) << "table form, vector " << p;
  }
  // Output and input are the same array, so the routine must not overwrite a vector before it has
  // read it.
  aimer_matrix_apply8<W>(in, in, rows.data());  // output over its own input
  for (unsigned p = 0; p < 8; ++p) EXPECT_TRUE(same(in[p], out[p]));
  // Only the first word: a table filled for one word, a vector with no bits
  // above it.
  std::vector<aimer_matrix_table<W>> low(1);
  // The table is built for the first word only. Applying it with word count 1 must still match the
  // full row sum, because a has zeros above word 0.
  aimer_matrix_table_init<W>(&low[0], rows.data(), 1);
  aimer_gf<W> a{};
  a.w[0] = g();
  aimer_gf<W> got;
  aimer_matrix_table_apply<W>(got, a, low[0], 1);
  EXPECT_TRUE(same(got, row_sum(a)));
}

// The two-pass triangular product against a times the matrix L U formed
// row by row from explicitly cut factors; the inputs include all ones and
// the monomials at the word edges, where the cut masks change.
TYPED_TEST(AimerField, TriangularPairProductMatchesFormedMatrix) {
  // The row seed matches the seed used for one of the field widths in ProductPathsAgree (300 + W);
  // the two tests still draw independently.
  constexpr unsigned W = TypeParam::value;
  constexpr unsigned n = 64 * W;
  std::mt19937_64 g(300 + W);
  std::vector<aimer_gf<W>> r(n), l(n), u(n), m(n);
  // From the same random row, l[i] keeps the bits below the diagonal and u[i] the bits above. Both
  // have the diagonal bit set, so L is unit lower triangular and U is unit upper triangular.
  for (unsigned i = 0; i < n; ++i) {
    r[i] = random_elem<W>(g);
    l[i] = u[i] = monomial<W>(i);
    for (unsigned b = 0; b < n; ++b) {
      const uint64_t bit = r[i].w[b / 64] & (1ull << (b % 64));
      if (b < i) l[i].w[b / 64] |= bit;
      if (b > i) u[i].w[b / 64] |= bit;
    }
  }
  // m[j] is row j of L times U, so applying m to a gives (a L) U, the product the two-pass routine
  // computes from r directly.
  for (unsigned j = 0; j < n; ++j) aimer_matrix_apply<W>(m[j], l[j], u.data());
  // Monomials 63 and 64 straddle the first word boundary, where the cut masks switch words.
  std::vector<aimer_gf<W>> inputs = {aimer_gf<W>{}, monomial<W>(0), monomial<W>(63),
                                     monomial<W>(64), monomial<W>(n - 1)};
  aimer_gf<W> ones;
  for (auto &w : ones.w) w = ~0ull;
  inputs.push_back(ones);
  for (int t = 0; t < 8; ++t) inputs.push_back(random_elem<W>(g));
  for (const aimer_gf<W> &a : inputs) {
    aimer_gf<W> got, want;
    aimer_lu_apply<W>(got, a, r.data());
    aimer_matrix_apply<W>(want, a, m.data());
    EXPECT_TRUE(same(got, want));
    // Output and input share storage here.
    aimer_lu_apply<W>(got, got, r.data());  // output over its own input
    aimer_matrix_apply<W>(want, want, m.data());
    EXPECT_TRUE(same(got, want));
  }
}

#if ZELM_X86_GFNI
// The GFNI product of eight vectors by a sum of two matrices against the
// masked row product, including all-ones and single-bit vectors.
TYPED_TEST(AimerField, GfniMatrixProductMatchesRows) {
  constexpr unsigned W = TypeParam::value;
  constexpr unsigned n = 64 * W;
  // The test is skipped at run time when the processor lacks GFNI.
  if (!zelm_cpu_has_gfni()) GTEST_SKIP() << "no GFNI";
  std::mt19937_64 g(500 + W);
  for (int t = 0; t < 4; ++t) {
    std::vector<aimer_gf<W>> rows(2 * n);
    for (auto &r : rows) r = random_elem<W>(g);
    // Each matrix takes 64 W * W words in block form. Two matrices are built, from rows[0..n) and
    // from rows[n..2n).
    std::vector<uint64_t> blocks(2 * 64 * W * W);
    aimer_gfni_blocks<W>(blocks.data(), rows[0].w);
    aimer_gfni_blocks<W>(blocks.data() + 64 * W * W, rows[n].w);
    const uint64_t *bl[2] = {blocks.data(), blocks.data() + 64 * W * W};
    aimer_gf<W> in[8][2], out[8];
    const uint64_t *ip[8];
    uint64_t *op[8];
    for (unsigned p = 0; p < 8; ++p) {
      in[p][0] = random_elem<W>(g);
      in[p][1] = random_elem<W>(g);
      ip[p] = in[p][0].w;
      op[p] = out[p].w;
    }
    // Vector 0 is all ones in both halves.
    for (unsigned j = 0; j < W; ++j) in[0][0].w[j] = in[0][1].w[j] = ~0ull;
    // Vector 1 has single bits that move inward from both ends as t grows.
    in[1][0] = monomial<W>(t);
    in[1][1] = monomial<W>(n - 1 - t);
    // The final 2 is the number of matrix and input pairs whose products are summed per output
    // vector.
    aimer_gfni_apply8<W>(op, ip, bl, 2);
    for (unsigned p = 0; p < 8; ++p) {
      aimer_gf<W> a, b;
      // The expected value is in[p][0] times the first matrix plus in[p][1] times the second.
      aimer_matrix_apply<W>(a, in[p][0], rows.data());
      aimer_matrix_apply<W>(b, in[p][1], rows.data() + n);
      aimer_gf_add_to<W>(a, b);
      EXPECT_TRUE(same(a, out[p])) << "vector " << p;
    }
  }
}
#endif

TYPED_TEST(AimerField, BytesRoundTripLittleEndian) {
  constexpr unsigned W = TypeParam::value;
  uint8_t in[8 * W], out[8 * W];
  // Every byte position gets a different value, so any reordering of bytes or words shows up.
  for (unsigned k = 0; k < 8 * W; ++k) in[k] = static_cast<uint8_t>(0x11 * k + 3);
  aimer_gf<W> a;
  aimer_gf_from_bytes<W>(a, in);
  // Little endian: byte 0 is the low byte of word 0, and the last byte is the top byte of word W -
  // 1.
  EXPECT_EQ(a.w[0] & 0xFF, in[0]);
  EXPECT_EQ(a.w[W - 1] >> 56, in[8 * W - 1]);
  aimer_gf_to_bytes<W>(out, a);
  EXPECT_EQ(std::vector<uint8_t>(in, in + 8 * W), std::vector<uint8_t>(out, out + 8 * W));
}

}  // namespace
