// Byte formats of HAETAE: public key, secret key, signature and the
// commitment bytes hashed into the challenge.
#ifndef ZELM_HAETAE_PACKING_H
#define ZELM_HAETAE_PACKING_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/bit_pack.h"
#include "haetae/params.h"
#include "haetae/poly.h"
#include "haetae/rans.h"

// Bit packing of the 256 coefficients of a polynomial, W bits each (the low
// bits of each value are taken), in the layout of common/bit_pack.h; fields
// come back as unsigned values in [0, 2^W).
template <unsigned W>
inline void haetae_pack_bits(uint8_t *out, const haetae_poly *a) {
  zelm_pack_bits<W>(out, a->coeffs);
}
template <unsigned W>
inline void haetae_unpack_bits(haetae_poly *a, const uint8_t *in) {
  zelm_unpack_bits<W>(a->coeffs, in);
}

// Public key: seed, then b1 (15 bits) or b-hat (16 bits).
template <class P>
void haetae_pack_pk(uint8_t pk[haetae_sizes<P>::public_key_bytes], const uint8_t seed[32],
                    const haetae_poly b[P::K]) {
  constexpr int bits = P::PUBLIC_B_HAT ? 16 : 15;
  std::memcpy(pk, seed, 32);
  for (int i = 0; i < P::K; ++i) haetae_pack_bits<bits>(pk + 32 + i * 32 * bits, &b[i]);
}

template <class P>
void haetae_unpack_pk(uint8_t seed[32], haetae_poly b[P::K],
                      const uint8_t pk[haetae_sizes<P>::public_key_bytes]) {
  constexpr int bits = P::PUBLIC_B_HAT ? 16 : 15;
  std::memcpy(seed, pk, 32);
  for (int i = 0; i < P::K; ++i) haetae_unpack_bits<bits>(&b[i], pk + 32 + i * 32 * bits);
}

namespace haetae {

// Small values are stored as (bias - value).
template <unsigned W>
inline void pack_small(uint8_t *out, const haetae_poly *a, int32_t bias) {
  haetae_poly t;
  for (int i = 0; i < N; ++i) t.coeffs[i] = bias - a->coeffs[i];
  haetae_pack_bits<W>(out, &t);
}

template <unsigned W>
inline void unpack_small(haetae_poly *a, const uint8_t *in, int32_t bias) {
  haetae_unpack_bits<W>(a, in);
  for (int i = 0; i < N; ++i) a->coeffs[i] = bias - a->coeffs[i];
}

}  // namespace haetae

// Secret key: public key, s1 (2 bits, 1 - s), e (3 bits, 2 - e, or 2 bits,
// 1 - e), signing key.
template <class P>
void haetae_pack_sk(uint8_t sk[haetae_sizes<P>::secret_key_bytes], const uint8_t pk[haetae_sizes<P>::public_key_bytes],
                    const haetae_poly s1[P::M], const haetae_poly e[P::K],
                    const uint8_t key[32]) {
  std::memcpy(sk, pk, haetae_sizes<P>::public_key_bytes);
  uint8_t *p = sk + haetae_sizes<P>::public_key_bytes;
  for (int j = 0; j < P::M; ++j, p += 64) haetae::pack_small<2>(p, &s1[j], 1);
  for (int i = 0; i < P::K; ++i, p += 32 * P::E_BITS)
    haetae::pack_small<P::E_BITS>(p, &e[i], P::E_BITS == 3 ? 2 : 1);
  std::memcpy(p, key, 32);
}

template <class P>
void haetae_unpack_sk(haetae_poly s1[P::M], haetae_poly e[P::K], uint8_t key[32],
                      const uint8_t sk[haetae_sizes<P>::secret_key_bytes]) {
  const uint8_t *p = sk + haetae_sizes<P>::public_key_bytes;
  for (int j = 0; j < P::M; ++j, p += 64) haetae::unpack_small<2>(&s1[j], p, 1);
  for (int i = 0; i < P::K; ++i, p += 32 * P::E_BITS)
    haetae::unpack_small<P::E_BITS>(&e[i], p, P::E_BITS == 3 ? 2 : 1);
  std::memcpy(key, p, 32);
}

// The bytes hashed into the challenge: the high bits w1 (one byte each in a
// 288-byte block, or 9 bits each), then the 256 parity bits.
template <class P>
void haetae_pack_commitment(uint8_t out[P::CHALLENGE_HASH_INPUT], const haetae_poly w1[P::K],
                            const haetae_poly *parity) {
  std::memset(out, 0, P::CHALLENGE_HASH_INPUT);
  for (int i = 0; i < P::K; ++i) {
    uint8_t *block = out + 288 * i;
    if constexpr (P::HIGHBITS_MOD > 256) {
      haetae_pack_bits<9>(block, &w1[i]);
    } else {
      for (int j = 0; j < haetae::N; ++j) block[j] = static_cast<uint8_t>(w1[i].coeffs[j]);
    }
  }
  uint8_t *bits = out + 288 * P::K;
  for (int j = 0; j < haetae::N; ++j)
    bits[j / 8] |= static_cast<uint8_t>((parity->coeffs[j] & 1) << (j % 8));
}

// Writes c, the low bytes of z1 and the codes of its high parts and of h.
// Returns 1 when a value is outside its alphabet or the codes do not fit.
template <class P>
int haetae_pack_sig(uint8_t sig[P::SIGNATURE_BYTES], const haetae_poly *c,
                    const haetae_poly low[P::L], const haetae_poly high[P::L],
                    const haetae_poly h[P::K]) {
  uint8_t code_hb[256 * P::L];
  uint8_t code_h[256 * P::K];
  std::memset(sig, 0, P::SIGNATURE_BYTES);
  for (int i = 0; i < haetae::N; ++i)
    sig[i / 8] |= static_cast<uint8_t>((c->coeffs[i] & 1) << (i % 8));
  uint8_t *p = sig + 32;
  for (int j = 0; j < P::L; ++j)
    for (int i = 0; i < haetae::N; ++i) *p++ = static_cast<uint8_t>(low[j].coeffs[i]);
  const size_t n_hb = haetae_rans_encode(code_hb, sizeof code_hb, high, 256 * P::L,
                                          haetae_codes<P>::z1);
  const size_t n_h = haetae_rans_encode(code_h, sizeof code_h, h, 256 * P::K,
                                         haetae_codes<P>::hint);
  if (n_hb < P::Z1_BASE_LENGTH || n_hb - P::Z1_BASE_LENGTH > 255 ||
      n_h < P::HINT_BASE_LENGTH || n_h - P::HINT_BASE_LENGTH > 255 ||
      n_hb + n_h > P::CODE_ROOM)
    return 1;
  p[0] = static_cast<uint8_t>(n_hb - P::Z1_BASE_LENGTH);
  p[1] = static_cast<uint8_t>(n_h - P::HINT_BASE_LENGTH);
  std::memcpy(p + 2, code_hb, n_hb);
  std::memcpy(p + 2 + n_hb, code_h, n_h);
  return 0;
}

// Reads a signature; returns 1 when it is malformed (lengths, codes that do
// not decode exactly, non-zero padding).
template <class P>
int haetae_unpack_sig(haetae_poly *c, haetae_poly low[P::L], haetae_poly high[P::L],
                      haetae_poly h[P::K], const uint8_t sig[P::SIGNATURE_BYTES]) {
  for (int i = 0; i < haetae::N; ++i) c->coeffs[i] = (sig[i / 8] >> (i % 8)) & 1;
  const uint8_t *p = sig + 32;
  for (int j = 0; j < P::L; ++j)
    for (int i = 0; i < haetae::N; ++i)
      low[j].coeffs[i] = static_cast<int8_t>(*p++);
  const size_t n_hb = p[0] + P::Z1_BASE_LENGTH;
  const size_t n_h = p[1] + P::HINT_BASE_LENGTH;
  const size_t fixed = 34 + 256 * P::L;
  if (fixed + n_hb + n_h > P::SIGNATURE_BYTES) return 1;
  if (haetae_rans_decode(high, 256 * P::L, haetae_codes<P>::z1, sig + fixed, n_hb)) return 1;
  if (haetae_rans_decode(h, 256 * P::K, haetae_codes<P>::hint, sig + fixed + n_hb, n_h)) return 1;
  uint8_t pad = 0;
  for (size_t i = fixed + n_hb + n_h; i < P::SIGNATURE_BYTES; ++i) pad |= sig[i];
  return pad != 0;
}

#endif
