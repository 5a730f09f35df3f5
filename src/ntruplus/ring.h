// The NTRU+ ring operations the KEM is written with.  Each picks its twin at
// the start: the AVX2 form (poly_avx2.h) when the CPU has AVX2, on arm64 the
// NEON form of the encoding steps (encode_arm64.h; the transform and block
// operations choose theirs inside poly.h), the portable form (poly.h,
// encode.h) otherwise.  Both give the same representatives, so the
// choice never changes a byte.
#ifndef ZELM_NTRUPLUS_RING_H
#define ZELM_NTRUPLUS_RING_H

#include <cstdint>

#include "common/cpu.h"
#include "ntruplus/poly_avx2.h"
#include "ntruplus/encode.h"
#include "ntruplus/encode_arm64.h"
#include "ntruplus/poly.h"

// Forward transform, in place; contract of ntrup_ntt_portable.
template <class P>
void ntrup_ntt(ntrup_poly<P> &p) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_ntt_avx2<P>(p);
#endif
  ntrup_ntt_portable<P>(p);
}

// Inverse transform, in place; contract of ntrup_invntt_portable.
template <class P>
void ntrup_invntt(ntrup_poly<P> &p) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_invntt_avx2<P>(p);
#endif
  ntrup_invntt_portable<P>(p);
}

// out = a * b blockwise; contract of ntrup_poly_basemul_portable.
template <class P>
void ntrup_poly_basemul(ntrup_poly<P> &out, const ntrup_poly<P> &a, const ntrup_poly<P> &b) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_poly_basemul_avx2<P>(out, a, b);
#endif
  ntrup_poly_basemul_portable<P>(out, a, b);
}

// out = a * b + c blockwise; contract of ntrup_poly_basemul_add_portable.
template <class P>
void ntrup_poly_basemul_add(ntrup_poly<P> &out, const ntrup_poly<P> &a, const ntrup_poly<P> &b,
                            const ntrup_poly<P> &c) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_poly_basemul_add_avx2<P>(out, a, b, c);
#endif
  ntrup_poly_basemul_add_portable<P>(out, a, b, c);
}

// out = a^-1 blockwise; 0, or 1 with out all zero when some block is not
// invertible (contract of ntrup_poly_baseinv_portable).
template <class P>
int ntrup_poly_baseinv(ntrup_poly<P> &out, const ntrup_poly<P> &a) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_poly_baseinv_avx2<P>(out, a);
#endif
  return ntrup_poly_baseinv_portable<P>(out, a);
}

// 12-bit packing; contract of ntrup_poly_tobytes_portable.
template <class P>
void ntrup_poly_tobytes(uint8_t *r, const ntrup_poly<P> &a) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_poly_tobytes_avx2<P>(r, a);
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) return ntrup_neon::tobytes<P::n>(r, a.coeffs);
#endif
  ntrup_poly_tobytes_portable<P>(r, a);
}

// 12-bit unpacking; 1 when some value is q or more, else 0 (contract of
// ntrup_poly_frombytes_portable).
template <class P>
int ntrup_poly_frombytes(ntrup_poly<P> &r, const uint8_t *a) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_poly_frombytes_avx2<P>(r, a);
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) return ntrup_neon::frombytes<P::n>(r.coeffs, a);
#endif
  return ntrup_poly_frombytes_portable<P>(r, a);
}

// Ternary sampling, message encoding and centred reduction modulo 3;
// contracts of the _portable forms in encode.h.
template <class P>
void ntrup_poly_cbd1(ntrup_poly<P> &out, const uint8_t *buf) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_poly_cbd1_avx2<P>(out, buf);
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) {
    return ntrup_neon::cbd1<P::n / 8, false>(out.coeffs, buf, buf + P::n / 8, nullptr);
  }
#endif
  ntrup_poly_cbd1_portable<P>(out, buf);
}

template <class P>
void ntrup_poly_sotp(ntrup_poly<P> &out, const uint8_t *msg, const uint8_t *u) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_poly_sotp_avx2<P>(out, msg, u);
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) {
    return ntrup_neon::cbd1<P::n / 8, true>(out.coeffs, msg, u + P::n / 8, u);
  }
#endif
  ntrup_poly_sotp_portable<P>(out, msg, u);
}

template <class P>
int ntrup_poly_sotp_inv(uint8_t *msg, const ntrup_poly<P> &e, const uint8_t *u) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_poly_sotp_inv_avx2<P>(msg, e, u);
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) return ntrup_neon::sotp_inv<P::n / 8>(msg, e.coeffs, u);
#endif
  return ntrup_poly_sotp_inv_portable<P>(msg, e, u);
}

template <class P>
void ntrup_poly_crepmod3(ntrup_poly<P> &out, const ntrup_poly<P> &a) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return ntrup_poly_crepmod3_avx2<P>(out, a);
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) return ntrup_neon::crepmod3<P::n>(out.coeffs, a.coeffs);
#endif
  ntrup_poly_crepmod3_portable<P>(out, a);
}

#endif
