// Fixed-point sampler of the signing mask: a point uniform in the ball of
// radius B0 in dimension (K+L)*256, with 13 fraction bits per coefficient.
//
//   int haetae_sample_gauss(const uint8_t bytes[26], uint64_t *x, haetae_fixed *square);
//     one attempt at a half-Gaussian sample (sigma 16): 1 accepted, 0 rejected;
//     x (value * 2^56) and square (value^2 * 2^68) are written either way.
//   void haetae_sample_gauss_block(uint64_t *samples, uint8_t signs[32],
//                                  haetae_fixed *sum, const uint8_t seed[64],
//                                  uint16_t nonce, int count, int drop_last);
//     count (256 or 257) accepted samples from SHAKE256(seed || nonce); stores
//     count - drop_last of them, adds all count squares to *sum (normal form).
//   template <class P>
//   uint16_t haetae_sample_hyperball(haetae_poly *y1,   // P::L polynomials
//                                    haetae_poly *y2,   // P::K polynomials
//                                    uint8_t *b, const uint8_t seed[64],
//                                    uint16_t nonce,
//                                    haetae_hyperball_cache *cache = nullptr);
//     returns the next free nonce (nonce + (K+L) per draw, modulo 2^16).
#ifndef ZELM_HAETAE_HYPERBALL_H
#define ZELM_HAETAE_HYPERBALL_H

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "haetae/fixed.h"
#include "haetae/params.h"
#include "haetae/poly.h"

constexpr int HAETAE_CDT_SIZE = 166;
constexpr int HAETAE_GAUSS_BYTES = 26;

// Cumulative table of the half discrete Gaussian (sigma 16), 83-bit entries
// scaled by 2^83 as a 19-bit high part and a 64-bit low part.
struct haetae_cdt_entry {
  uint32_t hi;
  uint64_t lo;
};
extern const haetae_cdt_entry haetae_cdt[HAETAE_CDT_SIZE];

// One attempt of the sampler on one chunk (for tests): returns whether it
// is accepted; *x and *square are set either way.
int haetae_sample_gauss(const uint8_t bytes[HAETAE_GAUSS_BYTES], uint64_t *x,
                        haetae_fixed *square);

// One step of the block sampler: samples from buf[*pos, end) in 26-byte
// chunks until count are accepted (*accepted counts them) or fewer than 26
// bytes remain, storing the first `stored` accepted values in out and adding
// every accepted square to *sum (lo and hi apart, not normalised); *pos ends
// after the last chunk read.  The portable code, and the AVX2 twin that
// haetae_sample_hyperball takes instead on CPUs with AVX2 (and BMI2).
void haetae_gauss_run_portable(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                               int stored, int count, int *accepted, haetae_fixed *sum);
#if ZELM_X86_VECTOR
void haetae_gauss_run_avx2(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                           int stored, int count, int *accepted, haetae_fixed *sum);
// The twin for AVX-512VL with the 52-bit multiply-adds (IFMA): the CPU has
// them when zelm_cpu_has_avx512ifma holds, and the sampler takes them when
// zelm_use_avx512ifma does.
void haetae_gauss_run_ifma(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                           int stored, int count, int *accepted, haetae_fixed *sum);
#endif

// One polynomial of the mask from 256 stored samples, their 32 sign bytes
// and the scale of the draw: coefficient i is the rounded product of sample
// i and the scale, negated when its sign bit is set.  Returns the sum of the
// squares of the coefficients.  The portable code and its AVX-512VL twin
// (for CPUs where zelm_use_avx512ifma holds).
uint64_t haetae_scale_samples_portable(int32_t out[haetae::N], const uint64_t samples[haetae::N],
                                       const uint8_t signs[haetae::N / 8], haetae_fixed scale);
#if ZELM_X86_VECTOR
uint64_t haetae_scale_samples_avx512vl(int32_t out[haetae::N], const uint64_t samples[haetae::N],
                                       const uint8_t signs[haetae::N / 8], haetae_fixed scale);
#endif

// Blocks of the next draw's samples, drawn on the lanes of the four-way
// sponge that a draw leaves free: the blocks of nonces first .. first +
// count - 1, each as the block sampler leaves it (stored samples, sign
// bytes, normalised sum of squares).  A caller that draws one mask after
// another (signing) passes the same cache to every call, starting from
// count 0; the draws are the same with or without it.
struct haetae_hyperball_cache {
  int count;
  uint16_t first;
  uint64_t samples[3][haetae::N];
  uint8_t signs[3][haetae::N / 8];
  haetae_fixed sum[3];
};

template <class P>
uint16_t haetae_sample_hyperball(haetae_poly *y1, haetae_poly *y2, uint8_t *b,
                                 const uint8_t seed[64], uint16_t nonce,
                                 haetae_hyperball_cache *cache = nullptr);

#define HAETAE_DECLARE_HYPERBALL(prefix, P)                                                \
  extern template uint16_t haetae_sample_hyperball<P>(haetae_poly *, haetae_poly *, uint8_t *, \
                                                      const uint8_t *, uint16_t,               \
                                                      haetae_hyperball_cache *);
HAETAE_VARIANTS(HAETAE_DECLARE_HYPERBALL)
#undef HAETAE_DECLARE_HYPERBALL

#endif
