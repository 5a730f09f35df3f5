// The NTRU+ key-encapsulation mechanism, written once over a parameter
// struct P.  Keys and ciphertexts hold transformed polynomials packed 12 bits
// a coefficient; decapsulation re-encrypts and rejects explicitly.
//
// Every operation keeps all its working data in one scratch record that is
// wiped on every return path.  Buffers are reused once their contents are
// dead, so there is less to wipe.  The ring operations and encoding steps it
// calls pick their AVX2 or portable form themselves (ring.h).
#ifndef ZELM_NTRUPLUS_KEM_H
#define ZELM_NTRUPLUS_KEM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/fips202.h"
#include "common/sponge_x4.h"
#include "common/randombytes.h"
#include "common/secret.h"
#include "common/status.h"
#include "ntruplus/encode.h"
#include "ntruplus/params.h"
#include "ntruplus/poly.h"
#include "ntruplus/ring.h"

// SHAKE256 of a domain byte followed by up to two strings.
inline void ntrup_hash(uint8_t *out, size_t outlen, uint8_t domain, const uint8_t *x, size_t xlen,
                       const uint8_t *y, size_t ylen, keccak_state *state) {
  shake256_init(state);
  shake256_absorb(state, &domain, 1);
  shake256_absorb(state, x, xlen);
  if (ylen != 0) shake256_absorb(state, y, ylen);
  shake256_finalize(state);
  shake256_squeeze(out, outlen, state);
}

// SHAKE256 of a buffer that already starts with the domain byte.  With the
// domain byte in place the input is absorbed from the start of a block, so
// every rate block is taken as whole little-endian lanes instead of being
// shifted by one byte.
inline void ntrup_hash_buf(uint8_t *out, size_t outlen, const uint8_t *in, size_t inlen,
                           keccak_state *state) {
  shake256_absorb_once(state, in, inlen);
  shake256_squeeze(out, outlen, state);
}

// Digest of a public key.
template <class P>
void ntrup_hash_pk(uint8_t out[32], const uint8_t *pk, keccak_state *state) {
  ntrup_hash(out, 32, 0x00, pk, ntrup_sizes<P>::public_key_bytes, nullptr, 0, state);
}

// The pad of the message encoding, from the packed transform of r.
template <class P>
void ntrup_hash_u(uint8_t *u, const uint8_t *packed_r, keccak_state *state) {
  ntrup_hash(u, ntrup_sizes<P>::pad, 0x01, packed_r, ntrup_sizes<P>::poly, nullptr, 0, state);
}

// Shared secret (32 bytes) followed by the sampler input of r (n/4 bytes).
template <class P>
void ntrup_hash_g(uint8_t *out, const uint8_t *msg, const uint8_t digest[32], keccak_state *state) {
  ntrup_hash(out, 32 + ntrup_sizes<P>::pad, 0x02, msg, ntrup_sizes<P>::msg, digest, 32, state);
}

namespace ntrup_detail {

// The secrets of a key generation: sponge state, seeds, expanded bytes and
// the polynomials (h = g / f takes the place of f^-1, h^-1 = f / g that of
// g^-1).
template <class P>
struct keypair_scratch {
  keccak_state state;
  uint8_t seed[2][32];
  uint8_t buf[2][ntrup_sizes<P>::pad];
  ntrup_poly<P> f, finv, g, ginv;
};

// One candidate from n/4 expanded bytes (3 p + 1 when plus_one, else 3 p, p
// ternary): its transform in a and, when it is invertible, its inverse in
// ainv.  Returns 0 when invertible.
template <class P>
int try_candidate(ntrup_poly<P> &a, ntrup_poly<P> &ainv, bool plus_one, const uint8_t *buf) {
  ntrup_poly_cbd1<P>(a, buf);
  for (int i = 0; i < P::n; i++) a.coeffs[i] = static_cast<int16_t>(3 * a.coeffs[i]);
  if (plus_one) a.coeffs[0] = static_cast<int16_t>(a.coeffs[0] + 1);
  ntrup_ntt<P>(a);
  return zelm_declassify_flag(ntrup_poly_baseinv<P>(ainv, a),
                              "a candidate that is not invertible is dropped and a fresh one "
                              "drawn; the retry reveals nothing about the key that is kept");
}

// Seeds drawn for one polynomial before key generation gives up with -1.  A
// candidate fails to invert with probability about 1 - (1 - 1/q)^n when the
// transform splits into linear blocks ("NTRU+1152": 0.283 measured over
// 8,373 candidates) and far less with the blocks of degree 3 of the other
// two sets (no failure in 6,000 candidates each); even at 1/3, 128 failures
// in a row have probability 3^-128 < 2^-202.  The limit matters only for a
// random source that keeps returning the same bytes, which would otherwise
// redraw the same non-invertible candidate for ever.
constexpr int ntrup_keygen_attempts = 128;

// Draws seeds until the candidate is invertible, at most
// ntrup_keygen_attempts of them counting *tried (the candidates already
// tried for this polynomial).  The first candidate may come ready-expanded
// (buf[1] when *pending).
template <class P>
int sample_invertible(ntrup_poly<P> &a, ntrup_poly<P> &ainv, bool plus_one, bool *pending,
                      int tried, keypair_scratch<P> &w) {
  if (*pending) {
    *pending = false;
    ++tried;
    if (try_candidate<P>(a, ainv, plus_one, w.buf[1]) == 0) return ZELM_OK;
  }
  for (; tried < ntrup_keygen_attempts; ++tried) {
    if (random_bytes(w.seed[0], sizeof w.seed[0]) != ZELM_OK) return ZELM_FAILED;
    shake256_absorb_once(&w.state, w.seed[0], sizeof w.seed[0]);
    shake256_squeeze(w.buf[0], sizeof w.buf[0], &w.state);
    if (try_candidate<P>(a, ainv, plus_one, w.buf[0]) == 0) return ZELM_OK;
  }
  return ZELM_FAILED;
}

template <class P>
int keypair(uint8_t *pk, uint8_t *sk, keypair_scratch<P> &w) {
  using S = ntrup_sizes<P>;
  // Every key pair draws at least two seeds: f's first, then g's first or
  // f's second.  Both are drawn up front (the same bytes in the same order)
  // and expanded together on the four-way sponge.
  if (random_bytes(w.seed[0], sizeof w.seed[0]) != ZELM_OK) return ZELM_FAILED;
  if (random_bytes(w.seed[1], sizeof w.seed[1]) != ZELM_OK) return ZELM_FAILED;
  const sponge_x4_job expand[2] = {
      sponge_x4_shake256(w.buf[0], S::pad, w.seed[0], sizeof w.seed[0]),
      sponge_x4_shake256(w.buf[1], S::pad, w.seed[1], sizeof w.seed[1])};
  sponge_x4_run(expand, 2);
  bool pending = true;
  if (try_candidate<P>(w.f, w.finv, true, w.buf[0]) != 0 &&
      sample_invertible<P>(w.f, w.finv, true, &pending, 1, w) != 0) {
    return ZELM_FAILED;
  }
  if (sample_invertible<P>(w.g, w.ginv, false, &pending, 0, w) != 0) return ZELM_FAILED;
  ntrup_poly<P> &h = w.finv, &hinv = w.ginv;
  ntrup_poly_basemul<P>(h, w.g, w.finv);     // h = g / f
  ntrup_poly_basemul<P>(hinv, w.f, w.ginv);  // h^-1 = f / g
  ntrup_poly_tobytes<P>(pk, h);
  ntrup_poly_tobytes<P>(sk, w.f);
  ntrup_poly_tobytes<P>(sk + S::poly, hinv);
  ntrup_hash_pk<P>(sk + 2 * S::poly, pk, &w.state);
  return ZELM_OK;
}

// The working data of an encapsulation: the message, everything derived
// from it, the sponge state that absorbed it, and the unpacked public key.
// hin holds each hash input in turn, its domain byte first: the public key,
// then the message with the key's digest, then the packed transform of r.
// The ciphertext polynomial takes the place of the encoded message.
template <class P>
struct encaps_scratch {
  keccak_state state;
  uint8_t m[ntrup_sizes<P>::msg];
  uint8_t digest[32];
  uint8_t ks[32 + ntrup_sizes<P>::pad];  // shared secret || sampler input
  uint8_t u[ntrup_sizes<P>::pad];
  uint8_t hin[1 + ntrup_sizes<P>::poly];
  ntrup_poly<P> h, r, mbar;
};

template <class P>
int encapsulate(uint8_t *ct, uint8_t *ss, const uint8_t *pk, encaps_scratch<P> &w) {
  using S = ntrup_sizes<P>;
  if (random_bytes(w.m, sizeof w.m) != ZELM_OK) return ZELM_FAILED;
  if (ntrup_poly_frombytes<P>(w.h, pk) != 0) {
    std::memset(ct, 0, S::ciphertext_bytes);
    std::memset(ss, 0, S::shared_secret_bytes);
    return ZELM_REJECTED;
  }
  w.hin[0] = 0x00;
  std::memcpy(w.hin + 1, pk, S::public_key_bytes);
  ntrup_hash_buf(w.digest, sizeof w.digest, w.hin, 1 + S::public_key_bytes, &w.state);
  w.hin[0] = 0x02;
  std::memcpy(w.hin + 1, w.m, S::msg);
  std::memcpy(w.hin + 1 + S::msg, w.digest, sizeof w.digest);
  ntrup_hash_buf(w.ks, sizeof w.ks, w.hin, 1 + S::msg + sizeof w.digest, &w.state);
  ntrup_poly_cbd1<P>(w.r, w.ks + 32);
  ntrup_ntt<P>(w.r);
  w.hin[0] = 0x01;
  ntrup_poly_tobytes<P>(w.hin + 1, w.r);
  ntrup_hash_buf(w.u, sizeof w.u, w.hin, 1 + S::poly, &w.state);
  ntrup_poly_sotp<P>(w.mbar, w.m, w.u);
  ntrup_ntt<P>(w.mbar);
  ntrup_poly<P> &c = w.mbar;
  ntrup_poly_basemul_add<P>(c, w.h, w.r, w.mbar);
  ntrup_poly_tobytes<P>(ct, c);
  std::memcpy(ss, w.ks, S::shared_secret_bytes);
  return ZELM_OK;
}

// The working data of a decapsulation: the ciphertext polynomial c, the
// unpacked secret key (f, h^-1) and the decrypted message polynomial t; once
// they are no longer needed, f's place holds m-hat and then r, h^-1's place
// the re-derived r.
template <class P>
struct decaps_scratch {
  keccak_state state;
  uint8_t b[ntrup_sizes<P>::poly], b2[ntrup_sizes<P>::poly];
  uint8_t u[ntrup_sizes<P>::pad];
  uint8_t m[ntrup_sizes<P>::msg];
  uint8_t ks[32 + ntrup_sizes<P>::pad];
  ntrup_poly<P> c, f, hinv, t;
};

template <class P>
int decapsulate(uint8_t *ss, const uint8_t *ct, const uint8_t *sk, decaps_scratch<P> &w) {
  using S = ntrup_sizes<P>;
  ntrup_poly<P> &c = w.c;
  const int malformed = ntrup_poly_frombytes<P>(c, ct) | ntrup_poly_frombytes<P>(w.f, sk) |
                        ntrup_poly_frombytes<P>(w.hinv, sk + S::poly);
  if (zelm_declassify_flag(malformed, "the status reports the range check of the packed "
                                      "inputs; a well-formed secret key always passes it")) {
    std::memset(ss, 0, S::shared_secret_bytes);
    return ZELM_REJECTED;
  }
  // c f = 3 (g' r + mbar f') + mbar with small polynomials, so its centred
  // residues modulo 3 are the encoded message of an honest ciphertext.
  ntrup_poly_basemul<P>(w.t, c, w.f);
  ntrup_invntt<P>(w.t);
  ntrup_poly_crepmod3<P>(w.t, w.t);

  // r = (c - mbar) / h.
  ntrup_poly<P> &mhat = w.f, &r = w.f;
  mhat = w.t;
  ntrup_ntt<P>(mhat);
  for (int i = 0; i < P::n; i++) {
    mhat.coeffs[i] = static_cast<int16_t>(c.coeffs[i] - mhat.coeffs[i]);
  }
  ntrup_poly_basemul<P>(r, mhat, w.hinv);
  ntrup_poly_tobytes<P>(w.b, r);
  ntrup_hash_u<P>(w.u, w.b, &w.state);
  const int fail1 = ntrup_poly_sotp_inv<P>(w.m, w.t, w.u);

  // Re-derive r from the recovered message and compare its packing.
  ntrup_poly<P> &r2 = w.hinv;
  ntrup_hash_g<P>(w.ks, w.m, sk + 2 * S::poly, &w.state);
  ntrup_poly_cbd1<P>(r2, w.ks + 32);
  ntrup_ntt<P>(r2);
  ntrup_poly_tobytes<P>(w.b2, r2);
  const ct_mask rejected = ct_mask::from_bit(static_cast<uint32_t>(fail1)) |
                           ct_bytes_differ(w.b, w.b2, S::poly);
  for (size_t i = 0; i < S::shared_secret_bytes; i++) ss[i] = rejected.select_byte(0, w.ks[i]);
  return static_cast<int>(rejected.bits & 1u);
}

// One whole operation with its scratch record, wiped on every path.
template <class P>
int keypair_wiped(uint8_t *pk, uint8_t *sk) {
  keypair_scratch<P> w;
  zelm_wipe_scope wipe(w);
  return keypair<P>(pk, sk, w);
}

template <class P>
int encaps_wiped(uint8_t *ct, uint8_t *ss, const uint8_t *pk) {
  encaps_scratch<P> w;
  zelm_wipe_scope wipe(w);
  return encapsulate<P>(ct, ss, pk, w);
}

template <class P>
int decaps_wiped(uint8_t *ss, const uint8_t *ct, const uint8_t *sk) {
  decaps_scratch<P> w;
  zelm_wipe_scope wipe(w);
  return decapsulate<P>(ss, ct, sk, w);
}

}  // namespace ntrup_detail

// Entry points of one variant.  keypair: 0, or -1 when the random source
// fails (outputs untouched).  encapsulate: 0; -1 on random-source failure
// (outputs untouched); 1 for a public key holding a value of q or more (both
// outputs zeroed).  decapsulate: 0, or 1 with a zero shared secret for a
// malformed or rejected ciphertext or a malformed secret key.

template <class P>
int ntrup_keypair(uint8_t *pk, uint8_t *sk) {
  return ntrup_detail::keypair_wiped<P>(pk, sk);
}

template <class P>
int ntrup_encapsulate(uint8_t *ct, uint8_t *ss, const uint8_t *pk) {
  return ntrup_detail::encaps_wiped<P>(ct, ss, pk);
}

template <class P>
int ntrup_decapsulate(uint8_t *ss, const uint8_t *ct, const uint8_t *sk) {
  return ntrup_detail::decaps_wiped<P>(ss, ct, sk);
}

#endif
