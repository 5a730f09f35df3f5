// The vector instructions that the MemorySanitizer constant-time check
// (ZELM_CT_MSAN, tests/hardening/ct_msan.cpp) has to model.
//
// MemorySanitizer follows secrets through most vector instructions, but it
// checks a few strictly and calls their result clean (vpternlog,
// gf2p8affineqb, vpcompressq and, with clang 14, vptest), it drops the
// secrecy of what the AVX2 gather loads, and in a product it keeps the secret
// bits where they were in the factors, so that a division by multiply and
// shift of a small secret, or the high half of a product of 48-bit
// secrets, comes out public.  Scheme code calls these wrappers in
// place of the intrinsics.  In every other build each one is the plain
// intrinsic, inlined.  Under ZELM_CT_MSAN the real instruction runs on
// copies marked public and the result gets the secrecy of its inputs, as
// finely as the instruction mixes them:
//   zelm_ternlog_epi64        bit i of the result from bit i of each input
//   zelm_gf2p8affine_epi64_epi8  byte j from byte j of x and the 64-bit lane
//                             of the matrix that holds it
//   zelm_maskz_compress_epi64 the lanes' secrecy moves with the lanes (all
//                             of it secret when the mask is)
//   zelm_testz_si256          secret when any input bit is
//   zelm_i32gather_epi32      each lane as secret as the memory it was
//                             loaded from; a secret index is reported like
//                             any secret-indexed load
//   zelm_mullo_epi16_128      each 16-bit product secret from the lowest
//                             secret bit of its factors up
//   zelm_madd52lo_epu64,      each 64-bit lane wholly secret when any bit of
//   zelm_madd52hi_epu64       the lane is secret in an input
#ifndef ZELM_COMMON_CT_VEC_H
#define ZELM_COMMON_CT_VEC_H

#include "common/cpu.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "common/ct.h"

#ifdef ZELM_CT_MSAN
namespace zelm_ct_model {

// The shadow of n bytes at p: on x86-64 Linux MemorySanitizer keeps the
// shadow of an address at the address xor 0x500000000000 (ct_msan.cpp checks
// this against __msan_test_shadow before anything else).  Set bits are
// secret bits.  Volatile reads keep the compiler from turning the loop into
// a memcpy, which the sanitizer would treat as a copy of application memory.
__attribute__((no_sanitize("memory"), noinline)) inline void shadow_of(void *out, const void *p,
                                                                       size_t n) {
  const volatile uint8_t *s = reinterpret_cast<const volatile uint8_t *>(
      reinterpret_cast<uintptr_t>(p) ^ uintptr_t{0x500000000000ull});
  uint8_t *o = static_cast<uint8_t *>(out);
  for (size_t i = 0; i < n; i++) o[i] = s[i];
}

// r's shadow = the bitwise or of the shadows of a, b and c (32 bytes each).
inline void bitwise3(void *r, const void *a, const void *b, const void *c) {
  uint8_t sa[32], sb[32], sc[32];
  shadow_of(sa, a, 32);
  shadow_of(sb, b, 32);
  shadow_of(sc, c, 32);
  for (int i = 0; i < 32; i++) sa[i] = static_cast<uint8_t>(sa[i] | sb[i] | sc[i]);
  __msan_partial_poison(r, sa, 32);
}

// Byte j of r secret when byte j of x or any byte of m's 64-bit lane is.
inline void affine_bytes(void *r, const void *x, const void *m) {
  uint8_t sx[32], sm[32];
  shadow_of(sx, x, 32);
  shadow_of(sm, m, 32);
  for (int l = 0; l < 4; l++) {
    uint8_t lane = 0;
    for (int i = 0; i < 8; i++) lane = static_cast<uint8_t>(lane | sm[8 * l + i]);
    for (int i = 0; i < 8; i++) sx[8 * l + i] = (lane | sx[8 * l + i]) != 0 ? 0xFF : 0;
  }
  __msan_partial_poison(r, sx, 32);
}

// Each 16-bit lane of r secret from the lowest secret bit of the lanes of a
// and b up (the bits of a product below it do not depend on it).
inline void product_lanes16(void *r, const void *a, const void *b, size_t n) {
  uint16_t sa[16], sb[16];
  shadow_of(sa, a, n);
  shadow_of(sb, b, n);
  for (size_t i = 0; i < n / 2; i++) {
    const uint16_t x = static_cast<uint16_t>(sa[i] | sb[i]);
    sa[i] = static_cast<uint16_t>(x | (0u - x));
  }
  __msan_partial_poison(r, sa, n);
}

// Each 64-bit lane of r wholly secret when any bit of that lane is secret
// in a, b or c (32 bytes each).
inline void lanes64(void *r, const void *a, const void *b, const void *c) {
  uint64_t sa[4], sb[4], sc[4];
  shadow_of(sa, a, 32);
  shadow_of(sb, b, 32);
  shadow_of(sc, c, 32);
  for (int i = 0; i < 4; i++) sa[i] = (sa[i] | sb[i] | sc[i]) != 0 ? ~uint64_t{0} : 0;
  __msan_partial_poison(r, sa, 32);
}

// n bytes at r wholly secret when any of the n bytes at a or b is.
inline void any_secret(void *r, size_t rn, const void *a, const void *b, size_t n) {
  if (__msan_test_shadow(a, n) >= 0 || __msan_test_shadow(b, n) >= 0) __msan_poison(r, rn);
}

}  // namespace zelm_ct_model
#endif

template <int imm>
ZELM_TARGET_AVX512VL ZELM_ALWAYS_INLINE inline __m256i zelm_ternlog_epi64(
    __m256i a, __m256i b, __m256i c) {
#ifdef ZELM_CT_MSAN
  __m256i in[3] = {a, b, c}, pub[3] = {a, b, c};
  __msan_unpoison(pub, sizeof pub);
  __m256i r = _mm256_ternarylogic_epi64(pub[0], pub[1], pub[2], imm);
  zelm_ct_model::bitwise3(&r, &in[0], &in[1], &in[2]);
  return r;
#else
  return _mm256_ternarylogic_epi64(a, b, c, imm);
#endif
}

// The 52-bit multiply-adds: a plus the low or high 52 bits of b * c.
#define ZELM_CT_MADD52(name, intrinsic)                                                        \
  ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m256i name(  \
      __m256i a, __m256i b, __m256i c) {                                                     \
    ZELM_CT_MADD52_BODY(intrinsic)                                                           \
  }
#ifdef ZELM_CT_MSAN
#define ZELM_CT_MADD52_BODY(intrinsic)                         \
  __m256i in[3] = {a, b, c}, pub[3] = {a, b, c};               \
  __msan_unpoison(pub, sizeof pub);                            \
  __m256i r = intrinsic(pub[0], pub[1], pub[2]);               \
  zelm_ct_model::lanes64(&r, &in[0], &in[1], &in[2]);          \
  return r;
#else
#define ZELM_CT_MADD52_BODY(intrinsic) return intrinsic(a, b, c);
#endif
ZELM_CT_MADD52(zelm_madd52lo_epu64, _mm256_madd52lo_epu64)
ZELM_CT_MADD52(zelm_madd52hi_epu64, _mm256_madd52hi_epu64)
#undef ZELM_CT_MADD52
#undef ZELM_CT_MADD52_BODY

#if ZELM_X86_GFNI
template <int imm>
ZELM_TARGET_GFNI ZELM_ALWAYS_INLINE inline __m256i zelm_gf2p8affine_epi64_epi8(
    __m256i x, __m256i m) {
#ifdef ZELM_CT_MSAN
  __m256i in[2] = {x, m}, pub[2] = {x, m};
  __msan_unpoison(pub, sizeof pub);
  __m256i r = _mm256_gf2p8affine_epi64_epi8(pub[0], pub[1], imm);
  zelm_ct_model::affine_bytes(&r, &in[0], &in[1]);
  return r;
#else
  return _mm256_gf2p8affine_epi64_epi8(x, m, imm);
#endif
}
#endif

ZELM_TARGET_AVX512VL ZELM_ALWAYS_INLINE inline __m256i zelm_maskz_compress_epi64(
    __mmask8 k, __m256i x) {
#ifdef ZELM_CT_MSAN
  __mmask8 kp = k;
  __m256i xp = x, sx, r;
  uint8_t sk;
  zelm_ct_model::shadow_of(&sk, &kp, 1);
  zelm_ct_model::shadow_of(&sx, &xp, sizeof xp);
  __msan_unpoison(&kp, 1);
  __msan_unpoison(&xp, sizeof xp);
  r = _mm256_maskz_compress_epi64(kp, xp);
  if (sk & 0x0F) {
    __msan_poison(&r, sizeof r);
  } else {
    __m256i sr = _mm256_maskz_compress_epi64(kp, sx);
    __msan_partial_poison(&r, &sr, sizeof r);
  }
  return r;
#else
  return _mm256_maskz_compress_epi64(k, x);
#endif
}

ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline int zelm_testz_si256(__m256i a, __m256i b) {
#ifdef ZELM_CT_MSAN
  __m256i in[2] = {a, b}, pub[2] = {a, b};
  __msan_unpoison(pub, sizeof pub);
  int r = _mm256_testz_si256(pub[0], pub[1]);
  zelm_ct_model::any_secret(&r, sizeof r, &in[0], &in[1], sizeof(__m256i));
  return r;
#else
  return _mm256_testz_si256(a, b);
#endif
}

template <int scale>
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline __m256i zelm_i32gather_epi32(
    const int *base, __m256i idx) {
#ifdef ZELM_CT_MSAN
  alignas(32) int32_t ix[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(ix), idx);
  __msan_check_mem_is_initialized(ix, sizeof ix);  // a secret index is a finding
  __msan_unpoison(ix, sizeof ix);
  alignas(32) int32_t r[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(r),
                     _mm256_i32gather_epi32(base, _mm256_load_si256(reinterpret_cast<const __m256i *>(ix)),
                                            scale));
  const char *b = reinterpret_cast<const char *>(base);
  for (int i = 0; i < 8; i++) __msan_copy_shadow(&r[i], b + static_cast<ptrdiff_t>(ix[i]) * scale, 4);
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(r));
#else
  return _mm256_i32gather_epi32(base, idx, scale);
#endif
}

ZELM_TARGET_SSE2 ZELM_ALWAYS_INLINE inline __m128i zelm_mullo_epi16_128(__m128i a,
                                                                                   __m128i b) {
#ifdef ZELM_CT_MSAN
  __m128i in[2] = {a, b}, pub[2] = {a, b};
  __msan_unpoison(pub, sizeof pub);
  __m128i r = _mm_mullo_epi16(pub[0], pub[1]);
  zelm_ct_model::product_lanes16(&r, &in[0], &in[1], sizeof r);
  return r;
#else
  return _mm_mullo_epi16(a, b);
#endif
}

#endif  // ZELM_X86_VECTOR
#endif
