// The parts of the Gaussian sampler that the portable stream loop and its
// vector twins (hyperball_avx2.cpp, hyperball_arm64.cpp) share: the table as
// limbs and in parts, the polynomial of the exponential and everything after
// the integer part of a sample.  Internal to these sources.
#ifndef ZELM_HAETAE_HYPERBALL_INTERNAL_H
#define ZELM_HAETAE_HYPERBALL_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/cpu.h"
#include "common/secret.h"
#include "haetae/fixed.h"
#include "haetae/hyperball.h"

namespace {

using haetae::wide::MASK48;

// Little-endian load of n <= 8 bytes: one copy into the low bytes on
// little-endian hosts (a wide load or two once n is known), byte by byte
// elsewhere.
inline uint64_t load_le(const uint8_t *p, int n) {
  uint64_t v = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(&v, p, size_t(n));
#else
  for (int i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
#endif
  return v;
}

// ceil(t*r / 2^48) of the exact signed 128-bit product, reduced modulo 2^64.
// r is below 2^63 wherever the sampler uses it (below 2^50), so a native
// signed product, where there is one, gives the same exact product.
inline int64_t ceil48_product(int64_t t, uint64_t r) {
  using namespace haetae::wide;
#if defined(__SIZEOF_INT128__)
  __extension__ typedef __int128 native_i128;
  const native_i128 q = native_i128(t) * native_i128(int64_t(r)) + native_i128(MASK48);
  return int64_t(uint64_t(native_u128(q) >> 48));
#else
  u128 p = mul64(uint64_t(t), r);
  p.hi -= r & (0 - (uint64_t(t) >> 63));  // t read as signed
  const u128 bias = {MASK48, 0};
  return int64_t(shr_low(add(p, bias), 48));
#endif
}

// The table again as three limbs of 28, 28 and 27 bits in separate arrays, so
// that the scan is a borrow chain over 32-bit lanes that vectorises.  Two
// padding entries at the maximum value are never below a sample.
constexpr int CDT_LANES = 168;
constexpr int32_t M28 = (1 << 28) - 1;

struct cdt_limbs {
  int32_t l0[CDT_LANES], l1[CDT_LANES], l2[CDT_LANES];
};

constexpr cdt_limbs make_cdt_limbs() {
  cdt_limbs t{};
  for (int i = 0; i < CDT_LANES; ++i) {
    if (i < HAETAE_CDT_SIZE) {
      const uint64_t lo = haetae_cdt[i].lo;
      t.l0[i] = int32_t(lo & M28);
      t.l1[i] = int32_t((lo >> 28) & M28);
      t.l2[i] = int32_t((lo >> 56) | (uint64_t(haetae_cdt[i].hi) << 8));
    } else {
      t.l0[i] = M28;
      t.l1[i] = M28;
      t.l2[i] = (1 << 27) - 1;
    }
  }
  return t;
}

constexpr cdt_limbs kCdtLimbs = make_cdt_limbs();

// The table in three parts for the stream loops, so that most entries are
// compared on fewer limbs.  Entries 0 .. 79 as in kCdtLimbs; entries 80 ..
// 130 have bits 62 .. 82 all ones, so a chunk lies above one exactly when its
// bits 62 .. 82 are all ones and its low 62 bits lie above the entry's (two
// limbs of 31 bits); entries 131 .. 165 have bits 31 .. 82 all ones, and the
// low 31 bits (one limb) decide.  Each part is padded to a multiple of four
// with its largest value, which no chunk lies above.
constexpr int TIER1 = 80, TIER2 = 131;
constexpr int TIER1_LANES = 80, TIER2_LANES = 52, TIER3_LANES = 36;
constexpr int32_t M31 = 0x7FFFFFFF;

struct cdt_tiers {
  int32_t t2_l0[TIER2_LANES], t2_l1[TIER2_LANES];
  int32_t t3_l0[TIER3_LANES];
};

constexpr cdt_tiers make_cdt_tiers() {
  cdt_tiers t{};
  for (int i = 0; i < TIER2_LANES; ++i) {
    const uint64_t lo = TIER1 + i < TIER2 ? haetae_cdt[TIER1 + i].lo : ~uint64_t(0);
    t.t2_l0[i] = int32_t(lo & uint64_t(M31));
    t.t2_l1[i] = int32_t((lo >> 31) & uint64_t(M31));
  }
  for (int i = 0; i < TIER3_LANES; ++i) {
    const uint64_t lo = TIER2 + i < HAETAE_CDT_SIZE ? haetae_cdt[TIER2 + i].lo : ~uint64_t(0);
    t.t3_l0[i] = int32_t(lo & uint64_t(M31));
  }
  return t;
}

constexpr cdt_tiers kCdtTiers = make_cdt_tiers();

constexpr bool tiers_hold() {
  for (int i = 0; i < HAETAE_CDT_SIZE; ++i) {
    const bool top21 = haetae_cdt[i].hi == 0x7FFFF && (haetae_cdt[i].lo >> 62) == 3;
    const bool top52 = haetae_cdt[i].hi == 0x7FFFF && (haetae_cdt[i].lo >> 31) == 0x1FFFFFFFFULL;
    if (i >= TIER1 && !top21) return false;
    if (i >= TIER2 && !top52) return false;
  }
  return TIER1 % 4 == 0 && TIER1 <= TIER1_LANES && TIER2 - TIER1 <= TIER2_LANES &&
         HAETAE_CDT_SIZE - TIER2 <= TIER3_LANES;
}
static_assert(tiers_hold(), "the table's parts do not fit its values");

// Coefficients of the polynomial approximation of exp(-r) - 1 after the
// leading one, highest degree first.
constexpr int64_t EXP_LEAD = 55868746;
constexpr int64_t EXP_COEFFS[9] = {-743564434LL,         6953427278LL,
                                   -55833338892LL,       390932311155LL,
                                   -2345623661771LL,     11728123872951LL,
                                   -46912496106200LL,    140737488354861LL,
                                   -281474976710650LL};

// The 83-bit uniform value of a chunk as limbs of 28, 28 and 27 bits.
inline void chunk_limbs(const uint8_t *bytes, int32_t *x0, int32_t *x1, int32_t *x2) {
  const uint64_t u_lo = load_le(bytes, 8);
  const uint64_t u_hi = load_le(bytes + 8, 4) & 0x7FFFF;
  *x0 = int32_t(u_lo & M28);
  *x1 = int32_t((u_lo >> 28) & M28);
  *x2 = int32_t((u_lo >> 56) | (u_hi << 8));
}

// Everything after the integer part f (the number of table entries below the
// chunk's uniform value).
ZELM_ALWAYS_INLINE inline int gauss_finish(const uint8_t *bytes, uint64_t f,
                                                       uint64_t *x, haetae_fixed *square) {
  // Bytes 11-16, 17-22 and 23-25 of the chunk, from two whole words and the
  // last two bytes.
  const uint64_t w1 = load_le(bytes + 8, 8), w2 = load_le(bytes + 16, 8);
  const uint64_t rand48 = (w1 >> 24) | ((w2 & 0xFF) << 40);
  const uint64_t m48 = (w2 >> 8) & MASK48;
  const uint64_t r24 = (w2 >> 56) | (load_le(bytes + 24, 2) << 8);

  // The sample f + (r24*2^48 + m48)/2^72, kept with 56 fraction bits.
  const uint64_t X = (f << 56) + (r24 << 32) + (((m48 >> 15) + 1) >> 1);
  const haetae_fixed sq = haetae_fixed_square(haetae_fixed{m48, (f << 24) + r24});

  // r = (X^2 - f^2)/512 with 48 fraction bits.
  const uint64_t r = ((sq.lo >> 28) + ((sq.hi - ((f * f) << 20)) << 20) + 1) >> 1;
  // Horner's rule, written out: a counted loop of nine is kept as a loop.
  int64_t t = EXP_LEAD;
  t = ceil48_product(t, r) + EXP_COEFFS[0];
  t = ceil48_product(t, r) + EXP_COEFFS[1];
  t = ceil48_product(t, r) + EXP_COEFFS[2];
  t = ceil48_product(t, r) + EXP_COEFFS[3];
  t = ceil48_product(t, r) + EXP_COEFFS[4];
  t = ceil48_product(t, r) + EXP_COEFFS[5];
  t = ceil48_product(t, r) + EXP_COEFFS[6];
  t = ceil48_product(t, r) + EXP_COEFFS[7];
  t = ceil48_product(t, r) + EXP_COEFFS[8];
  const int64_t P = ceil48_product(t, r);

  const uint64_t diff = (rand48 & ~uint64_t(1)) - ((uint64_t(1) << 48) + 1) - uint64_t(P);
  const uint64_t accept = diff >> 63;
  // Zero is reachable from two halves of the line; bit 0 of rand48 keeps one.
  const uint64_t nonzero = (X | (0 - X)) >> 63;
  *x = X;
  *square = sq;
  return zelm_declassify_flag(int(accept & (nonzero | (bytes[11] & 1))),
                              "whether an attempt is rejected says nothing of the "
                              "samples that are accepted");
}

// Counts one sample: its value goes to the slot the next accepted sample
// takes (a rejected one is overwritten later), its square joins the sum only
// when it is accepted.
ZELM_ALWAYS_INLINE inline void tally(int ok, uint64_t x, const haetae_fixed &sq,
                                                 uint64_t *out, int stored, int *acc,
                                                 uint64_t *lo, uint64_t *hi) {
  if (*acc < stored) out[*acc] = x;
  const uint64_t mask = 0 - uint64_t(ok);
  *lo += sq.lo & mask;
  *hi += sq.hi & mask;
  *acc += ok;
}

// Finishes the chunks from buf + *p on whose table counts ints holds (n of
// them), chunk by chunk, until count samples are accepted; the loop of every
// Gaussian run after its table scan.
ZELM_ALWAYS_INLINE inline void finish_chunks(const uint8_t *buf, size_t *p,
                                             const int32_t *ints, int n, uint64_t *out,
                                             int stored, int count, int *acc,
                                             uint64_t *lo, uint64_t *hi) {
  for (int i = 0; i < n && *acc < count; ++i) {
    uint64_t x;
    haetae_fixed sq;
    const int ok = gauss_finish(buf + *p, uint64_t(ints[i]), &x, &sq);
    *p += HAETAE_GAUSS_BYTES;
    tally(ok, x, sq, out, stored, acc, lo, hi);
  }
}

// The keys of chunk i for the table scans of the portable and NEON runs:
// the 28/28/27-bit limbs, the two 31-bit limbs of the low 62 bits, and masks
// (all ones or zero) of bits 62 .. 82 and of bits 31 .. 82 being all ones.
template <class Keys>
inline void chunk_keys(const uint8_t *bytes, Keys *k, int i) {
  const uint64_t u_lo = load_le(bytes, 8);
  const uint64_t u_hi = load_le(bytes + 8, 4) & 0x7FFFF;
  k->x0[i] = int32_t(u_lo & M28);
  k->x1[i] = int32_t((u_lo >> 28) & M28);
  k->x2[i] = int32_t((u_lo >> 56) | (u_hi << 8));
  k->y0[i] = int32_t(u_lo & uint64_t(M31));
  k->y1[i] = int32_t((u_lo >> 31) & uint64_t(M31));
  // Bits 62 .. 82 plus one reach 2^21 exactly when they are all ones (they
  // are at most 2^21 - 1); likewise bits 31 .. 82 and 2^52.
  const uint64_t t21 = ((u_hi << 2) | (u_lo >> 62)) + 1;
  const uint64_t t52 = ((u_hi << 33) | (u_lo >> 31)) + 1;
  k->top21[i] = -int32_t((t21 >> 21) & 1);
  k->top52[i] = -int32_t((t52 >> 52) & 1);
}

}  // namespace

#endif
