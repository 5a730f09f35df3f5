// Fixed-point FFT over the 256 roots of X^256 + 1 and the spectral bound that
// key generation compares with the mode's bound.
//
//   struct haetae_complex { int32_t re; int32_t im; };   value * 2^16
//   extern const haetae_complex haetae_fft_twist[256];  e^(-i*pi*k/256) * 2^16
//   extern const uint16_t haetae_brv8[256];              8-bit reversal
//   void haetae_fft(haetae_complex v[256]);              bit-reversed in, natural out
//   template <class P>
//   int32_t haetae_spectral_bound(const haetae_poly *s1,  // P::M polynomials
//                                 const haetae_poly *e);  // P::K polynomials
//     returns W'; key generation rejects the secret when double(W') > P::KEYGEN_BOUND.
//   template <class P> int32_t haetae_spectral_select(const int32_t acc[256]);
//     the weighted sum of the largest accumulators (the last step of the bound).
//
// The coefficients of s1 and e must be small (|c| <= 2 in key generation).
#ifndef ZELM_HAETAE_FFT_H
#define ZELM_HAETAE_FFT_H

#include <cstdint>

#include "common/cpu.h"
#include "haetae/params.h"
#include "haetae/poly.h"

struct haetae_complex {
  int32_t re;
  int32_t im;
};

extern const haetae_complex haetae_fft_twist[haetae::N];
extern const uint16_t haetae_brv8[haetae::N];

void haetae_fft(haetae_complex v[haetae::N]);
// The portable transform and the AVX2 one, which haetae_fft chooses between
// (the AVX2 twin is for CPUs with AVX2 only).
void haetae_fft_portable(haetae_complex v[haetae::N]);
#if ZELM_X86_VECTOR
void haetae_fft_avx2(haetae_complex v[haetae::N]);
#endif

// Adds the squared magnitudes of one polynomial's transform to the 256
// accumulators (twist, transform, rounded squares); the portable code and
// the AVX2 twin that haetae_spectral_bound takes on CPUs with AVX2.
void haetae_spectral_add_portable(int32_t acc[haetae::N], const int32_t c[haetae::N]);
#if ZELM_X86_VECTOR
void haetae_spectral_add_avx2(int32_t acc[haetae::N], const int32_t c[haetae::N]);
#endif

template <class P>
int32_t haetae_spectral_select(const int32_t acc[haetae::N]);

// The same selection for CPUs with AVX2: the largest values of each lane
// first, then the selection over those.
#if ZELM_X86_VECTOR
template <class P>
int32_t haetae_spectral_select_avx2(const int32_t acc[haetae::N]);
#define HAETAE_DECLARE_SELECT_AVX2(prefix, P) \
  extern template int32_t haetae_spectral_select_avx2<P>(const int32_t *);
HAETAE_VARIANTS(HAETAE_DECLARE_SELECT_AVX2)
#undef HAETAE_DECLARE_SELECT_AVX2
#endif

template <class P>
int32_t haetae_spectral_bound(const haetae_poly *s1, const haetae_poly *e);

#define HAETAE_DECLARE_SPECTRAL(prefix, P)                              \
  extern template int32_t haetae_spectral_select<P>(const int32_t *); \
  extern template int32_t haetae_spectral_bound<P>(const haetae_poly *, const haetae_poly *);
HAETAE_VARIANTS(HAETAE_DECLARE_SPECTRAL)
#undef HAETAE_DECLARE_SPECTRAL

#endif
