// The arm64 twins of the field code (masked and table matrix products,
// carry-less products) against the portable code and a bit-by-bit row sum.  Elsewhere the same cases check the dispatched
// routines, which then run the portable code.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "aimer/field.h"

namespace {

template <unsigned W>
aimer_gf<W> row_sum(const aimer_gf<W> &a, const std::vector<aimer_gf<W>> &rows) {
  aimer_gf<W> r{};
  for (unsigned i = 0; i < 64 * W; ++i)
    for (unsigned k = 0; k < W; ++k) r.w[k] ^= rows[i].w[k] & (0 - ((a.w[i / 64] >> (i % 64)) & 1));
  return r;
}

// Input vectors that show a lane or shift mistake: zero, all ones, each
// single bit at the ends of the words and of the pairs, alternating bits,
// and random words.
template <unsigned W>
std::vector<aimer_gf<W>> probe_vectors(std::mt19937_64 &g) {
  std::vector<aimer_gf<W>> v;
  aimer_gf<W> a{};
  v.push_back(a);
  for (auto &w : a.w) w = ~0ull;
  v.push_back(a);
  for (unsigned i : {0u, 1u, 2u, 62u, 63u, 64u, 65u, 127u, 128u, 191u, 192u, 255u}) {
    if (i >= 64 * W) continue;
    aimer_gf<W> b{};
    b.w[i / 64] = 1ull << (i % 64);
    v.push_back(b);
  }
  for (uint64_t pattern : {0x5555555555555555ull, 0xAAAAAAAAAAAAAAAAull}) {
    for (auto &w : a.w) w = pattern;
    v.push_back(a);
  }
  for (int t = 0; t < 20; ++t) {
    for (auto &w : a.w) w = g();
    v.push_back(a);
  }
  return v;
}

template <unsigned W>
void check_matrix_twin() {
  std::mt19937_64 g(900 + W);
  std::vector<aimer_gf<W>> rows(64 * W);
  for (auto &r : rows)
    for (auto &w : r.w) w = g();
  std::vector<aimer_matrix_table<W>> table(1);
  aimer_matrix_table_init<W>(table.data(), rows.data());
  for (aimer_gf<W> a : probe_vectors<W>(g)) {
    for (unsigned words = 1; words <= W; ++words) {
      for (unsigned k = words; k < W; ++k) a.w[k] = 0;  // the words not named are zero
      const aimer_gf<W> want = row_sum<W>(a, rows);
      aimer_gf<W> port, got;
      aimer_matrix_apply_portable<W>(port, a, rows.data(), words);
      aimer_matrix_apply<W>(got, a, rows.data(), words);
      for (unsigned k = 0; k < W; ++k) {
        ASSERT_EQ(port.w[k], want.w[k]) << "portable, words " << words << ", word " << k;
        ASSERT_EQ(got.w[k], want.w[k]) << "dispatched, words " << words << ", word " << k;
      }
      aimer_matrix_table_apply<W>(got, a, table[0], words);
      for (unsigned k = 0; k < W; ++k)
        ASSERT_EQ(got.w[k], want.w[k]) << "table, words " << words << ", word " << k;
#if ZELM_ARM64
      // The twin itself, also when the portable switch is on.
      aimer_gf<W> neon;
      aimer_matrix_apply_neon<W>(neon.w, a.w, rows[0].w, words);
      for (unsigned k = 0; k < W; ++k)
        ASSERT_EQ(neon.w[k], want.w[k]) << "NEON, words " << words << ", word " << k;
#if ZELM_ARM64_SHA3
      if (zelm_cpu_has_sha3()) {
        aimer_matrix_apply_sha3<W>(neon.w, a.w, rows[0].w, words);
        for (unsigned k = 0; k < W; ++k)
          ASSERT_EQ(neon.w[k], want.w[k]) << "SHA3, words " << words << ", word " << k;
      }
#endif
      aimer_matrix_table_apply_neon<W>(neon.w, a.w, table[0].t[0][0].w, words);
      for (unsigned k = 0; k < W; ++k)
        ASSERT_EQ(neon.w[k], want.w[k]) << "NEON table, words " << words << ", word " << k;
#endif
    }
  }
}

TEST(AimerFieldArm64, MatrixProductsMatchRowSum) {
  check_matrix_twin<2>();
  check_matrix_twin<3>();
  check_matrix_twin<4>();
}

// The factored product a L U against the row sums by L and U formed bit by
// bit from the same rows (bits below / above the diagonal, diagonal set).
template <unsigned W>
void check_lu_twin() {
  std::mt19937_64 g(970 + W);
  std::vector<aimer_gf<W>> rows(64 * W), lower(64 * W), upper(64 * W);
  for (unsigned i = 0; i < 64 * W; ++i) {
    for (unsigned k = 0; k < W; ++k) {
      rows[i].w[k] = g();
      const unsigned lo = 64 * k, bit = i;  // bits lo .. lo + 63 of the row
      uint64_t below = bit <= lo ? 0 : bit >= lo + 64 ? ~0ull : (1ull << (bit - lo)) - 1;
      uint64_t diag = bit / 64 == k ? 1ull << (bit % 64) : 0;
      lower[i].w[k] = (rows[i].w[k] & below) | diag;
      upper[i].w[k] = (rows[i].w[k] & ~below & ~diag) | diag;
    }
  }
  for (const aimer_gf<W> &a : probe_vectors<W>(g)) {
    const aimer_gf<W> want = row_sum<W>(row_sum<W>(a, lower), upper);
    aimer_gf<W> got;
    aimer_lu_apply<W>(got, a, rows.data());
    for (unsigned k = 0; k < W; ++k) ASSERT_EQ(got.w[k], want.w[k]) << "dispatched, word " << k;
#if ZELM_ARM64
    aimer_lu_apply_neon<W>(got.w, a.w, rows[0].w);
    for (unsigned k = 0; k < W; ++k) ASSERT_EQ(got.w[k], want.w[k]) << "NEON, word " << k;
#endif
  }
}

TEST(AimerFieldArm64, FactoredProductMatchesRowSums) {
  check_lu_twin<2>();
  check_lu_twin<3>();
  check_lu_twin<4>();
}

// The carry-less multiply twin: full products and squares of random and
// extreme elements against the portable word products.
template <unsigned W>
void check_pmull_twin() {
  std::mt19937_64 g(950 + W);
  std::vector<aimer_gf<W>> v = probe_vectors<W>(g);
  for (const aimer_gf<W> &a : v) {
    for (const aimer_gf<W> &b : v) {
      uint64_t want[2 * W], got[2 * W];
      aimer_gf_mul_wide_portable<W>(want, a, b);
      aimer_gf_mul_wide<W>(got, a, b);
      for (unsigned k = 0; k < 2 * W; ++k) ASSERT_EQ(got[k], want[k]) << "dispatched, word " << k;
#if ZELM_ARM64
      if (!zelm_cpu_has_pmull()) continue;
      aimer_mul_wide_pmull<W>(got, a.w, b.w);
      for (unsigned k = 0; k < 2 * W; ++k) ASSERT_EQ(got[k], want[k]) << "PMULL, word " << k;
#endif
    }
    aimer_gf<W> want = a, got;
    for (unsigned i = 0; i < 5; ++i) aimer_gf_sqr_portable<W>(want, want);
    aimer_gf_pow2k<W>(got, a, 5);
    for (unsigned k = 0; k < W; ++k) ASSERT_EQ(got.w[k], want.w[k]) << "a^32, word " << k;
#if ZELM_ARM64
    if (!zelm_cpu_has_pmull()) continue;
    uint64_t wide[2 * W];
    aimer_sqr_wide_pmull<W>(wide, a.w);
    aimer_gf_reduce<W>(got, wide);
    aimer_gf_sqr_portable<W>(want, a);
    for (unsigned k = 0; k < W; ++k) ASSERT_EQ(got.w[k], want.w[k]) << "PMULL square, word " << k;
    // Squaring chains as the inversion and the S-boxes run them (the chain
    // keeps the element in vector registers between squarings), and the
    // reduced product.
    want = a;
    unsigned done = 0;
    for (unsigned len : {0u, 1u, 2u, 19u, 64u * W - 1}) {
      for (; done < len; ++done) aimer_gf_sqr_portable<W>(want, want);
      aimer_gf_sqr_n_pmull<W>(got, a, len);
      for (unsigned k = 0; k < W; ++k)
        ASSERT_EQ(got.w[k], want.w[k]) << "PMULL a^(2^" << len << "), word " << k;
    }
    for (const aimer_gf<W> &b : v) {
      uint64_t wide_ab[2 * W];
      aimer_gf_mul_wide_portable<W>(wide_ab, a, b);
      aimer_gf_reduce<W>(want, wide_ab);
      aimer_gf_mul_pmull<W>(got, a, b);
      for (unsigned k = 0; k < W; ++k) ASSERT_EQ(got.w[k], want.w[k]) << "PMULL a b, word " << k;
    }
#endif
  }
}

TEST(AimerFieldArm64, CarrylessProductsMatchPortable) {
#if ZELM_ARM64
  // Every arm64 CPU the package is checked on has the instruction.
  EXPECT_TRUE(zelm_cpu_has_pmull());
#endif
  check_pmull_twin<2>();
  check_pmull_twin<3>();
  check_pmull_twin<4>();
}

}  // namespace
