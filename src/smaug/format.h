// Byte layouts of the public key, the packed secret vector and the
// ciphertext.  Lengths are fixed per variant; the unpackers accept every byte
// string of the right length.
#ifndef ZELM_SMAUG_FORMAT_H
#define ZELM_SMAUG_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "smaug/bits.h"
#include "smaug/matrix.h"
#include "smaug/poly_avx2.h"

template <class P>
struct smaug_public_key {
  uint8_t seed_a[32];
  smaug_matrix<P> a;   // expanded from seed_a, left-aligned modulo q
  smaug_polyvec<P> b;  // left-aligned modulo q
};

template <class P>
struct smaug_ciphertext {
  smaug_polyvec<P> c1;  // plain log_p-bit values
  smaug_poly c2;        // plain log_p'-bit values
};

// seed_A, then b_i as log_q-bit values.
template <class P>
inline void smaug_pack_public_key(uint8_t *out, const uint8_t seed_a[32],
                                  const smaug_polyvec<P> *b) {
  constexpr unsigned log_q = P::smaug_log_q;
  std::memcpy(out, seed_a, 32);
  smaug_poly values;
  for (unsigned i = 0; i < P::smaug_k; i++) {
    for (unsigned c = 0; c < smaug_n; c++)
      values.coeffs[c] = static_cast<uint16_t>(b->vec[i].coeffs[c] >> (16 - log_q));
    smaug_pack_bits<P, log_q>(out + 32 + i * smaug_sizes<P>::poly_q_bytes, &values);
  }
}

// The vector b of a public key (the bytes after seed_A), left-aligned.
template <class P>
inline void smaug_unpack_public_vector(smaug_polyvec<P> *b, const uint8_t *in) {
  constexpr unsigned log_q = P::smaug_log_q;
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) {
    // A copy with spare bytes for the vector unpacking's over-read.
    uint8_t padded[smaug_sizes<P>::poly_q_bytes + 16] = {};
    for (unsigned i = 0; i < P::smaug_k; i++) {
      std::memcpy(padded, in + i * smaug_sizes<P>::poly_q_bytes, smaug_sizes<P>::poly_q_bytes);
      smaug_unpack_left_avx2<P, log_q>(&b->vec[i], padded);
    }
    return;
  }
#endif
  for (unsigned i = 0; i < P::smaug_k; i++) {
    smaug_poly *bi = &b->vec[i];
    smaug_unpack_bits<P, log_q>(bi, in + i * smaug_sizes<P>::poly_q_bytes);
    for (unsigned c = 0; c < smaug_n; c++)
      bi->coeffs[c] = static_cast<uint16_t>(bi->coeffs[c] << (16 - log_q));
  }
}

// The secret as 2-bit codes 1 - s (+1 -> 0, 0 -> 1, -1 -> 2).
template <class P>
inline void smaug_pack_secret(uint8_t *out, const smaug_polyvec<P> *s) {
  smaug_poly codes;
  for (unsigned i = 0; i < P::smaug_k; i++) {
    for (unsigned c = 0; c < smaug_n; c++)
      codes.coeffs[c] = static_cast<uint16_t>((1u - s->vec[i].coeffs[c]) & 3u);
    smaug_pack_bits<P, 2>(out + i * smaug_sizes<P>::secret_poly_bytes, &codes);
  }
}

// Code 3 (never produced by key generation) decodes to -2 and is kept: the
// decoder takes whatever a secret key holds.
template <class P>
inline void smaug_unpack_secret(smaug_polyvec<P> *s, const uint8_t *in) {
  for (unsigned i = 0; i < P::smaug_k; i++) {
    smaug_poly *si = &s->vec[i];
    smaug_unpack_bits<P, 2>(si, in + i * smaug_sizes<P>::secret_poly_bytes);
    for (unsigned c = 0; c < smaug_n; c++)
      si->coeffs[c] = static_cast<uint16_t>(1u - si->coeffs[c]);
  }
}

template <class P>
inline void smaug_pack_ciphertext(uint8_t *out, const smaug_polyvec<P> *c1,
                                  const smaug_poly *c2) {
  for (unsigned i = 0; i < P::smaug_k; i++)
    smaug_pack_bits<P, P::smaug_log_p>(out + i * smaug_sizes<P>::poly_p_bytes, &c1->vec[i]);
  smaug_pack_bits<P, P::smaug_log_p_prime>(
      out + P::smaug_k * smaug_sizes<P>::poly_p_bytes, c2);
}

template <class P>
inline void smaug_unpack_ciphertext(smaug_ciphertext<P> *ct, const uint8_t *in) {
  for (unsigned i = 0; i < P::smaug_k; i++)
    smaug_unpack_bits<P, P::smaug_log_p>(&ct->c1.vec[i], in + i * smaug_sizes<P>::poly_p_bytes);
  smaug_unpack_bits<P, P::smaug_log_p_prime>(
      &ct->c2, in + P::smaug_k * smaug_sizes<P>::poly_p_bytes);
}

#endif
