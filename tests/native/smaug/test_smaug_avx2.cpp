// The AVX2 (and AVX-512VL) code against the portable code, called directly, on random
// inputs of every shape the scheme uses (and full 16-bit operands).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "smaug_test_util.h"
#include "support/cpu_guard.h"

#if ZELM_X86_VECTOR

namespace {

// Compares each vector module product with its portable twin on identical inputs, word for word
// over all 16 bits rather than the low 13; both b results start from the same e, the matrix and e
// are left-aligned at log_q bits and c1 at log_p bits.
template <class P>
void check_avx2_module_products() {
  constexpr unsigned k = P::smaug_k;
  constexpr unsigned sq = 16 - P::smaug_log_q;
  constexpr unsigned sp = 16 - P::smaug_log_p;
  std::mt19937 rng(40 + k);
  for (int trial = 0; trial < 8; trial++) {
    smaug_matrix<P> a;
    smaug_polyvec<P> s, e, c1;
    for (auto &entry : a.entry)
      for (auto &c : entry.coeffs) c = static_cast<uint16_t>(rng() << sq);
    for (unsigned i = 0; i < k; i++) {
      s.vec[i] = random_ternary(rng);
      if (trial == 1)  // the -2 a crafted secret key can hold, and extremes
        for (unsigned c = 0; c < smaug_n; c += 3) s.vec[i].coeffs[c] = 0xFFFE;
      for (auto &c : e.vec[i].coeffs) c = static_cast<uint16_t>(rng() << sq);
      for (auto &c : c1.vec[i].coeffs) c = static_cast<uint16_t>(rng() << sp);
    }
    // Every matrix entry at 0x8000, the most negative left-aligned value.
    if (trial == 1)
      for (auto &entry : a.entry)
        for (auto &c : entry.coeffs) c = static_cast<uint16_t>(0x8000);

    smaug_polyvec<P> b_fast = e, b_slow = e, u_fast, u_slow;
    smaug_matrix_mul_sub_avx2<P>(&b_fast, &a, &s);
    smaug_matrix_mul_sub_portable<P>(&b_slow, &a, &s);
    smaug_matrix_transpose_mul_avx2<P>(&u_fast, &a, &s);
    smaug_matrix_transpose_mul_portable<P>(&u_slow, &a, &s);
    smaug_poly t_fast = random_poly(rng), t_slow = t_fast;
    smaug_inner_product_add_avx2<P>(&t_fast, &c1, &s, sp);
    smaug_inner_product_add_portable<P>(&t_slow, &c1, &s, sp);
    for (unsigned i = 0; i < k; i++)
      for (unsigned c = 0; c < smaug_n; c++) {
        ASSERT_EQ(b_fast.vec[i].coeffs[c], b_slow.vec[i].coeffs[c]) << i << " " << c;
        ASSERT_EQ(u_fast.vec[i].coeffs[c], u_slow.vec[i].coeffs[c]) << i << " " << c;
      }
    for (unsigned c = 0; c < smaug_n; c++) ASSERT_EQ(t_fast.coeffs[c], t_slow.coeffs[c]) << c;

    // Encryption's two products sharing one evaluation of the ternary
    // vector, against the separate portable products (b is the e above).
    smaug_polyvec<P> u_both;
    smaug_poly t_both = random_poly(rng), t_apart = t_both;
    smaug_encrypt_products_avx2<P>(&u_both, &t_both, &a, &e, &s);
    // The t half of the combined product must equal the inner product of e and s with the log_q
    // shift, and its u half the portable transpose product.
    smaug_inner_product_add_portable<P>(&t_apart, &e, &s, sq);
    for (unsigned i = 0; i < k; i++)
      for (unsigned c = 0; c < smaug_n; c++)
        ASSERT_EQ(u_both.vec[i].coeffs[c], u_slow.vec[i].coeffs[c]) << i << " " << c;
    for (unsigned c = 0; c < smaug_n; c++) ASSERT_EQ(t_both.coeffs[c], t_apart.coeffs[c]) << c;

    // The AVX-512VL twins against the same portable results.
    if (!zelm_use_avx512vl()) continue;
    smaug_polyvec<P> b_vl = e, u_vl;
    smaug_matrix_mul_sub_avx512vl<P>(&b_vl, &a, &s);
    // Each twin pair starts from the same fresh random t.
    smaug_poly t_start = random_poly(rng), t_vl_sum = t_start, t_slow_sum = t_start;
    smaug_inner_product_add_avx512vl<P>(&t_vl_sum, &c1, &s, sp);
    smaug_inner_product_add_portable<P>(&t_slow_sum, &c1, &s, sp);
    smaug_poly t_vl_enc = t_start, t_slow_enc = t_start;
    // u_vl comes from the combined encryption products and is compared with the portable transpose
    // product.
    smaug_encrypt_products_avx512vl<P>(&u_vl, &t_vl_enc, &a, &e, &s);
    smaug_inner_product_add_portable<P>(&t_slow_enc, &e, &s, sq);
    for (unsigned i = 0; i < k; i++)
      for (unsigned c = 0; c < smaug_n; c++) {
        ASSERT_EQ(b_vl.vec[i].coeffs[c], b_slow.vec[i].coeffs[c]) << i << " " << c;
        ASSERT_EQ(u_vl.vec[i].coeffs[c], u_slow.vec[i].coeffs[c]) << i << " " << c;
      }
    for (unsigned c = 0; c < smaug_n; c++) {
      ASSERT_EQ(t_vl_sum.coeffs[c], t_slow_sum.coeffs[c]) << c;
      ASSERT_EQ(t_vl_enc.coeffs[c], t_slow_enc.coeffs[c]) << c;
    }
  }
}

template <class P>
class SmaugAvx2Variants : public ::testing::Test {};
// This suite covers TiMER too; the one below only the three SMAUG-T sets.
TYPED_TEST_SUITE(SmaugAvx2Variants, AllVariants, VariantNames);

template <class P>
class SmaugAvx2SmaugT : public ::testing::Test {};
TYPED_TEST_SUITE(SmaugAvx2SmaugT, SmaugTVariants, VariantNames);

TYPED_TEST(SmaugAvx2Variants, ModuleProductsEqualPortable) {
  ZELM_SKIP_WITHOUT_AVX2();
  check_avx2_module_products<TypeParam>();
}

// The evaluate / multiply / interpolate steps on full 16-bit operands, summed
// over several terms, against schoolbook modulo 2^13: with the 256-bit
// pointwise step, and the 512-bit one where the CPU has AVX-512VL.
void check_lazy_product(bool wide) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 6; trial++) {
    smaug_prod_acc acc;
    // The accumulator must be zeroed before the first product is added.
    smaug_prod_zero_avx2<P128>(&acc);
    smaug_poly want{};
    for (int term = 0; term < 3; term++) {
      smaug_poly a = random_poly(rng), b = random_poly(rng);
      if (trial == 0)
        for (unsigned c = 0; c < smaug_n; c++) a.coeffs[c] = b.coeffs[c] = 0xFFFF;
      smaug_poly_eval ea, eb;
      if (wide) {
        smaug_poly_eval_avx2<P128, true>(&ea, &a, 0);
        smaug_poly_eval_avx2<P128, true>(&eb, &b, 0);
        smaug_prod_mul_acc_avx512<P128>(&acc, &ea, &eb);
      } else {
        smaug_poly_eval_avx2<P128>(&ea, &a, 0);
        smaug_poly_eval_avx2<P128>(&eb, &b, 0);
        smaug_prod_mul_acc_avx2<P128>(&acc, &ea, &eb);
      }
      smaug_poly p = schoolbook_product(a, b);
      for (unsigned c = 0; c < smaug_n; c++)
        want.coeffs[c] = static_cast<uint16_t>(want.coeffs[c] + p.coeffs[c]);
    }
    smaug_poly got;
    if (wide)
      smaug_prod_interpolate_avx2<P128, true>(&got, &acc);
    else
      smaug_prod_interpolate_avx2<P128>(&got, &acc);
    for (unsigned c = 0; c < smaug_n; c++)
      ASSERT_EQ(got.coeffs[c] & 0x1FFF, want.coeffs[c] & 0x1FFF) << trial << " " << c;
  }
}

TEST(SmaugAvx2, LazyProductMatchesSchoolbook) {
  ZELM_SKIP_WITHOUT_AVX2();
  check_lazy_product(false);
}

TEST(SmaugAvx2, WideLazyProductMatchesSchoolbook) {
  ZELM_SKIP_WITHOUT_AVX512VL();
  check_lazy_product(true);
}

// The vector unpack must place each W-bit value at the top of its word, equal to the portable
// unpack shifted left by 16 - W. The buffer has 16 bytes beyond the 32 W that 256 values of W bits
// occupy, and trial 0 sets all of it to 0xFF.
template <unsigned W>
void check_unpack_left() {
  std::mt19937 rng(90 + W);
  uint8_t bytes[32 * W + 16];
  for (int trial = 0; trial < 4; trial++) {
    fill_random(bytes, sizeof bytes, rng);
    if (trial == 0)
      for (auto &b : bytes) b = 0xFF;
    smaug_poly fast, slow;
    smaug_unpack_left_avx2<P192, W>(&fast, bytes);
    smaug_unpack_bits<P192, W>(&slow, bytes);
    for (unsigned c = 0; c < smaug_n; c++)
      ASSERT_EQ(fast.coeffs[c], static_cast<uint16_t>(slow.coeffs[c] << (16 - W))) << W << " " << c;
  }
}

TEST(SmaugAvx2, UnpackLeftAlignedEqualsPortable) {
  ZELM_SKIP_WITHOUT_AVX2();
  check_unpack_left<10>();
  // Only widths 10 and 11 are tried, on P192.
  check_unpack_left<11>();
}

// Both outputs start as 0x5A bytes; the statuses must agree, and coefficients are compared only
// when sampling succeeded.
template <class P>
void check_secret_sampler_twins() {
  std::mt19937 rng(60 + P::smaug_secret_weight);
  for (int trial = 0; trial < 64; trial++) {
    uint8_t stream[smaug_secret_xof_bytes];
    for (auto &b : stream) b = static_cast<uint8_t>(rng());
    // Streams the fast path must hand on: one rejected value (R[1] = 0 is
    // rejected at bound 255), many of them, too many, and values at the
    // ends of the range everywhere.
    if (trial == 1) stream[2] = stream[3] = 0;
    // Reading the stream as 16-bit values at bytes 2c and 2c + 1, trial 2 zeros values 1 to 39,
    // trial 3 values 1 to 255, and trial 4 sets all 256 to 0xFFFF.
    if (trial == 2)
      for (unsigned c = 1; c < 40; c++) stream[2 * c] = stream[2 * c + 1] = 0;
    if (trial == 3)
      for (unsigned c = 1; c < 256; c++) stream[2 * c] = stream[2 * c + 1] = 0;
    if (trial == 4)
      for (unsigned c = 0; c < 256; c++) stream[2 * c] = stream[2 * c + 1] = 0xFF;
    smaug_poly fast, slow;
    std::memset(&fast, 0x5A, sizeof fast);
    std::memset(&slow, 0x5A, sizeof slow);
    const int fast_status = smaug_secret_from_stream_avx2<P>(&fast, stream);
    const int slow_status = smaug_secret_from_stream_portable<P>(&slow, stream);
    ASSERT_EQ(fast_status, slow_status) << "trial " << trial;
    if (slow_status != 0) continue;
    for (unsigned c = 0; c < smaug_n; c++)
      ASSERT_EQ(fast.coeffs[c], slow.coeffs[c]) << "trial " << trial << " coefficient " << c;
  }
}

// Runs only for the three SMAUG-T sets, not TiMER.
TYPED_TEST(SmaugAvx2SmaugT, SecretSamplerEqualsPortable) {
  ZELM_SKIP_WITHOUT_AVX2();
  check_secret_sampler_twins<TypeParam>();
}

template <unsigned W>
void check_unpack_twins(std::mt19937 &rng) {
  // The string sits at the very end of its buffer: the vector code must not
  // read past it.
  std::vector<uint8_t> buf(32 * W);
  for (int trial = 0; trial < 4; trial++) {
    // Trial 1 uses all 0xFF bytes, trial 2 all zeros, the others random ones.
    for (auto &b : buf) b = static_cast<uint8_t>(trial == 1 ? 0xFF : trial == 2 ? 0 : rng());
    smaug_poly fast, slow;
    smaug_unpack_bits_avx2<P128, W>(&fast, buf.data());
    smaug_unpack_bits_portable<P128, W>(&slow, buf.data());
    for (unsigned c = 0; c < smaug_n; c++)
      ASSERT_EQ(fast.coeffs[c], slow.coeffs[c]) << "width " << W << " coefficient " << c;
  }
}

template <unsigned W>
void check_pack_twins(std::mt19937 &rng) {
  for (int trial = 0; trial < 4; trial++) {
    // Full 16-bit words: only the low W bits may reach the string.
    smaug_poly a;
    for (auto &c : a.coeffs) c = static_cast<uint16_t>(trial == 1 ? 0xFFFF : trial == 2 ? 0 : rng());
    // One 0xA5 guard byte follows the 32 W bytes that 256 values of W bits fill.
    std::vector<uint8_t> fast(32 * W + 1, 0xA5), slow(32 * W + 1, 0xA5);
    smaug_pack_bits_avx2<P128, W>(fast.data(), &a);
    smaug_pack_bits_portable<P128, W>(slow.data(), &a);
    ASSERT_EQ(fast, slow) << "width " << W << " trial " << trial;  // the guard byte too
  }
}

TEST(SmaugAvx2, PackBitsEqualsPortable) {
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(75);
  check_pack_twins<1>(rng);
  check_pack_twins<2>(rng);
  check_pack_twins<3>(rng);
  check_pack_twins<4>(rng);
  check_pack_twins<5>(rng);
  check_pack_twins<7>(rng);
  check_pack_twins<8>(rng);
  check_pack_twins<9>(rng);
  check_pack_twins<10>(rng);
  check_pack_twins<11>(rng);
}

TEST(SmaugAvx2, UnpackBitsEqualsPortable) {
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937 rng(70);
  check_unpack_twins<1>(rng);
  check_unpack_twins<2>(rng);
  check_unpack_twins<3>(rng);
  check_unpack_twins<4>(rng);
  check_unpack_twins<5>(rng);
  check_unpack_twins<7>(rng);
  check_unpack_twins<8>(rng);
  check_unpack_twins<9>(rng);
}

template <class P>
void check_ephemeral_and_message_twins() {
  // Each trial checks the ephemeral sampler and the message encoder against their portable twins,
  // then the message decoder on chosen or random words; trial 0 feeds all 0xFF bytes to the first
  // two.
  std::mt19937 rng(80 + P::smaug_log_p_prime);
  for (int trial = 0; trial < 16; trial++) {
    std::vector<uint8_t> bytes(P::ephemeral_bytes);
    for (auto &b : bytes) b = static_cast<uint8_t>(trial == 0 ? 0xFF : rng());
    smaug_poly fast, slow;
    smaug_sample_ephemeral_avx2<P>(&fast, bytes.data());
    smaug_sample_ephemeral_portable<P>(&slow, bytes.data());
    for (unsigned c = 0; c < smaug_n; c++) ASSERT_EQ(fast.coeffs[c], slow.coeffs[c]) << c;

    uint8_t message[P::smaug_message_bytes];
    for (auto &b : message) b = static_cast<uint8_t>(trial == 0 ? 0xFF : rng());
    smaug_encode_message_avx2<P>(&fast, message);
    smaug_encode_message_portable<P>(&slow, message);
    for (unsigned c = 0; c < smaug_n; c++) ASSERT_EQ(fast.coeffs[c], slow.coeffs[c]) << c;

    // Decoding: random words, and words at the decision edges and at the
    // ends of the signed range.
    const uint16_t edges[] = {0, 1, 0x3FFF, 0x4000, 0xBFFF, 0xC000, 0x7FFF, 0x8000, 0xFFFF,
                              0x7F00, 0x8100, 0x3F00};
    smaug_poly v;
    for (unsigned c = 0; c < smaug_n; c++)
      v.coeffs[c] = trial < 4 ? edges[(c * (trial + 1) + c / 16) % 12] : static_cast<uint16_t>(rng());
    uint8_t got[P::smaug_message_bytes], want[P::smaug_message_bytes];
    smaug_decode_message_avx2<P>(got, &v);
    smaug_decode_message_portable<P>(want, &v);
    for (unsigned t = 0; t < P::smaug_message_bytes; t++) ASSERT_EQ(got[t], want[t]) << t;
  }
}

TYPED_TEST(SmaugAvx2Variants, EphemeralAndMessageCodingEqualPortable) {
  ZELM_SKIP_WITHOUT_AVX2();
  check_ephemeral_and_message_twins<TypeParam>();
}

}  // namespace

#endif

// Key generation samples the secret, the error and the matrix on shared
// four-way sponges; the result must be the per-vector samplers' for every
// variant.
namespace {

// Twenty trials per variant, each with a fresh seed and seed_a; s and e come from seed, the matrix
// from seed_a.
template <class P>
void check_secret_and_error() {
  std::mt19937 rng(123 + P::smaug_k);
  for (int trial = 0; trial < 20; trial++) {
    uint8_t seed[32];
    fill_random(seed, sizeof seed, rng);
    uint8_t seed_a[32];
    fill_random(seed_a, sizeof seed_a, rng);
    smaug_polyvec<P> s1, e1, s2, e2;
    smaug_matrix<P> a1, a2;
    ASSERT_EQ(smaug_sample_key_vectors<P>(&s1, &e1, &a1, seed, seed_a), 0);
    smaug_sample_secret_vector<P>(&s2, seed);
    smaug_sample_error_vector<P>(&e2, seed);
    smaug_expand_matrix<P>(&a2, seed_a);
    // memcmp compares every byte of the two matrix objects, so both samplers must fill every entry
    // identically.
    ASSERT_EQ(std::memcmp(&a1, &a2, sizeof a1), 0);
    for (unsigned i = 0; i < P::smaug_k; i++)
      for (unsigned c = 0; c < smaug_n; c++) {
        ASSERT_EQ(s1.vec[i].coeffs[c], s2.vec[i].coeffs[c]) << i << " " << c;
        ASSERT_EQ(e1.vec[i].coeffs[c], e2.vec[i].coeffs[c]) << i << " " << c;
      }
  }
}

template <class P>
class SmaugSampler : public ::testing::Test {};
TYPED_TEST_SUITE(SmaugSampler, AllVariants, VariantNames);

TYPED_TEST(SmaugSampler, KeyVectorsEqualSeparateSamplers) {
  check_secret_and_error<TypeParam>();
}

}  // namespace

#if ZELM_X86_VECTOR
namespace {

// For each lane j the magnitude is 2 times bit j of b1 plus bit j of b0, negated when bit j of
// sign is set, then left-aligned by 16 - log_q; bits 1, 1 and sign 1 give -3 shifted up. Trial 0
// sets every sign bit.
TEST(SmaugAvx2, ErrorSpreadEqualsScalarRule) {
  ZELM_SKIP_WITHOUT_AVX2();
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 50; trial++) {
    const uint64_t b0 = rng(), b1 = rng(), sign = trial == 0 ? ~0ull : rng();
    uint16_t got[64];
    // got receives 64 words, one per bit position of the three masks.
    smaug_error_spread_avx2<P192>(got, b0, b1, sign);
    for (unsigned j = 0; j < 64; j++) {
      const int magnitude = static_cast<int>(2 * ((b1 >> j) & 1) + ((b0 >> j) & 1));
      const int value = (sign >> j) & 1 ? -magnitude : magnitude;
      ASSERT_EQ(got[j], static_cast<uint16_t>(value * (1 << (16 - P192::smaug_log_q)))) << j;
    }
  }
}

}  // namespace
#endif
