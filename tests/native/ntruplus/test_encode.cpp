// NTRU+ sampling, message encoding, reduction modulo 3 and packing.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ntruplus/encode.h"
#include "ntruplus/ring.h"
#include "ring_model.h"

namespace {

using namespace ntrup_model;

template <class P>
class NtrupEncode : public ::testing::Test {};
using Variants = ::testing::Types<ntrup_params_768, ntrup_params_864, ntrup_params_1152>;
TYPED_TEST_SUITE(NtrupEncode, Variants, VariantNames);

std::vector<uint8_t> random_bytes_vec(std::mt19937 &rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto &b : v) b = static_cast<uint8_t>(rng());
  return v;
}

bool bit(const uint8_t *s, int i) { return (s[i / 8] >> (i % 8)) & 1; }

TYPED_TEST(NtrupEncode, TernarySampler) {
  using P = TypeParam;
  constexpr int half = P::n / 8;
  struct Case {
    uint8_t first, second;
    int16_t expect;
  };
  for (Case c : {Case{0x00, 0x00, 0}, Case{0xFF, 0x00, 1}, Case{0x00, 0xFF, -1}, Case{0xFF, 0xFF, 0}}) {
    std::vector<uint8_t> buf(2 * half, c.first);
    std::fill(buf.begin() + half, buf.end(), c.second);
    ntrup_poly<P> p;
    ntrup_poly_cbd1<P>(p, buf.data());
    for (int i = 0; i < P::n; i++) ASSERT_EQ(p.coeffs[i], c.expect) << i;
  }
  // Bit order: least significant bit of each byte first.
  std::mt19937 rng(10);
  std::vector<uint8_t> buf = random_bytes_vec(rng, 2 * half);
  ntrup_poly<P> p;
  ntrup_poly_cbd1<P>(p, buf.data());
  for (int i = 0; i < P::n; i++) {
    ASSERT_EQ(p.coeffs[i], int{bit(buf.data(), i)} - int{bit(buf.data() + half, i)}) << i;
  }
}

TYPED_TEST(NtrupEncode, PadRoundTripAndRejection) {
  using P = TypeParam;
  constexpr int half = P::n / 8;
  std::mt19937 rng(11);
  for (int trial = 0; trial < 20; trial++) {
    std::vector<uint8_t> m = random_bytes_vec(rng, half), u = random_bytes_vec(rng, 2 * half);
    ntrup_poly<P> e;
    ntrup_poly_sotp<P>(e, m.data(), u.data());
    for (int i = 0; i < P::n; i++) {
      ASSERT_EQ(e.coeffs[i], int{bit(m.data(), i) != bit(u.data(), i)} - int{bit(u.data() + half, i)});
    }
    std::vector<uint8_t> out(half, 0xAA);
    ASSERT_EQ(ntrup_poly_sotp_inv<P>(out.data(), e, u.data()), 0);
    ASSERT_EQ(out, m);

    // Break one coefficient: +1 where b_i = 1 gives d_i = 2, -1 where
    // b_i = 0 gives d_i = 0xFFFF; either rejects with a zero message.
    for (int want_b : {1, 0}) {
      int i = static_cast<int>(rng() % P::n);
      while (int{bit(u.data() + half, i)} != want_b) i = (i + 1) % P::n;
      ntrup_poly<P> bad = e;
      bad.coeffs[i] = static_cast<int16_t>(want_b ? 1 : -1);
      std::fill(out.begin(), out.end(), 0xAA);
      ASSERT_EQ(ntrup_poly_sotp_inv<P>(out.data(), bad, u.data()), 1);
      ASSERT_EQ(out, std::vector<uint8_t>(half, 0));
    }
  }
}

TEST(NtrupEncode, CentredResidueModThree) {
  struct Case {
    int16_t in, out;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{-1, -1}, Case{2, -1}, Case{-2, 1}, Case{1728, 0},
                 Case{-1728, 0}, Case{1729, 0}, Case{-1729, 0}, Case{1730, 1}, Case{-1730, -1}, Case{3456, -1}, Case{-3456, 1}}) {
    ntrup_poly<ntrup_params_768> p{}, r;
    p.coeffs[5] = c.in;
    ntrup_poly_crepmod3<ntrup_params_768>(r, p);
    EXPECT_EQ(r.coeffs[5], c.out) << c.in;
    EXPECT_EQ(r.coeffs[0], 0);
  }
  // Every value in (-q, q): the centred residue modulo q, then modulo 3.
  ntrup_poly<ntrup_params_768> p, r;
  for (int x = -3456; x <= 3456; x += 768) {
    for (int i = 0; i < 768; i++) p.coeffs[i] = static_cast<int16_t>(std::min(x + i, 3456));
    ntrup_poly_crepmod3<ntrup_params_768>(r, p);
    for (int i = 0; i < 768; i++) {
      int64_t c = mod(p.coeffs[i]);
      if (c > 1728) c -= q;
      int64_t e = ((c % 3) + 3) % 3;
      ASSERT_EQ(r.coeffs[i], e == 2 ? -1 : e) << p.coeffs[i];
    }
  }
}

TYPED_TEST(NtrupEncode, PackingRoundTripAndRangeCheck) {
  using P = TypeParam;
  constexpr int bytes = 3 * P::n / 2;
  std::mt19937 rng(12);
  ntrup_poly<P> a, b;
  random_poly<P>(a, rng, 3456);
  a.coeffs[0] = -3456;
  a.coeffs[1] = 3456;
  std::vector<uint8_t> s(bytes);
  ntrup_poly_tobytes<P>(s.data(), a);
  ASSERT_EQ(ntrup_poly_frombytes<P>(b, s.data()), 0);
  for (int i = 0; i < P::n; i++) ASSERT_EQ(b.coeffs[i], mod(a.coeffs[i])) << i;
  // Layout of the first pair: 1 and 3456 = 0xD80.
  EXPECT_EQ(s[0], 0x01);
  EXPECT_EQ(s[1], 0x00);
  EXPECT_EQ(s[2], 0xD8);

  struct Case {
    uint8_t b0, b1, b2;
    int16_t x, y;
    int status;
  };
  const int last = P::n / 2 - 1;
  for (Case c : {Case{0xFF, 0xFF, 0xFF, 4095, 4095, 1}, Case{0x80, 0x0D, 0x00, 3456, 0, 0},
                 Case{0x81, 0x0D, 0x00, 3457, 0, 1}, Case{0x00, 0x10, 0xD8, 0, 3457, 1},
                 Case{0x00, 0x00, 0xD8, 0, 3456, 0}}) {
    for (int pair : {0, last}) {
      std::vector<uint8_t> t(bytes, 0);
      t[3 * pair] = c.b0;
      t[3 * pair + 1] = c.b1;
      t[3 * pair + 2] = c.b2;
      ASSERT_EQ(ntrup_poly_frombytes<P>(b, t.data()), c.status) << pair;
      EXPECT_EQ(b.coeffs[2 * pair], c.x);
      EXPECT_EQ(b.coeffs[2 * pair + 1], c.y);
    }
  }
}

// The chosen twin (NEON on arm64, AVX2 on x86 where present) against the
// portable form on the same inputs, with values at the ends of each range:
// packing of coefficients in (-q, q), unpacking of arbitrary bytes, the
// residue modulo 3 of values in (-q, q) and the pad inverse of arbitrary
// coefficients (almost all of which reject).
TYPED_TEST(NtrupEncode, TwinsMatchPortable) {
  using P = TypeParam;
  constexpr int half = P::n / 8;
  constexpr size_t packed = 3 * P::n / 2;
  std::mt19937 rng(12);
  const int16_t ends[] = {-(ntrup_q - 1), -1, 0, 1, ntrup_q - 1, 1728, -1728, 1729, -1729};
  for (int trial = 0; trial < 12; trial++) {
    ntrup_poly<P> a;
    for (int i = 0; i < P::n; i++) {
      a.coeffs[i] = trial % 3 == 0 ? ends[(i + trial) % 9]
                                   : static_cast<int16_t>(static_cast<int>(rng() % (2 * ntrup_q - 1)) - (ntrup_q - 1));
    }
    std::vector<uint8_t> r1(packed), r2(packed);
    ntrup_poly_tobytes<P>(r1.data(), a);
    ntrup_poly_tobytes_portable<P>(r2.data(), a);
    ASSERT_EQ(r1, r2) << trial;

    ntrup_poly<P> m1, m2;
    ntrup_poly_crepmod3<P>(m1, a);
    ntrup_poly_crepmod3_portable<P>(m2, a);
    for (int i = 0; i < P::n; i++) ASSERT_EQ(m1.coeffs[i], m2.coeffs[i]) << trial << " " << i;

    // Unpacking: random bytes (mostly out of range), bytes from a packing,
    // and one value of q placed at a varying position.
    std::vector<uint8_t> bytes = trial % 2 ? random_bytes_vec(rng, packed) : r1;
    if (trial % 4 == 2) {
      const size_t at = 3 * (rng() % (P::n / 2));
      bytes[at] = static_cast<uint8_t>(ntrup_q & 0xFF);
      bytes[at + 1] = static_cast<uint8_t>((bytes[at + 1] & 0xF0) | (ntrup_q >> 8));
    }
    ntrup_poly<P> u1, u2;
    const int f1 = ntrup_poly_frombytes<P>(u1, bytes.data());
    ASSERT_EQ(f1, ntrup_poly_frombytes_portable<P>(u2, bytes.data())) << trial;
    if (trial % 2 == 0) {
      ASSERT_EQ(f1, trial % 4 == 2 ? 1 : 0) << trial;
    }
    for (int i = 0; i < P::n; i++) ASSERT_EQ(u1.coeffs[i], u2.coeffs[i]) << trial << " " << i;

    // Sampling, encoding and its inverse; a coefficient of 2 or -2 at a
    // varying place (always some d outside {0, 1}) in a third of the trials.
    std::vector<uint8_t> buf = random_bytes_vec(rng, 2 * half), msg = random_bytes_vec(rng, half);
    ntrup_poly<P> c1, c2;
    ntrup_poly_cbd1<P>(c1, buf.data());
    ntrup_poly_cbd1_portable<P>(c2, buf.data());
    for (int i = 0; i < P::n; i++) ASSERT_EQ(c1.coeffs[i], c2.coeffs[i]) << trial << " " << i;
    ntrup_poly_sotp<P>(c1, msg.data(), buf.data());
    ntrup_poly_sotp_portable<P>(c2, msg.data(), buf.data());
    for (int i = 0; i < P::n; i++) ASSERT_EQ(c1.coeffs[i], c2.coeffs[i]) << trial << " " << i;
    if (trial % 3 == 1) c1.coeffs[rng() % P::n] = static_cast<int16_t>(trial % 2 ? 2 : -2);
    std::vector<uint8_t> o1(half, 0xAA), o2(half, 0x55);
    const int s1 = ntrup_poly_sotp_inv<P>(o1.data(), c1, buf.data());
    ASSERT_EQ(s1, ntrup_poly_sotp_inv_portable<P>(o2.data(), c1, buf.data())) << trial;
    ASSERT_EQ(s1, trial % 3 == 1 ? 1 : 0) << trial;
    ASSERT_EQ(o1, o2) << trial;
    if (s1 == 0) {
      ASSERT_EQ(o1, msg) << trial;
    }
  }
}

}  // namespace
