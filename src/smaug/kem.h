// Deterministic public-key encryption and the Fujisaki-Okamoto transform with
// implicit rejection, written once over the variant's parameter struct.
// Nothing here allocates; polynomials, the matrix and the sponge states live
// on the stack.
#ifndef ZELM_SMAUG_KEM_H
#define ZELM_SMAUG_KEM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/fips202.h"
#include "common/randombytes.h"
#include "common/secret.h"
#include "common/sponge_x4.h"
#include "common/status.h"
#include "smaug/format.h"
#include "smaug/kem_avx2.h"
#include "smaug/sample.h"
#include "smaug/timer_code.h"

// The message into the encryption polynomial.
template <class P>
inline void smaug_encode_message_portable(smaug_poly *t, const uint8_t *message) {
  if constexpr (P::message_code == smaug_message_code::timer_two_copies) {
    timer_d2_encode(t, message);
  } else {
    static_assert(P::smaug_message_bytes == smaug_n / 8, "one bit per coefficient");
    for (unsigned i = 0; i < smaug_n; i++)
      t->coeffs[i] = static_cast<uint16_t>(((message[i >> 3] >> (i & 7)) & 1u) << 15);
  }
}

// The message out of the decryption polynomial (on the 16-bit scale).
template <class P>
inline void smaug_decode_message_portable(uint8_t *message, const smaug_poly *v) {
  if constexpr (P::message_code == smaug_message_code::timer_two_copies) {
    timer_d2_decode(message, v);
  } else {
    for (unsigned t = 0; t < P::smaug_message_bytes; t++) message[t] = 0;
    for (unsigned i = 0; i < smaug_n; i++) {
      const unsigned bit = smaug_round(v->coeffs[i], 1);
      message[i >> 3] = static_cast<uint8_t>(message[i >> 3] | (bit << (i & 7)));
    }
  }
}


template <class P>
inline void smaug_encode_message(smaug_poly *t, const uint8_t *message) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    smaug_encode_message_avx2<P>(t, message);
    return;
  }
#endif
  smaug_encode_message_portable<P>(t, message);
}

template <class P>
inline void smaug_decode_message(uint8_t *message, const smaug_poly *v) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    smaug_decode_message_avx2<P>(message, v);
    return;
  }
#endif
  smaug_decode_message_portable<P>(message, v);
}

// The secret s, the error e and the matrix A of key generation: their
// 2k + k^2 sponges on one four-way sponge, the secrets' 680-byte streams
// first so that each takes a lane of its own.  Returns 0, or -1 when a
// secret polynomial exhausts its counters (smaug_retry_secret).
template <class P>
inline int smaug_sample_key_vectors(smaug_polyvec<P> *s, smaug_polyvec<P> *e,
                                    smaug_matrix<P> *a, const uint8_t seed_s[32],
                                    const uint8_t seed_a[32]) {
  constexpr unsigned k = P::smaug_k;
  constexpr unsigned entries = k * k;
  constexpr size_t stream_bytes = smaug_matrix_stream_bytes<P>;
  uint8_t inputs[2 * k][34];
  uint8_t secret_streams[k][smaug_secret_xof_bytes];
  uint8_t error_streams[k][smaug_error_xof_bytes];
  uint8_t matrix_inputs[entries][34];
  uint8_t matrix_streams[entries][stream_bytes];
  zelm_wipe_scope wipe(inputs, secret_streams, error_streams);

  sponge_x4_job jobs[2 * k + entries];
  for (unsigned i = 0; i < k; i++) {
    // seed_s || k*i || counter for the secret, seed_s || k*i for the error.
    std::memcpy(inputs[i], seed_s, 32);
    inputs[i][32] = static_cast<uint8_t>(k * i);
    inputs[i][33] = 0;
    std::memcpy(inputs[k + i], inputs[i], 33);
    jobs[i] = sponge_x4_shake256(secret_streams[i], smaug_secret_xof_bytes, inputs[i], 34);
    jobs[k + i] = sponge_x4_shake256(error_streams[i], smaug_error_xof_bytes, inputs[k + i], 33);
  }
  for (unsigned x = 0; x < entries; x++) {
    smaug_matrix_entry_input<P>(matrix_inputs[x], seed_a, x);
    jobs[2 * k + x] = sponge_x4_shake128(matrix_streams[x], stream_bytes, matrix_inputs[x], 34);
  }
  sponge_x4_run(jobs, 2 * k + entries);

  for (unsigned i = 0; i < k; i++) {
    if (smaug_secret_from_stream<P>(&s->vec[i], secret_streams[i]) != 0 &&
        smaug_retry_secret<P>(&s->vec[i], inputs[i]) != 0)
      return ZELM_FAILED;
    smaug_error_from_stream<P>(&e->vec[i], error_streams[i]);
  }
  for (unsigned x = 0; x < entries; x++)
    smaug_matrix_entry_from_stream<P>(&a->entry[x], matrix_streams[x]);
  return ZELM_OK;
}

// Public key and packed secret vector from a 32-byte seed.  Returns 0, or -1
// with nothing written when the secret sampler gives up (smaug_retry_secret).
template <class P>
inline int smaug_indcpa_keypair(uint8_t *public_key, uint8_t *packed_secret,
                                const uint8_t seed[32]) {
  uint8_t expanded[64];
  sha3_512(expanded, seed, 32);
  const uint8_t *seed_s = expanded;
  const uint8_t *seed_a = expanded + 32;

  smaug_polyvec<P> s, b;
  smaug_matrix<P> a;
  zelm_wipe_scope wipe(expanded, s);
  if (smaug_sample_key_vectors<P>(&s, &b, &a, seed_s, seed_a) != 0) return ZELM_FAILED;
  smaug_matrix_mul_sub<P>(&b, &a, &s);

  smaug_pack_public_key<P>(public_key, seed_a, &b);
  smaug_pack_secret<P>(packed_secret, &s);
  return ZELM_OK;
}

// Deterministic in (public key, message, coins); the public key comes
// unpacked, its matrix expanded.
template <class P>
inline void smaug_indcpa_encrypt_expanded(uint8_t *ciphertext, const smaug_public_key<P> *pk,
                                          const uint8_t *message, const uint8_t coins[32]) {
  smaug_polyvec<P> r, u;
  smaug_poly t;
  zelm_wipe_scope wipe(r, t);
  smaug_sample_ephemeral_vector<P>(&r, coins);

  smaug_encode_message<P>(&t, message);
  smaug_encrypt_products<P>(&u, &t, &pk->a, &pk->b, &r);
  for (unsigned i = 0; i < P::smaug_k; i++)
    for (unsigned c = 0; c < smaug_n; c++)
      u.vec[i].coeffs[c] = smaug_round(u.vec[i].coeffs[c], P::smaug_log_p);
  for (unsigned c = 0; c < smaug_n; c++)
    t.coeffs[c] = smaug_round(t.coeffs[c], P::smaug_log_p_prime);

  smaug_pack_ciphertext<P>(ciphertext, &u, &t);
}

// Unpacks the public key and, on the same four-way sponge as its matrix
// entries, computes h = H(public key) and the extra job, if any: the long
// hashes take a lane each while the other lanes expand the matrix.
template <class P>
inline void smaug_unpack_public_key_hashing(smaug_public_key<P> *pk, uint8_t h[32],
                                            const uint8_t *public_key,
                                            const sponge_x4_job *extra) {
  constexpr unsigned entries = P::smaug_k * P::smaug_k;
  constexpr size_t stream_bytes = smaug_matrix_stream_bytes<P>;
  constexpr unsigned max_jobs = 2 + entries;
  uint8_t inputs[entries][34];
  uint8_t streams[entries][stream_bytes];
  std::memcpy(pk->seed_a, public_key, 32);
  sponge_x4_job jobs[max_jobs];
  unsigned count = 0;
  jobs[count++] = sponge_x4_sha3_256(h, public_key, smaug_sizes<P>::public_key_bytes);
  if (extra != nullptr) jobs[count++] = *extra;
  for (unsigned e = 0; e < entries; e++) {
    smaug_matrix_entry_input<P>(inputs[e], pk->seed_a, e);
    jobs[count++] = sponge_x4_shake128(streams[e], stream_bytes, inputs[e], 34);
  }
  sponge_x4_run(jobs, count);
  for (unsigned e = 0; e < entries; e++)
    smaug_matrix_entry_from_stream<P>(&pk->a.entry[e], streams[e]);
  smaug_unpack_public_vector<P>(&pk->b, public_key + 32);
}

// Never fails: every ciphertext decrypts to some message.
template <class P>
inline void smaug_indcpa_decrypt(uint8_t *message, const uint8_t *packed_secret,
                                 const uint8_t *ciphertext) {
  smaug_polyvec<P> s;
  smaug_ciphertext<P> ct;
  smaug_poly v;
  zelm_wipe_scope wipe(s, v);
  smaug_unpack_secret<P>(&s, packed_secret);
  smaug_unpack_ciphertext<P>(&ct, ciphertext);

  for (unsigned c = 0; c < smaug_n; c++)
    v.coeffs[c] = static_cast<uint16_t>(ct.c2.coeffs[c] << (16 - P::smaug_log_p_prime));
  for (unsigned i = 0; i < P::smaug_k; i++)
    for (unsigned c = 0; c < smaug_n; c++)
      ct.c1.vec[i].coeffs[c] =
          static_cast<uint16_t>(ct.c1.vec[i].coeffs[c] << (16 - P::smaug_log_p));
  smaug_inner_product_add<P>(&v, &ct.c1, &s, 16 - P::smaug_log_p);

  smaug_decode_message<P>(message, &v);
}

// Secret key = packed s || d || public key.  Returns 0, or -1 with nothing
// written (smaug_indcpa_keypair).
template <class P>
inline int smaug_kem_keypair_from_seeds(uint8_t *public_key, uint8_t *secret_key,
                                        const uint8_t d[32], const uint8_t seed[32]) {
  using S = smaug_sizes<P>;
  if (smaug_indcpa_keypair<P>(public_key, secret_key, seed) != 0) return ZELM_FAILED;
  std::memcpy(secret_key + S::d_offset, d, 32);
  std::memcpy(secret_key + S::public_key_offset, public_key, S::public_key_bytes);
  return ZELM_OK;
}

// (coins || K) = G(message || H(public key)); the ciphertext encrypts the
// message under those coins and K is the shared secret.
template <class P>
inline void smaug_kem_encapsulate_from_message(uint8_t *ciphertext, uint8_t *shared_secret,
                                               const uint8_t *public_key,
                                               const uint8_t *message) {
  constexpr size_t m = P::smaug_message_bytes;
  smaug_public_key<P> pk;
  uint8_t input[m + 32];
  uint8_t coins_key[64];
  zelm_wipe_scope wipe(input, coins_key);
  std::memcpy(input, message, m);
  smaug_unpack_public_key_hashing<P>(&pk, input + m, public_key, nullptr);
  shake256(coins_key, 64, input, sizeof input);
  smaug_indcpa_encrypt_expanded<P>(ciphertext, &pk, message, coins_key);
  std::memcpy(shared_secret, coins_key + 32, 32);
}

// Always yields a key: the re-encryption check selects, by mask, between the
// derived key and the rejection key G(d || H(ciphertext))[32..63].  Both are
// computed every time.  H(public key), H(ciphertext) and the matrix share
// one four-way sponge, and so do the two calls of G.
template <class P>
inline void smaug_kem_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,
                                  const uint8_t *secret_key) {
  using S = smaug_sizes<P>;
  constexpr size_t m = P::smaug_message_bytes;
  const uint8_t *d = secret_key + S::d_offset;
  const uint8_t *public_key = secret_key + S::public_key_offset;

  smaug_public_key<P> pk;
  uint8_t g_input[m + 32];
  uint8_t coins_key[64];
  uint8_t reencrypted[S::ciphertext_bytes];
  uint8_t rejection_input[64];
  uint8_t rejection[64];
  zelm_wipe_scope wipe(g_input, coins_key, reencrypted, rejection_input, rejection);

  smaug_indcpa_decrypt<P>(g_input, secret_key, ciphertext);
  std::memcpy(rejection_input, d, 32);
  const sponge_x4_job hash_ciphertext =
      sponge_x4_sha3_256(rejection_input + 32, ciphertext, S::ciphertext_bytes);
  smaug_unpack_public_key_hashing<P>(&pk, g_input + m, public_key, &hash_ciphertext);
  const sponge_x4_job g[2] = {
      sponge_x4_shake256(coins_key, 64, g_input, sizeof g_input),
      sponge_x4_shake256(rejection, 64, rejection_input, sizeof rejection_input)};
  sponge_x4_run(g, 2);

  smaug_indcpa_encrypt_expanded<P>(reencrypted, &pk, g_input, coins_key);
  const ct_mask reject = ct_bytes_differ(reencrypted, ciphertext, S::ciphertext_bytes);
  for (size_t i = 0; i < 32; i++)
    shared_secret[i] = reject.select_byte(rejection[32 + i], coins_key[32 + i]);
}

// Entry-point bodies: randomness is drawn in full before any output is
// written, so a failed draw leaves the outputs untouched.
template <class P>
inline int smaug_keypair(uint8_t *public_key, uint8_t *secret_key) {
  uint8_t d[32], seed[32];
  zelm_wipe_scope wipe(d, seed);
  if (random_bytes(d, sizeof d) != ZELM_OK) return ZELM_FAILED;
  if (random_bytes(seed, sizeof seed) != ZELM_OK) return ZELM_FAILED;
  return smaug_kem_keypair_from_seeds<P>(public_key, secret_key, d, seed);
}

template <class P>
inline int smaug_encapsulate(uint8_t *ciphertext, uint8_t *shared_secret,
                             const uint8_t *public_key) {
  uint8_t message[P::smaug_message_bytes];
  zelm_wipe_scope wipe(message);
  if (random_bytes(message, sizeof message) != ZELM_OK) return ZELM_FAILED;
  smaug_kem_encapsulate_from_message<P>(ciphertext, shared_secret, public_key, message);
  return ZELM_OK;
}

template <class P>
inline int smaug_decapsulate(uint8_t *shared_secret, const uint8_t *ciphertext,
                             const uint8_t *secret_key) {
  smaug_kem_decapsulate<P>(shared_secret, ciphertext, secret_key);
  return ZELM_OK;
}

#endif
