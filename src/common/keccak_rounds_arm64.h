// The lane operations of keccak_rounds.h on NEON registers of two 64-bit
// lanes, with the Armv8.2 SHA3 instructions: EOR3 (three-way XOR), RAX1
// (XOR with a rotation by one), XAR (XOR, then rotation) and BCAX (XOR with
// an and-not).  Included only by the files that compile the permutation
// for SHA3 (fips202_arm64.cpp, keccak_x4_arm64.cpp), inside
// `#if ZELM_ARM64_SHA3`.
//
// The round body writes theta's D as KXOR(C, KROL(C', 1)) and rho as
// KROL(KXOR(A, D), n): a rotation of a plain register is kept pending and an
// XOR of two registers is kept as its operands, so that the next operation
// folds them into one RAX1 or XAR.  An XOR used as a lane becomes one EOR.
#ifndef ZELM_COMMON_KECCAK_ROUNDS_ARM64_H
#define ZELM_COMMON_KECCAK_ROUNDS_ARM64_H

#include <arm_neon.h>

#include "keccak_paths.h"

namespace keccak_arm64 {

#define ZELM_KECCAK_SHA3_OP ZELM_TARGET_SHA3 ZELM_ALWAYS_INLINE inline

#if defined(__clang__) && !defined(__ARM_FEATURE_SHA3)
// Clang declares the intrinsics only for files compiled for SHA3; these are
// the builtins behind them (51: two 64-bit lanes).
ZELM_KECCAK_SHA3_OP uint64x2_t eor3(uint64x2_t a, uint64x2_t b, uint64x2_t c) {
  return reinterpret_cast<uint64x2_t>(__builtin_neon_veor3q_v(
      reinterpret_cast<int8x16_t>(a), reinterpret_cast<int8x16_t>(b),
      reinterpret_cast<int8x16_t>(c), 51));
}
ZELM_KECCAK_SHA3_OP uint64x2_t rax1(uint64x2_t a, uint64x2_t b) {
  return reinterpret_cast<uint64x2_t>(__builtin_neon_vrax1q_v(
      reinterpret_cast<int8x16_t>(a), reinterpret_cast<int8x16_t>(b), 51));
}
template <int right>
ZELM_KECCAK_SHA3_OP uint64x2_t xar(uint64x2_t a, uint64x2_t b) {
  return reinterpret_cast<uint64x2_t>(__builtin_neon_vxarq_v(
      reinterpret_cast<int8x16_t>(a), reinterpret_cast<int8x16_t>(b), right, 51));
}
ZELM_KECCAK_SHA3_OP uint64x2_t bcax(uint64x2_t a, uint64x2_t b, uint64x2_t c) {
  return reinterpret_cast<uint64x2_t>(__builtin_neon_vbcaxq_v(
      reinterpret_cast<int8x16_t>(a), reinterpret_cast<int8x16_t>(b),
      reinterpret_cast<int8x16_t>(c), 51));
}
#else
ZELM_KECCAK_SHA3_OP uint64x2_t eor3(uint64x2_t a, uint64x2_t b, uint64x2_t c) {
  return veor3q_u64(a, b, c);
}
ZELM_KECCAK_SHA3_OP uint64x2_t rax1(uint64x2_t a, uint64x2_t b) { return vrax1q_u64(a, b); }
template <int right>
ZELM_KECCAK_SHA3_OP uint64x2_t xar(uint64x2_t a, uint64x2_t b) {
  return vxarq_u64(a, b, right);
}
ZELM_KECCAK_SHA3_OP uint64x2_t bcax(uint64x2_t a, uint64x2_t b, uint64x2_t c) {
  return vbcaxq_u64(a, b, c);
}
#endif

// a ^ b, not yet computed.
struct xor_pending {
  uint64x2_t a, b;
  ZELM_KECCAK_SHA3_OP operator uint64x2_t() const { return veorq_u64(a, b); }
};

// A rotation left by n of a, not yet computed (only theta's rotation by one
// is written this way, and RAX1 takes it).
template <int n>
struct rol_pending {
  uint64x2_t a;
};

ZELM_KECCAK_SHA3_OP xor_pending kxor(uint64x2_t a, uint64x2_t b) { return {a, b}; }
ZELM_KECCAK_SHA3_OP uint64x2_t kxor(uint64x2_t a, rol_pending<1> b) { return rax1(a, b.a); }

template <int n>
ZELM_KECCAK_SHA3_OP uint64x2_t krol(xor_pending x) {
  return xar<64 - n>(x.a, x.b);
}
template <int n>
ZELM_KECCAK_SHA3_OP rol_pending<n> krol(uint64x2_t a) {
  return {a};
}

// Five-way XOR in two EOR3.
ZELM_KECCAK_SHA3_OP uint64x2_t kxor5(uint64x2_t a, uint64x2_t b, uint64x2_t c, uint64x2_t d,
                                     uint64x2_t e) {
  return eor3(eor3(a, b, c), d, e);
}

// a ^ (~b & c) is BCAX(a, c, b).
ZELM_KECCAK_SHA3_OP uint64x2_t kchi(uint64x2_t a, uint64x2_t b, uint64x2_t c) {
  return bcax(a, c, b);
}

#undef ZELM_KECCAK_SHA3_OP

}  // namespace keccak_arm64

#define KXOR(a, b) keccak_arm64::kxor((a), (b))
#define KXOR5(a, b, c, d, e) keccak_arm64::kxor5((a), (b), (c), (d), (e))
#define KROL(a, n) keccak_arm64::krol<(n)>(a)
#define KCHI(a, b, c) keccak_arm64::kchi((a), (b), (c))
#define KRC(r) vld1q_dup_u64(&keccak_round_constants[r])

#endif
