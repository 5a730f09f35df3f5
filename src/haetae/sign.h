// HAETAE key generation, signing and verification, written once over the
// parameter struct of a mode.
#ifndef ZELM_HAETAE_SIGN_H
#define ZELM_HAETAE_SIGN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/fips202.h"
#include "common/secret.h"
#include "common/status.h"
#include "haetae/fft.h"
#include "haetae/hyperball.h"
#include "haetae/packing.h"
#include "haetae/params.h"
#include "haetae/poly.h"
#include "haetae/sampler.h"

namespace haetae {

inline void poly_ntt_copy(haetae_poly *out, const haetae_poly *in) {
  *out = *in;
  haetae_ntt(out);
}

inline int64_t sum_squares(const haetae_poly *a, int count) {
  int64_t s = 0;
  for (int j = 0; j < count; ++j)
    for (int i = 0; i < N; ++i) s += static_cast<int64_t>(a[j].coeffs[i]) * a[j].coeffs[i];
  return s;
}

// Sum of the squares of 2*z - y.
inline int64_t sum_squares_reflected(const haetae_poly *z, const haetae_poly *y, int count) {
  int64_t s = 0;
  for (int j = 0; j < count; ++j)
    for (int i = 0; i < N; ++i) {
      const int64_t v = 2 * static_cast<int64_t>(z[j].coeffs[i]) - y[j].coeffs[i];
      s += v * v;
    }
  return s;
}

// SHAKE256(public key || context length || context || message).
template <class P>
void message_representative(uint8_t *mu, size_t mulen, const uint8_t *pk,
                            const uint8_t *context, size_t context_length,
                            const uint8_t *message, size_t message_length) {
  const uint8_t len = static_cast<uint8_t>(context_length);
  keccak_state state;
  shake256_init(&state);
  shake256_absorb(&state, pk, haetae_sizes<P>::public_key_bytes);
  shake256_absorb(&state, &len, 1);
  shake256_absorb(&state, context, context_length);
  shake256_absorb(&state, message, message_length);
  shake256_finalize(&state);
  shake256_squeeze(mu, mulen, &state);
}

}  // namespace haetae

// The verification-key matrix A1 modulo 2q in the NTT domain: column 0 from
// the public vector, columns 1..L-1 twice the uniform matrix.
template <class P>
void haetae_expand_a(haetae_poly (*a1)[P::L], const uint8_t pk[haetae_sizes<P>::public_key_bytes]) {
  uint8_t seed[32];
  haetae_poly b[P::K];
  haetae_unpack_pk<P>(seed, b, pk);
  // Every uniform polynomial in one batch: columns 1..L-1, then (modes without
  // b-hat in the key) the extra polynomial of column 0.
  constexpr int EXTRA = P::PUBLIC_B_HAT ? 0 : P::K;
  haetae_poly *out[P::K * (P::L - 1) + EXTRA];
  uint16_t nonce[P::K * (P::L - 1) + EXTRA];
  int n = 0;
  for (int i = 0; i < P::K; ++i)
    for (int j = 1; j < P::L; ++j) {
      out[n] = &a1[i][j];
      nonce[n++] = static_cast<uint16_t>(256 * i + j - 1);
    }
  for (int i = 0; i < EXTRA; ++i) {
    out[n] = &a1[i][0];
    nonce[n++] = static_cast<uint16_t>(256 * P::K + P::M + i);
  }
  haetae_sample_uniform_polys(out, nonce, n, seed);
  for (int i = 0; i < P::K; ++i) {
    for (int j = 1; j < P::L; ++j)
      for (int k = 0; k < haetae::N; ++k) a1[i][j].coeffs[k] *= 2;
    if constexpr (P::PUBLIC_B_HAT) {
      a1[i][0] = b[i];
    } else {
      for (int k = 0; k < haetae::N; ++k)
        a1[i][0].coeffs[k] = 2 * (a1[i][0].coeffs[k] - 2 * b[i].coeffs[k]);
      haetae_ntt(&a1[i][0]);
    }
  }
}

// Key pair from a 32-byte seed.  Returns 0, or -1 with nothing written when
// no candidate out of haetae_keygen_attempts passes the spectral test (see
// params.h).  When attempts is given it receives the number of candidates
// drawn.
template <class P>
int haetae_keypair_from_seed(uint8_t pk[haetae_sizes<P>::public_key_bytes],
                             uint8_t sk[haetae_sizes<P>::secret_key_bytes],
                             const uint8_t seed[32], int *attempts = nullptr) {
  using haetae::N;
  uint8_t seeds[128];  // public seed, secret seed, signing key
  shake256(seeds, sizeof seeds, seed, 32);
  zelm_declassify(seeds, 32, "the public seed goes into the public key as it is");
  const uint8_t *public_seed = seeds;
  const uint8_t *secret_seed = seeds + 32;

  haetae_poly a_gen[P::K][P::M];
  haetae_poly extra[P::PUBLIC_B_HAT ? 1 : P::K];
  {
    // The matrix and (modes without b-hat in the key) the extra polynomials
    // in one batch of uniform polynomials.
    constexpr int EXTRA = P::PUBLIC_B_HAT ? 0 : P::K;
    haetae_poly *out[P::K * P::M + EXTRA];
    uint16_t nonce[P::K * P::M + EXTRA];
    int n = 0;
    for (int i = 0; i < P::K; ++i)
      for (int j = 0; j < P::M; ++j) {
        out[n] = &a_gen[i][j];
        nonce[n++] = static_cast<uint16_t>(256 * i + j);
      }
    for (int i = 0; i < EXTRA; ++i) {
      out[n] = &extra[i];
      nonce[n++] = static_cast<uint16_t>(256 * P::K + P::M + i);
    }
    haetae_sample_uniform_polys(out, nonce, n, public_seed);
  }

  haetae_poly s1[P::M], s1_hat[P::M], e[P::K], b[P::K], t, b0;
  zelm_wipe_scope wipe(seeds, s1, s1_hat, e, t, b0);
  uint16_t n = 0;
  int attempt = 0, accepted = 0;
  while (!accepted && attempt < haetae_keygen_attempts) {
    ++attempt;
    haetae_poly *secret[P::M + P::K];
    uint16_t nonce[P::M + P::K];
    for (int j = 0; j < P::M + P::K; ++j) {
      secret[j] = j < P::M ? &s1[j] : &e[j - P::M];
      nonce[j] = static_cast<uint16_t>(n + j);
    }
    haetae_sample_eta_polys(secret, nonce, P::M + P::K, secret_seed);
    n = static_cast<uint16_t>(n + P::M + P::K);
    if constexpr (!P::PUBLIC_B_HAT) {
      for (int j = 0; j < P::M; ++j) haetae::poly_ntt_copy(&s1_hat[j], &s1[j]);
      for (int i = 0; i < P::K; ++i) {
        haetae_matrix_row_product(&t, a_gen[i], s1_hat, P::M);
        haetae_invntt(&t);
        // t lies in [-q, 2q) here: the products of A_gen (in [0, q)) and the
        // transform of s1 (|c| <= 1, so below 1 + 8q after eight unreduced
        // layers) reduce to (-q, q) and their sum to (-5q, 5q); the inverse
        // transform leaves (-q/2 - 600, q/2 + 600) (its last Montgomery
        // step takes values below 2^8 * 5q times f = -29720, well inside
        // 2^31 q, and adds at most 600 to q/2); e adds at most 1 in
        // magnitude and a lies in [0, q).
        for (int k = 0; k < N; ++k) t.coeffs[k] += e[i].coeffs[k] + extra[i].coeffs[k];
        haetae_reduce_mod_q_small(&t);
        haetae_lsb_decompose(&b[i], &b0, &t);
        for (int k = 0; k < N; ++k) e[i].coeffs[k] -= b0.coeffs[k];
      }
    }
    accepted = zelm_declassify_flag(
        static_cast<double>(haetae_spectral_bound<P>(s1, e)) <= P::KEYGEN_BOUND,
        "a candidate over the bound is discarded and the next one drawn from fresh nonces");
  }
  if (attempts != nullptr) *attempts = attempt;
  if (!accepted) return ZELM_FAILED;

  if constexpr (P::PUBLIC_B_HAT) {
    // b-hat = -2 (A_gen s1 + e) in the NTT domain, in [0, q)
    for (int j = 0; j < P::M; ++j) haetae::poly_ntt_copy(&s1_hat[j], &s1[j]);
    for (int i = 0; i < P::K; ++i) {
      haetae_poly e_hat;
      zelm_wipe_scope wipe_e_hat(e_hat);
      haetae::poly_ntt_copy(&e_hat, &e[i]);
      haetae_matrix_row_product(&t, a_gen[i], s1_hat, P::M);
      for (int k = 0; k < N; ++k) {
        const int32_t v = haetae_montgomery_reduce(static_cast<int64_t>(t.coeffs[k]) *
                                                   haetae::MONT2) + e_hat.coeffs[k];
        b[i].coeffs[k] =
            haetae_montgomery_reduce(static_cast<int64_t>(v) * haetae::MONT_MINUS_2);
      }
      haetae_caddq(&b[i]);
    }
  }

  haetae_pack_pk<P>(pk, public_seed, b);
  haetae_pack_sk<P>(sk, pk, s1, e, seeds + 96);
  return ZELM_OK;
}

// Deterministic signing with the 32 bytes rnd.  Returns 0 with the signature
// in sig, or -1 with sig zeroed when no attempt out of P::SIGN_ATTEMPTS passes
// (a secret key whose s1 or e fields hold out-of-range values can make every
// attempt fail; see SIGN_ATTEMPTS in params.h).  When attempts is given it
// receives the number of attempts made.
template <class P>
int haetae_sign_with_randomness(uint8_t sig[P::SIGNATURE_BYTES], const uint8_t *message,
                                size_t message_length, const uint8_t *context,
                                size_t context_length, const uint8_t rnd[32],
                                const uint8_t sk[haetae_sizes<P>::secret_key_bytes],
                                int *attempts = nullptr) {
  using haetae::N;
  constexpr int L = P::L;
  constexpr int K = P::K;
  constexpr int M = P::M;

  haetae_poly a1[K][L];
  haetae_expand_a<P>(a1, sk);
  haetae_poly s1_hat[M], e_hat[K];
  uint8_t key[32];
  zelm_wipe_scope wipe_key(s1_hat, e_hat, key);
  haetae_unpack_sk<P>(s1_hat, e_hat, key, sk);
  for (int j = 0; j < M; ++j) haetae_ntt(&s1_hat[j]);
  for (int i = 0; i < K; ++i) haetae_ntt(&e_hat[i]);

  uint8_t mu[64], sigma[64];
  haetae::message_representative<P>(mu, sizeof mu, sk, context, context_length, message,
                                    message_length);
  keccak_state state;
  zelm_wipe_scope wipe_seed(sigma, state);
  shake256_init(&state);
  shake256_absorb(&state, key, sizeof key);
  shake256_absorb(&state, rnd, 32);
  shake256_absorb(&state, mu, sizeof mu);
  shake256_finalize(&state);
  shake256_squeeze(sigma, sizeof sigma, &state);

  haetae_poly y1[L], y2[K];    // mask, 13 fraction bits
  haetae_poly yr1[L], yr2[K];  // rounded mask (then rounded response)
  haetae_poly y1_hat[L], w[K], w1[K], parity, c, c_hat, t;
  haetae_poly z1[L], z2[K];
  haetae_poly low[L], high[L], h[K];
  uint8_t commitment[P::CHALLENGE_HASH_INPUT];
  uint8_t b = 0;
  uint16_t nonce = 0;
  haetae_hyperball_cache cache;
  cache.count = 0;
  cache.first = 0;
  // Every attempt's mask and response; rejected ones are never published.
  zelm_wipe_scope wipe_attempt(y1, y2, yr1, yr2, y1_hat, w, w1, parity, c, c_hat, t, z1, z2,
                               commitment, b, cache);
  // The attempt count is public: every exit decision below is declassified.
  int attempt = 0;
  while (attempt < P::SIGN_ATTEMPTS) {
    ++attempt;
    nonce = haetae_sample_hyperball<P>(y1, y2, &b, sigma, nonce, &cache);
    for (int j = 0; j < L; ++j) {
      yr1[j] = y1[j];
      haetae_round13(&yr1[j]);
      haetae::poly_ntt_copy(&y1_hat[j], &yr1[j]);
    }
    for (int i = 0; i < K; ++i) {
      yr2[i] = y2[i];
      haetae_round13(&yr2[i]);
    }
    for (int k = 0; k < N; ++k) parity.coeffs[k] = yr1[0].coeffs[k] & 1;

    // w = A1 y + 2 y2 (+ q j through the parity of row 0) modulo 2q
    for (int i = 0; i < K; ++i) {
      haetae_matrix_row_product(&t, a1[i], y1_hat, L);
      haetae_invntt(&t);
      for (int k = 0; k < N; ++k) t.coeffs[k] += 2 * yr2[i].coeffs[k];
      haetae_lift_mod_2q(&w[i], &t, i == 0 ? &parity : nullptr);
      haetae_highbits<P>(&w1[i], &w[i]);
    }
    haetae_pack_commitment<P>(commitment, w1, &parity);
    haetae_sample_challenge<P>(&c, commitment, mu);
    haetae::poly_ntt_copy(&c_hat, &c);

    // z = y + (-1)^b c s in fixed point
    const int32_t scaled = 8192 - 16384 * static_cast<int32_t>(b & 1);
    for (int k = 0; k < N; ++k) z1[0].coeffs[k] = y1[0].coeffs[k] + scaled * c.coeffs[k];
    for (int j = 0; j < M; ++j) {
      haetae_pointwise_montgomery(&t, &s1_hat[j], &c_hat);
      haetae_invntt(&t);
      for (int k = 0; k < N; ++k)
        z1[j + 1].coeffs[k] = y1[j + 1].coeffs[k] + scaled * t.coeffs[k];
    }
    for (int i = 0; i < K; ++i) {
      haetae_pointwise_montgomery(&t, &e_hat[i], &c_hat);
      haetae_invntt(&t);
      for (int k = 0; k < N; ++k) z2[i].coeffs[k] = y2[i].coeffs[k] + scaled * t.coeffs[k];
    }

    const int64_t n1 = haetae::sum_squares(z1, L) + haetae::sum_squares(z2, K);
    const int rejected = zelm_declassify_flag<int>(
        n1 > static_cast<int64_t>(P::B1SQ << 26),
        "an aborted attempt is not published, and whether it aborts is what rejection "
        "sampling makes independent of the key");
    if (rejected) continue;
    const int64_t n2 = haetae::sum_squares_reflected(z1, y1, L) +
                       haetae::sum_squares_reflected(z2, y2, K);
    // The coin bit is secret: combine it with the norm test without a
    // short-circuit, so only the (public) rejection outcome is branched on.
    const unsigned coin = (b >> 1) & 1u;
    const unsigned below = static_cast<unsigned>(n2 < static_cast<int64_t>(P::B0SQ << 26));
    const unsigned again = zelm_declassify_flag(
        coin & below, "the rejection outcome, public as the norm test's above");
    if (again != 0) continue;

    for (int j = 0; j < L; ++j) haetae_round13(&z1[j]);
    for (int i = 0; i < K; ++i) {
      haetae_round13(&z2[i]);
      for (int k = 0; k < N; ++k) t.coeffs[k] = w[i].coeffs[k] - 2 * z2[i].coeffs[k];
      haetae_reduce_mod_2q(&t);
      haetae_highbits<P>(&t, &t);
      for (int k = 0; k < N; ++k) {
        const int32_t d = w1[i].coeffs[k] - t.coeffs[k];
        h[i].coeffs[k] = d + (P::HIGHBITS_MOD & haetae_sign_mask(d));
      }
    }
    for (int j = 0; j < L; ++j) haetae_split_z1(&low[j], &high[j], &z1[j]);
    // An attempt whose encoding does not fit is redrawn; its response has
    // passed rejection sampling, so it tells nothing of the key either.
    zelm_declassify(low, sizeof low, "published in the signature");
    zelm_declassify(high, sizeof high, "published in the signature");
    zelm_declassify(h, sizeof h, "published in the signature");
    if (haetae_pack_sig<P>(sig, &c, low, high, h) == 0) {
      if (attempts != nullptr) *attempts = attempt;
      return ZELM_OK;
    }
  }
  // A failed packing may have left a partial signature behind.
  std::memset(sig, 0, P::SIGNATURE_BYTES);
  if (attempts != nullptr) *attempts = attempt;
  return ZELM_FAILED;
}

// 0 when sig is a valid signature of message under context and pk, else -1.
template <class P>
int haetae_verify(const uint8_t *sig, size_t sig_length, const uint8_t *message,
                            size_t message_length, const uint8_t *context,
                            size_t context_length, const uint8_t pk[haetae_sizes<P>::public_key_bytes]) {
  using haetae::N;
  constexpr int L = P::L;
  constexpr int K = P::K;
  if (context_length >= 256 || sig_length != P::SIGNATURE_BYTES) return ZELM_FAILED;

  haetae_poly c, z1[L], high[L], h[K];
  if (haetae_unpack_sig<P>(&c, z1, high, h, sig)) return ZELM_FAILED;
  for (int j = 0; j < L; ++j)
    for (int k = 0; k < N; ++k) z1[j].coeffs[k] += 256 * high[j].coeffs[k];
  const int64_t n1 = haetae::sum_squares(z1, L);

  haetae_poly a1[K][L];
  haetae_expand_a<P>(a1, pk);
  haetae_poly parity, w1[K], z2[K], v;
  haetae_poly *z1_hat = high;  // the high parts are no longer needed
  for (int k = 0; k < N; ++k) parity.coeffs[k] = (z1[0].coeffs[k] - c.coeffs[k]) & 1;
  for (int j = 0; j < L; ++j) haetae::poly_ntt_copy(&z1_hat[j], &z1[j]);
  for (int i = 0; i < K; ++i) {
    haetae_matrix_row_product(&v, a1[i], z1_hat, L);
    haetae_invntt(&v);
    haetae_lift_mod_2q(&v, &v, i == 0 ? &parity : nullptr);
    haetae_highbits<P>(&w1[i], &v);
    for (int k = 0; k < N; ++k) {
      int32_t s = w1[i].coeffs[k] + h[i].coeffs[k];
      s -= P::HIGHBITS_MOD & ~haetae_sign_mask(s - P::HIGHBITS_MOD);
      w1[i].coeffs[k] = s;
      const int32_t p = i == 0 ? parity.coeffs[k] : 0;
      z2[i].coeffs[k] = haetae_center_2q(P::ALPHA_H * s - v.coeffs[k] + p) >> 1;
    }
  }
  const int64_t n2 = haetae::sum_squares(z2, K);
  if (n1 + n2 > static_cast<int64_t>(P::B2SQ)) return ZELM_FAILED;

  uint8_t mu[32];
  haetae::message_representative<P>(mu, sizeof mu, pk, context, context_length, message,
                                    message_length);
  uint8_t commitment[P::CHALLENGE_HASH_INPUT];
  haetae_pack_commitment<P>(commitment, w1, &parity);
  haetae_poly c2;
  haetae_sample_challenge<P>(&c2, commitment, mu);
  int32_t diff = 0;
  for (int k = 0; k < N; ++k) diff |= c.coeffs[k] ^ c2.coeffs[k];
  return diff == 0 ? ZELM_OK : ZELM_FAILED;
}

#endif
