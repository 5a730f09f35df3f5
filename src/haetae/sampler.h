// Deterministic samplers: uniform polynomials for the public matrix, bounded
// secret polynomials and the challenge polynomial.
#ifndef ZELM_HAETAE_SAMPLER_H
#define ZELM_HAETAE_SAMPLER_H

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "common/fips202.h"
#include "haetae/poly.h"

// n polynomials at once, out[i] from nonce[i], four sponges advanced
// together: out[i] has coefficients uniform in [0, q) from
// SHAKE128(seed || nonce[i]) ...
void haetae_sample_uniform_polys(haetae_poly *const *out, const uint16_t *nonce, int n,
                                 const uint8_t seed[32]);
// ... or in {-1, 0, 1} from SHAKE256(seed || nonce[i]).
void haetae_sample_eta_polys(haetae_poly *const *out, const uint16_t *nonce, int n,
                             const uint8_t seed[64]);
// tau ones in 256 places, a Fisher-Yates shuffle driven by SHAKE256(in || mu).
void haetae_sample_challenge_fixed_weight(haetae_poly *c, int tau, const uint8_t *in,
                                          size_t inlen, const uint8_t mu[32]);
// 256 uniform bits, complemented when they hold more than 128 ones (or exactly
// 128 and the first bit is set).
void haetae_sample_challenge_balanced(haetae_poly *c, const uint8_t *in, size_t inlen,
                                      const uint8_t mu[32]);

// Stream steps of the samplers, exposed for tests: each takes what it can
// from buf into out, starting at coefficient count, and returns the new count
// (at most 256).
int haetae_uniform_take(haetae_poly *out, int count, const uint8_t *buf, size_t len);
int haetae_eta_take(haetae_poly *out, int count, const uint8_t *buf, size_t len);
#if ZELM_X86_VECTOR
// The same for CPUs with AVX2, which haetae_sample_eta_polys takes there.
int haetae_eta_take_avx2(haetae_poly *out, int count, const uint8_t *buf, size_t len);
#endif
// The balanced challenge from its 32 uniform bytes.
void haetae_challenge_from_bits(haetae_poly *c, const uint8_t r[32]);

template <class P>
void haetae_sample_challenge(haetae_poly *c, const uint8_t in[P::CHALLENGE_HASH_INPUT],
                             const uint8_t mu[32]) {
  if constexpr (P::TAU == 0)
    haetae_sample_challenge_balanced(c, in, P::CHALLENGE_HASH_INPUT, mu);
  else
    haetae_sample_challenge_fixed_weight(c, P::TAU, in, P::CHALLENGE_HASH_INPUT, mu);
}

#endif
