// The S-box, the public matrices derived from iv, the one-way function and
// key generation.
#include <gtest/gtest.h>

#include <bitset>
#include <cstring>
#include <random>
#include <vector>

#include "aimer/aim.h"
#include "alloc_seam.h"
#include "aimer/params.h"
#include "binding/registry.h"
#include "support/test_rng.h"

namespace {

// Fills every 64-bit word from the seeded generator, so each typed test sees a repeatable sequence
// of elements.
template <class P>
aimer_elem<P> random_elem(std::mt19937_64 &g) {
  aimer_elem<P> a;
  for (auto &w : a.w) w = g();
  return a;
}

template <class P>
bool same(const aimer_elem<P> &a, const aimer_elem<P> &b) {
  return std::memcmp(a.w, b.w, sizeof a.w) == 0;
}

// Bit i sits in word i / 64 at position i % 64; for example, bit 70 is bit 6 of w[1].
template <class P>
bool bit(const aimer_elem<P> &a, unsigned i) {
  return (a.w[i / 64] >> (i % 64)) & 1;
}

// Picks SHAKE128 or SHAKE256 by the variant's xof_shake128 flag, so the test can rebuild the same
// raw stream that aimer_generate_public_matrices reads.
template <class P>
void xof(uint8_t *out, size_t n, const uint8_t *in, size_t inlen) {
  if (P::xof_shake128) shake128(out, n, in, inlen); else shake256(out, n, in, inlen);
}

template <typename T>
class AimerOwf : public ::testing::Test {};
using Variants = ::testing::Types<aimer_params_128f, aimer_params_192f, aimer_params_256f>;
TYPED_TEST_SUITE(AimerOwf, Variants, ::testing::internal::DefaultNameGenerator);

// For each exponent, zero and one must both map to zero, and for random t the product t·S(t) must
// equal aimer_gf_pow2k(t, e) with its lowest bit flipped.
TYPED_TEST(AimerOwf, SboxZeroOneAndRelation) {
  using P = TypeParam;
  // Seeding with P::W gives each variant a fixed but different sequence.
  std::mt19937_64 g(P::W);
  aimer_elem<P> zero{}, one{}, r;
  one.w[0] = 1;
  for (unsigned e : P::exps) {
    aimer_sbox<P>(r, zero, e);
    EXPECT_TRUE(same<P>(r, zero));
    aimer_sbox<P>(r, one, e);
    EXPECT_TRUE(same<P>(r, zero));
    for (int i = 0; i < 3; ++i) {
      const aimer_elem<P> t = random_elem<P>(g);
      aimer_elem<P> lhs, rhs;
      aimer_sbox<P>(r, t, e);
      aimer_gf_mul<P::W>(lhs, t, r);
      aimer_gf_pow2k<P::W>(rhs, t, e);
      rhs.w[0] ^= 1;
      EXPECT_TRUE(same<P>(lhs, rhs));
    }
  }
}

// The S-boxes that share one inversion give aimer_sbox's outputs for
// non-zero inputs (1 among them), and all zeros once any input is zero.
TYPED_TEST(AimerOwf, SboxesSharingAnInversion) {
  using P = TypeParam;
  std::mt19937_64 g(40 + P::W);
  // zero_at == P::ell is the pass with no zero input; zero_at == 0 overwrites the forced 1 in
  // t[0].
  for (unsigned zero_at = 0; zero_at <= P::ell; ++zero_at) {
    aimer_elem<P> t[P::ell], s[P::ell];
    for (auto &x : t) x = random_elem<P>(g);
    t[0] = aimer_elem<P>{};
    t[0].w[0] = 1;
    if (zero_at < P::ell) t[zero_at] = aimer_elem<P>{};
    aimer_sboxes_nonzero<P, P::ell>(s, t, P::exps);
    for (unsigned i = 0; i < P::ell; ++i) {
      aimer_elem<P> want{};
      // want stays all zero whenever any input was zeroed, so each output must then be zero.
      if (zero_at == P::ell) aimer_sbox<P>(want, t[i], P::exps[i]);
      EXPECT_TRUE(same<P>(s[i], want)) << "zero at " << zero_at << ", S-box " << i;
    }
  }
  // A single S-box is aimer_sbox itself.
  const aimer_elem<P> t = random_elem<P>(g);
  aimer_elem<P> s, want;
  // P::exps + P::ell passes the exponent after the first ell, so exps has at least ell + 1
  // entries.
  aimer_sboxes_nonzero<P, 1>(&s, &t, P::exps + P::ell);
  aimer_sbox<P>(want, t, P::exps[P::ell]);
  EXPECT_TRUE(same<P>(s, want));
}

// Rebuilds U and L from the raw XOF stream and checks their diagonals, the
// product M = L U, the stream order and the constants after the matrices.
TYPED_TEST(AimerOwf, PublicMatricesAreLTimesU) {
  using P = TypeParam;
  constexpr unsigned n = 64 * P::W, B = P::B;
  uint8_t iv[B];
  for (unsigned k = 0; k < B; ++k) iv[k] = static_cast<uint8_t>(7 * k + 1);
  // The stream holds 2·ell matrices of n rows, then ell + 1 constants, each entry B bytes; with
  // ell 2, n 128 and B 16 that is (512 + 3)·16 = 8240 bytes.
  std::vector<uint8_t> stream((2 * P::ell * n + P::ell + 1) * B);
  xof<P>(stream.data(), stream.size(), iv, B);
  std::vector<aimer_public_matrices<P>> pm(1);
  aimer_generate_public_matrices<P>(pm.data(), iv);

  // Row i of matrix k is drawn at offset (k·n + i)·B; that one draw gives U row i its bits above i
  // and L row i its bits below i, both with the diagonal bit set.
  for (unsigned k = 0; k < 2 * P::ell; ++k) {
    std::vector<aimer_elem<P>> u(n), l(n);
    for (unsigned i = 0; i < n; ++i) {
      aimer_elem<P> r;
      aimer_gf_from_bytes<P::W>(r, stream.data() + (k * n + i) * B);
      u[i] = {};
      l[i] = {};
      for (unsigned b = 0; b < n; ++b) {
        const bool keep = (b > i) ? bit<P>(r, b) : false;
        const bool keepl = (b < i) ? bit<P>(r, b) : false;
        if (keep || b == i) u[i].w[b / 64] |= 1ull << (b % 64);
        if (keepl || b == i) l[i].w[b / 64] |= 1ull << (b % 64);
      }
    }
    EXPECT_TRUE(bit<P>(u[0], 0) && bit<P>(l[0], 0));
    EXPECT_TRUE(bit<P>(u[n - 1], n - 1) && bit<P>(l[n - 1], n - 1));
    // L_0 is exactly 1 and U_(n-1) exactly x^(n-1).
    aimer_elem<P> one{}, top{};
    one.w[0] = 1;
    top.w[P::W - 1] = 1ull << 63;
    EXPECT_TRUE(same<P>(l[0], one));
    EXPECT_TRUE(same<P>(u[n - 1], top));
    // Row j of M is the XOR of the U rows selected by the bits of L row j, which is L·U over
    // GF(2).
    for (unsigned j = 0; j < n; ++j) {
      aimer_elem<P> want{};
      for (unsigned b = 0; b < n; ++b)
        if (bit<P>(l[j], b)) aimer_gf_add_to<P::W>(want, u[b]);
      ASSERT_TRUE(same<P>(pm[0].matrices[k][j], want)) << "matrix " << k << " row " << j;
    }
  }
  // The ell + 1 constants follow directly after all 2·ell matrices in the stream.
  for (unsigned i = 0; i <= P::ell; ++i) {
    aimer_elem<P> c;
    aimer_gf_from_bytes<P::W>(c, stream.data() + (2 * P::ell * n + i) * B);
    EXPECT_TRUE(same<P>(pm[0].constants[i], c));
  }
}

// A pt that makes the first S-box input zero, found by solving
// pt M_0 = c_0 over GF(2); the one-way function must refuse it.
TYPED_TEST(AimerOwf, ZeroSboxInputIsRefused) {
  using P = TypeParam;
  constexpr unsigned n = 64 * P::W, B = P::B;
  uint8_t iv[B] = {42}, pt_bytes[B], ct[B];
  std::memset(ct, 0xEE, B);
  std::vector<aimer_public_matrices<P>> pm(1);
  aimer_generate_public_matrices<P>(pm.data(), iv);
  // std::bitset<256> holds at most 256 columns, so this assumes n ≤ 256.
  std::vector<std::bitset<256>> rows(n), comb(n);
  // comb starts as the identity and records every row operation, so once rows is reduced to the
  // identity, comb holds the inverse of M_0.
  for (unsigned i = 0; i < n; ++i) {
    for (unsigned b = 0; b < n; ++b) rows[i][b] = bit<P>(pm[0].matrices[0][i], b);
    comb[i][i] = 1;
  }
  // This is Gauss-Jordan elimination over GF(2): find a pivot, swap it into place, then XOR it
  // into every other row that has a 1 in the column.
  for (unsigned col = 0; col < n; ++col) {
    unsigned piv = col;
    while (piv < n && !rows[piv][col]) ++piv;
    ASSERT_LT(piv, n) << "the matrix must be invertible";
    std::swap(rows[piv], rows[col]);
    std::swap(comb[piv], comb[col]);
    for (unsigned r = 0; r < n; ++r)
      if (r != col && rows[r][col]) {
        rows[r] ^= rows[col];
        comb[r] ^= comb[col];
      }
  }
  // Since comb·M_0 = I, XORing the comb rows chosen by the bits of c_0 gives pt with pt·M_0 = c_0,
  // which makes pt·M_0 + c_0 zero.
  std::bitset<256> pt;
  for (unsigned b = 0; b < n; ++b)
    if (bit<P>(pm[0].constants[0], b)) pt ^= comb[b];
  aimer_elem<P> e{};
  for (unsigned b = 0; b < n; ++b)
    if (pt[b]) e.w[b / 64] |= 1ull << (b % 64);
  aimer_gf_to_bytes<P::W>(pt_bytes, e);
  aimer_elem<P> x;
  // The first S-box input is recomputed with the library's own routines and must be zero before
  // the refusal is tested.
  aimer_matrix_apply<P::W>(x, e, pm[0].matrices[0]);
  aimer_gf_add_to<P::W>(x, pm[0].constants[0]);
  ASSERT_TRUE(aimer_gf_is_zero<P::W>(x));

  // The refusal must return -1 and leave ct at its 0xEE fill.
  EXPECT_EQ(aimer_owf<P>(ct, pt_bytes, iv), -1);
  for (unsigned k = 0; k < B; ++k) EXPECT_EQ(ct[k], 0xEE);
  // Flipping bit 0 changes the S-box input by row 0 of the invertible M_0, which is non-zero, so
  // the call now succeeds.
  pt_bytes[0] ^= 1;
  EXPECT_EQ(aimer_owf<P>(ct, pt_bytes, iv), 0);
}

const char *const kIds[] = {"aimer-128f", "aimer-128s", "aimer-192f",
                            "aimer-192s", "aimer-256f", "aimer-256s"};

TEST(AimerKeypair, FormatsDrawsAndFailures) {
  for (const char *id : kIds) {
    SCOPED_TRACE(id);
    const sig_scheme *row = find_sig_scheme(id);
    ASSERT_NE(row, nullptr);
    // The public key is two B-byte fields; the checks below show sk starts with pt followed by a
    // copy of pk.
    const size_t B = row->public_key_bytes / 2;
    std::vector<uint8_t> pk(row->public_key_bytes), sk(row->secret_key_bytes);
    uint8_t seed[48] = {1, 2, 3};
    test_rng_seed(seed);
    ASSERT_EQ(row->keypair(pk.data(), sk.data()), 0);
    EXPECT_EQ(test_rng_calls(), 2u);  // pt, then iv
    EXPECT_TRUE(std::equal(pk.begin(), pk.end(), sk.begin() + B));

    // The same two draws, taken by hand: pt first, iv second.
    uint8_t draws[64];
    test_rng_seed(seed);
    random_bytes(draws, B);
    random_bytes(draws + B, B);
    EXPECT_TRUE(std::equal(sk.begin(), sk.begin() + 2 * B, draws));

    // Failing either the pt draw (k = 1) or the iv draw (k = 2) must give -1 with both outputs
    // left at 0xAA.
    for (unsigned long k : {1ul, 2ul}) {
      std::vector<uint8_t> pk2(pk.size(), 0xAA), sk2(sk.size(), 0xAA);
      test_rng_seed(seed);
      test_rng_fail_at(k);
      EXPECT_EQ(row->keypair(pk2.data(), sk2.data()), -1);
      test_rng_fail_at(0);
      EXPECT_EQ(pk2, std::vector<uint8_t>(pk.size(), 0xAA));
      EXPECT_EQ(sk2, std::vector<uint8_t>(sk.size(), 0xAA));
    }
    EXPECT_EQ(row->keypair(nullptr, sk.data()), -1);
    EXPECT_EQ(row->keypair(pk.data(), nullptr), -1);

    // A failed first heap allocation must give -2, leave no block live and leave pk untouched.
    std::vector<uint8_t> pk3(pk.size(), 0xAA);
    alloc_seam::arm(1);
    EXPECT_EQ(row->keypair(pk3.data(), sk.data()), -2);
    alloc_seam::arm(0);
    EXPECT_EQ(alloc_seam::live, 0);
    EXPECT_EQ(pk3, std::vector<uint8_t>(pk.size(), 0xAA));
  }
}

// For aimer-128f, B is 16 and sk is pt, iv, ct in 16-byte fields, so aimer_owf(pt, iv) must
// reproduce the third field.
TEST(AimerKeypair, CiphertextIsTheOneWayFunctionOfTheSecret) {
  uint8_t pk[32], sk[48], ct[16];
  uint8_t seed[48] = {9};
  test_rng_seed(seed);
  ASSERT_EQ(find_sig_scheme("aimer-128f")->keypair(pk, sk), 0);
  ASSERT_EQ(aimer_owf<aimer_params_128f>(ct, sk, sk + 16), 0);
  EXPECT_EQ(std::memcmp(ct, sk + 32, 16), 0);
}

}  // namespace
