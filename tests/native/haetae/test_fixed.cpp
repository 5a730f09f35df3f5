// Fixed-point arithmetic of the hyperball sampler: bit-exact values (computed
// independently with arbitrary-precision integers) and the accuracy they imply.
#include <gtest/gtest.h>

#include <cmath>

#include "haetae/fixed.h"
#include "haetae/params.h"

namespace {

using haetae::wide::u128;

// One bit-exact case: two operands, their product and the square of the first. Each value is split
// as hi/2^28 + lo/2^76, with lo holding 48 bits.
struct fixed_case {
  haetae_fixed a, b, product, square_of_a;
};

// Operands include full-width limbs (the sums wrap modulo 2^64), the rounding
// positions of the low partial products, and carries out of the low limb.
const fixed_case kFixedCases[] = {
    {{0x0ULL, 0x0ULL}, {0x0ULL, 0x0ULL}, {0x0ULL, 0x0ULL}, {0x0ULL, 0x0ULL}},
    {{0xffffffffffffULL, 0xffffffffffffffffULL}, {0xffffffffffffULL, 0xffffffffffffffffULL},
     {0xffe000000000ULL, 0xffffffefffffffffULL}, {0xffe000000000ULL, 0xffffffefffffffffULL}},
    {{0x800000000000ULL, 0x0ULL}, {0x20000000ULL, 0x0ULL}, {0x1ULL, 0x0ULL}, {0x40000ULL, 0x0ULL}},
    {{0x123456789abcULL, 0x1fULL}, {0xfedcba987654ULL, 0x3ULL}, {0x7c25774ULL, 0x0ULL},
     {0x3c569f85ULL, 0x0ULL}},
    {{0xffffffffffffULL, 0x10000000ULL}, {0xffffffffffffULL, 0x10000000ULL},
     {0xffffeULL, 0x10000002ULL}, {0xffffdULL, 0x10000002ULL}},
    {{0x800000000000ULL, 0x40000000ULL}, {0x7fffffffffffULL, 0x100000000ULL},
     {0x3fffcULL, 0x40000000aULL}, {0x40000ULL, 0x100000004ULL}},
    {{0xabcdef012345ULL, 0x123456789abcULL}, {0xf0f0f0f0f0fULL, 0x7ULL},
     {0x80807f1604fULL, 0x80808ULL}, {0x31c38d16a1c9ULL, 0x14b66dc33f6a596fULL}},
};

// Product and square are compared limb by limb. A failure prints operand a in hex, since that
// identifies the case.
TEST(HaetaeFixed, MulAndSquareBitExact) {
  for (const fixed_case &c : kFixedCases) {
    const haetae_fixed p = haetae_fixed_mul(c.a, c.b);
    const haetae_fixed s = haetae_fixed_square(c.a);
    EXPECT_EQ(p.lo, c.product.lo) << std::hex << c.a.lo << " " << c.a.hi;
    EXPECT_EQ(p.hi, c.product.hi) << std::hex << c.a.lo << " " << c.a.hi;
    EXPECT_EQ(s.lo, c.square_of_a.lo) << std::hex << c.a.lo << " " << c.a.hi;
    EXPECT_EQ(s.hi, c.square_of_a.hi) << std::hex << c.a.lo << " " << c.a.hi;
  }
}

TEST(HaetaeFixed, SquareAcceptsWideLowLimb) {
  // The first estimate of the inverse square root may leave lo above 2^48.
  const struct {
    haetae_fixed a, square;
  } cases[] = {
      {{0xffffffffffffffffULL, 0x9caa55ULL}, {0xd970038fffffULL, 0x61195ULL}},
      {{0x1693861ad937bULL, 0x7ff1c8ULL}, {0xa333c8377e9dULL, 0x3ff1cULL}},
      {{0x8000000000003039ULL, 0x1ULL}, {0x1000100003ULL, 0x0ULL}},
  };
  // Every operand has lo at or above 2^48; the first case's lo is all ones. Each expected square
  // still comes back with lo below 2^48.
  for (const auto &c : cases) {
    const haetae_fixed s = haetae_fixed_square(c.a);
    EXPECT_EQ(s.lo, c.square.lo);
    EXPECT_EQ(s.hi, c.square.hi);
  }
}

#if defined(__SIZEOF_INT128__)
// Against the exact product for operands whose product fits 128 bits: the
// result is a*b/2^76 within one unit of its last place.
TEST(HaetaeFixed, MulTracksExactProduct) {
  using haetae::wide::native_u128;
  // Xorshift with shifts 13, 7 and 17 from a fixed seed, so the 20000 draws are the same on every
  // run.
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    // Widths of 48 to 62 bits keep each operand below 2^63, so A*B and A*A fit in 128 bits.
    const int bits_a = 48 + int(next() % 15), bits_b = 48 + int(next() % 15);  // below 2^63
    // Two draws form a 128-bit word; the right shift keeps its top bits_a bits, so A < 2^bits_a.
    const native_u128 A = native_u128(next() | (native_u128(next()) << 64)) >> (128 - bits_a);
    const native_u128 B = native_u128(next() | (native_u128(next()) << 64)) >> (128 - bits_b);
    // Splits A into the 48-bit low limb and everything above it, the form the other cases use.
    const haetae_fixed a = {uint64_t(A) & haetae::wide::MASK48, uint64_t(A >> 48)};
    const haetae_fixed b = {uint64_t(B) & haetae::wide::MASK48, uint64_t(B >> 48)};
    // Floor of A*B scaled to the same fraction position, since the value is hi*2^48 + lo over
    // 2^76.
    const native_u128 exact = (A * B) >> 76;  // floor
    const haetae_fixed p = haetae_fixed_mul(a, b);
    const haetae_fixed s = haetae_fixed_square(a);
    // Results must come back with lo below 2^48, whatever the carries.
    ASSERT_LT(p.lo, uint64_t(1) << 48);
    ASSERT_LT(s.lo, uint64_t(1) << 48);
    const native_u128 got = (native_u128(p.hi) << 48) + p.lo;
    const native_u128 got_sq = (native_u128(s.hi) << 48) + s.lo;
    const native_u128 exact_sq = (A * A) >> 76;
    // Unsigned wrap makes one comparison cover the window: got = exact-1 gives 0 and got = exact+1
    // gives 2. Anything below exact-1 wraps to a huge value, and anything above exact+1 gives more
    // than 2.
    ASSERT_LE(got - exact + 1, native_u128(2)) << i;      // exact-1 .. exact+1
    // The square has no one-unit allowance and must equal the floor.
    ASSERT_TRUE(got_sq == exact_sq) << i;                 // truncated exactly
  }
}

// All 64 ordered pairs of values at 32-bit and 64-bit edges and the top bit, so every cross-limb
// carry is exercised.
TEST(HaetaeFixed, PortableWideProductMatchesNative) {
  using haetae::wide::native_u128;
  const uint64_t values[] = {0, 1, 0xFFFFFFFFULL, 0x100000000ULL, 0xFFFFFFFFFFFFFFFFULL,
                             0x8000000000000000ULL, 0x123456789ABCDEF0ULL, 0xFEDCBA9876543210ULL};
  for (uint64_t a : values) {
    for (uint64_t b : values) {
      const u128 p = haetae::wide::mul64_portable(a, b);
      const native_u128 n = native_u128(a) * b;
      EXPECT_EQ(p.lo, uint64_t(n));
      EXPECT_EQ(p.hi, uint64_t(n >> 64));
    }
  }
}
#endif

// An input a and the exact result the inverse square root must give for it.
struct invsqrt_case {
  haetae_fixed a, x;
};

// Exact cases first, then an accuracy sweep over the range of sums that occur.
template <class P>
void check_invsqrt(const invsqrt_case (&cases)[3]) {
  for (const invsqrt_case &c : cases) {
    const haetae_fixed x = haetae_fixed_invsqrt<P>(c.a);
    EXPECT_EQ(x.lo, c.x.lo);
    EXPECT_EQ(x.hi, c.x.hi);
  }
  // Across the range of sums that occur (0.15 to 2.3 times the expected sum
  // of squares) the result is 1/sqrt(2a) to better than 2^-40.
  const double expected_a = ((P::K + P::L) * 256.0 + 2.0) * 256.0 / 512.0;
  for (double frac = 0.15; frac <= 2.3; frac += 0.01) {
    const double a = expected_a * frac;
    // With a = 1.5, scaled is 402653184, so hi = 0x18000000 and lo = 0. A fractional remainder
    // lands in lo, scaled by 2^48.
    const double scaled = std::ldexp(a, 28);  // integer part at bit 28 of hi
    const double whole = std::floor(scaled);
    const haetae_fixed in = {uint64_t(std::ldexp(scaled - whole, 48)), uint64_t(whole)};
    // Reads back the value actually stored, so truncation while building the input does not count
    // as error.
    const double a_exact = std::ldexp(double(in.hi), -28) + std::ldexp(double(in.lo), -76);
    const haetae_fixed x = haetae_fixed_invsqrt<P>(in);
    const double xv = std::ldexp(double(x.hi), -28) + std::ldexp(double(x.lo), -76);
    // xv times sqrt(2a) is 1 exactly when xv = 1/sqrt(2a), so this bounds the relative error.
    EXPECT_LT(std::fabs(xv * std::sqrt(2.0 * a_exact) - 1.0), std::ldexp(1.0, -40)) << frac;
  }
}

// The parameters are a template argument of haetae_fixed_invsqrt, so each mode gets its own exact
// table and its own sweep.
TEST(HaetaeFixed, InvSqrtMode2) {
  const invsqrt_case cases[3] = {
      {{0x999980000000ULL, 0x735999999ULL}, {0x2e9ca2387123ULL, 0x10dac14ULL}},
      {{0x0ULL, 0x3010000000ULL}, {0xf0d0411e6256ULL, 0x68718eULL}},
      {{0x333000000000ULL, 0x6e8b333333ULL}, {0x50de2f694898ULL, 0x44de39ULL}}};
  check_invsqrt<haetae_params_mode2>(cases);
}

TEST(HaetaeFixed, InvSqrtMode3) {
  const invsqrt_case cases[3] = {
      {{0x333300000000ULL, 0xacf333333ULL}, {0x66cf3b801a8eULL, 0xdc3bf1ULL}},
      {{0x0ULL, 0x4810000000ULL}, {0xa736b8c10379ULL, 0x554bdbULL}},
      {{0x666000000000ULL, 0xa5be666666ULL}, {0x6e13881b80d2ULL, 0x383e23ULL}}};
  check_invsqrt<haetae_params_mode3>(cases);
}

TEST(HaetaeFixed, InvSqrtMode5) {
  const invsqrt_case cases[3] = {
      {{0x999980000000ULL, 0xd35999999ULL}, {0x41861b5dba6dULL, 0xc73999ULL}},
      {{0x0ULL, 0x5810000000ULL}, {0x8f9ae5b49e2cULL, 0x4d28d5ULL}},
      {{0x333000000000ULL, 0xca8b333333ULL}, {0x181e8fe9c346ULL, 0x32e0a2ULL}}};
  check_invsqrt<haetae_params_mode5>(cases);
}

}  // namespace
