// The AIM one-way function and AIMer key generation, written once over a
// variant's parameter struct P.
#ifndef ZELM_AIMER_AIM_H
#define ZELM_AIMER_AIM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "aimer/alloc.h"
#include "aimer/field.h"
#include "common/fips202.h"
#include "common/randombytes.h"
#include "common/secret.h"
#include "common/status.h"

// The variant's XOF (SHAKE128 for the 128-bit field, SHAKE256 otherwise)
// through the incremental sponge interface.
template <class P>
inline void aimer_xof_init(keccak_state *st) {
  if constexpr (P::xof_shake128) shake128_init(st); else shake256_init(st);
}
template <class P>
inline void aimer_xof_absorb(keccak_state *st, const uint8_t *in, size_t n) {
  if constexpr (P::xof_shake128) shake128_absorb(st, in, n); else shake256_absorb(st, in, n);
}
template <class P>
inline void aimer_xof_finalize(keccak_state *st) {
  if constexpr (P::xof_shake128) shake128_finalize(st); else shake256_finalize(st);
}
template <class P>
inline void aimer_xof_squeeze(uint8_t *out, size_t n, keccak_state *st) {
  if constexpr (P::xof_shake128) shake128_squeeze(out, n, st); else shake256_squeeze(out, n, st);
}
// Overwrites a sponge state with zeros, a word at a time.
inline void aimer_xof_wipe(keccak_state *st) {
  volatile uint64_t *lanes = st->s;
  for (unsigned i = 0; i < 25; ++i) lanes[i] = 0;
  volatile unsigned int *pos = &st->pos;
  *pos = 0;
}

template <class P>
using aimer_elem = aimer_gf<P::W>;

// M_0 .. M_(ell-1): input layers; M_ell .. M_(2 ell - 1): the layer that
// combines the input S-box outputs; c_0 .. c_ell their constants.
template <class P>
struct aimer_public_matrices {
  aimer_matrix<P::W> matrices[2 * P::ell];
  aimer_elem<P> constants[P::ell + 1];
  // The matrices in block form, filled when the GFNI code runs.
  uint64_t blocks[2 * P::ell][64 * P::W * P::W];
  // Working space of aimer_generate_public_matrices without GFNI.
  aimer_matrix_table<P::W> u_table;
};

// t^(2^e - 1) + t^(-1) for t != 0 (so t * sbox(t) = t^(2^e) + 1), and 0 for t = 0.
template <class P>
inline void aimer_sbox(aimer_elem<P> &out, const aimer_elem<P> &t, unsigned e) {
  aimer_elem<P> u, v;
  aimer_gf_inv<P::W>(u, t);
  aimer_gf_pow2k<P::W>(v, t, e);
  v.w[0] ^= 1;
  aimer_gf_mul<P::W>(out, v, u);
}

// Reads the next n words of a finalized XOF stream (one whose position is
// a whole number of lanes, as after aimer_xof_finalize or earlier calls of
// this) straight from the sponge: the stream's bytes in little-endian order
// are the lanes of the state, so each little-endian word of output is a
// lane as it stands, whatever the byte order of the machine.  No byte
// buffer and no second copy.
template <class P>
inline void aimer_xof_words(uint64_t *out, size_t n, keccak_state *st) {
  constexpr unsigned rate_lanes = (P::xof_shake128 ? SHAKE128_RATE : SHAKE256_RATE) / 8;
  unsigned pos = st->pos / 8;
  while (n > 0) {
    if (pos == rate_lanes) {
      keccak_f1600(st->s);
      pos = 0;
    }
    size_t take = rate_lanes - pos;
    if (take > n) take = n;
    for (size_t i = 0; i < take; ++i) out[i] = st->s[pos + i];
    out += take;
    n -= take;
    pos += static_cast<unsigned>(take);
  }
  st->pos = 8 * pos;
}

// The stream both layer forms come from: the XOF over iv, read as n field
// elements r_0 .. r_(n-1) for each of the 2 ell matrices in turn, then the
// ell + 1 constants.  (An element's encoding is its W words in
// little-endian order, so the rows of a matrix are n W consecutive words of
// the stream.)
template <class P>
inline void aimer_expand_layer_stream(aimer_matrix<P::W> *rows, aimer_elem<P> *constants,
                                      const uint8_t *iv) {
  constexpr unsigned n = 64 * P::W;
  keccak_state st;
  aimer_xof_init<P>(&st);
  aimer_xof_absorb<P>(&st, iv, P::B);
  aimer_xof_finalize<P>(&st);
  for (unsigned k = 0; k < 2 * P::ell; ++k) aimer_xof_words<P>(rows[k][0].w, n * P::W, &st);
  for (unsigned i = 0; i <= P::ell; ++i) aimer_xof_words<P>(constants[i].w, P::W, &st);
  aimer_xof_wipe(&st);
}

// Expands iv into the 2 ell invertible matrices M = L U and the ell + 1
// constants, all from one XOF stream.  Row i of U keeps the bits of r_i
// above i, row i of L those below i; both have bit i set.
template <class P>
inline void aimer_generate_public_matrices(aimer_public_matrices<P> *pm, const uint8_t *iv) {
  constexpr unsigned n = 64 * P::W;
  aimer_expand_layer_stream<P>(pm->matrices, pm->constants, iv);
  for (unsigned k = 0; k < 2 * P::ell; ++k) {
    // U is kept in the output rows while L is built.  Row j of M reads
    // only U rows 0 .. j, so M is formed from the last row up, each row
    // overwriting the U row no later row needs.
    aimer_elem<P> *u = pm->matrices[k];
    aimer_elem<P> lrows[n];
    for (unsigned i = 0; i < n; ++i) {
      const aimer_elem<P> r = u[i];
      const unsigned wi = i / 64, bi = i % 64;
      for (unsigned j = 0; j < P::W; ++j) {
        uint64_t above, below;  // masks of the bits of word j above / below bit i
        if (j < wi) { above = 0; below = ~0ull; }
        else if (j > wi) { above = ~0ull; below = 0; }
        else {
          below = (1ull << bi) - 1;
          above = ~below ^ (1ull << bi);
        }
        const uint64_t diag = (j == wi) ? (1ull << bi) : 0;
        u[i].w[j] = (r.w[j] & above) | diag;
        lrows[i].w[j] = (r.w[j] & below) | diag;
      }
    }
#if ZELM_X86_GFNI
    if (zelm_use_gfni()) {
      // U in block form (the slot this matrix's blocks take later), then
      // eight rows of L at a time.
      uint64_t *ub = pm->blocks[k];
      aimer_gfni_blocks<P::W>(ub, u[0].w);
      for (unsigned j = 0; j < n; j += 8) {
        const uint64_t *in[8];
        uint64_t *out[8];
        for (unsigned p = 0; p < 8; ++p) {
          in[p] = lrows[j + p].w;
          out[p] = u[j + p].w;
        }
        // Rows j .. j + 7 of L have no bits above bit j + 7.
        const uint64_t *bl[1] = {ub};
        aimer_gfni_apply8<P::W>(out, in, bl, 1, j / 8 + 1);
      }
      continue;
    }
#endif
    // Every row of M is a row of L times U, all of it public: U goes into
    // table form once, then each row of M is a few look-ups.  L_j has no
    // bits above j: only the words up to bit j take part.
    aimer_matrix_table_init<P::W>(&pm->u_table, u);
    for (unsigned jr = 0; jr < n; ++jr)
      aimer_matrix_table_apply<P::W>(u[jr], lrows[jr], pm->u_table, jr / 64 + 1);
  }
}

// The block forms of the public matrices, for the GFNI products.
template <class P>
inline void aimer_public_matrix_blocks(aimer_public_matrices<P> *pm) {
#if ZELM_X86_GFNI
  if (!zelm_use_gfni()) return;
  for (unsigned k = 0; k < 2 * P::ell; ++k)
    aimer_gfni_blocks<P::W>(pm->blocks[k], pm->matrices[k][0].w);
#else
  (void)pm;
#endif
}

// The same public layers as aimer_public_matrices, in the factored form
// the one-way function uses: for each M_k = L_k U_k only the n stream
// values r_i both triangular factors are cut from.  A product by M_k is
// then two passes over those rows (aimer_lu_apply) where forming M_k takes
// n, and the one-way function multiplies each matrix by one vector only.
template <class P>
struct aimer_factored_layers {
  aimer_matrix<P::W> rows[2 * P::ell];
  aimer_elem<P> constants[P::ell + 1];
};

// The stream of aimer_generate_public_matrices, kept as it is drawn.
template <class P>
inline void aimer_generate_factored_layers(aimer_factored_layers<P> *fl, const uint8_t *iv) {
  aimer_expand_layer_stream<P>(fl->rows, fl->constants, iv);
}

// The K S-boxes s_i = aimer_sbox(t_i, e_i) with one field inversion for all
// of them: the inverse of the product t_0 .. t_(K-1) times the other
// factors is each t_i's inverse.  When every t_i is non-zero the results
// are aimer_sbox's; when any t_i is zero every result is zero, so callers
// that drop such inputs anyway are the only users.
template <class P, unsigned K>
inline void aimer_sboxes_nonzero(aimer_elem<P> *s, const aimer_elem<P> *t, const unsigned *e) {
  aimer_elem<P> prefix[K], q, v;
  prefix[0] = t[0];
  for (unsigned i = 1; i < K; ++i) aimer_gf_mul<P::W>(prefix[i], prefix[i - 1], t[i]);
  aimer_gf_inv<P::W>(q, prefix[K - 1]);  // (t_0 .. t_(K-1))^-1
  for (unsigned i = K; i-- > 1;) {
    aimer_gf_mul<P::W>(s[i], q, prefix[i - 1]);  // t_i^-1
    aimer_gf_mul<P::W>(q, q, t[i]);  // (t_0 .. t_(i-1))^-1
  }
  s[0] = q;
  for (unsigned i = 0; i < K; ++i) {
    aimer_gf_pow2k<P::W>(v, t[i], e[i]);
    v.w[0] ^= 1;
    aimer_gf_mul<P::W>(s[i], v, s[i]);
  }
}

// ct = AIM(iv, pt).  Returns 0, -1 when an S-box input is zero (ct is not
// written) or -2 when the public layers cannot be stored.
template <class P>
inline int aimer_owf(uint8_t *ct_out, const uint8_t *pt_bytes, const uint8_t *iv) {
  auto *fl = static_cast<aimer_factored_layers<P> *>(aimer_alloc(sizeof(aimer_factored_layers<P>)));
  if (fl == nullptr) return ZELM_NO_MEMORY;
  aimer_generate_factored_layers<P>(fl, iv);
  aimer_elem<P> pt, acc, x[P::ell], s[P::ell];
  zelm_wipe_scope wipe(pt, acc, x, s);
  aimer_gf_from_bytes<P::W>(pt, pt_bytes);
  acc = fl->constants[P::ell];
  unsigned zero = 0;
  for (unsigned i = 0; i < P::ell; ++i) {
    aimer_lu_apply<P::W>(x[i], pt, fl->rows[i]);
    aimer_gf_add_to<P::W>(x[i], fl->constants[i]);
    zero |= aimer_gf_is_zero<P::W>(x[i]);
  }
  // A zero input makes every S-box output here zero, but then the candidate
  // is dropped below and none of them is used.
  aimer_sboxes_nonzero<P, P::ell>(s, x, P::exps);
  for (unsigned i = 0; i < P::ell; ++i) {
    aimer_lu_apply<P::W>(s[i], s[i], fl->rows[P::ell + i]);
    aimer_gf_add_to<P::W>(acc, s[i]);
  }
  zero |= aimer_gf_is_zero<P::W>(acc);
  const int status = zelm_declassify_flag(zero, "a candidate with a zero S-box input is dropped "
                                                "and key generation draws a new one")
                         ? ZELM_FAILED
                         : ZELM_OK;
  if (status == ZELM_OK) {
    aimer_sbox<P>(s[0], acc, P::exps[P::ell]);
    aimer_gf_add_to<P::W>(s[0], pt);
    aimer_gf_to_bytes<P::W>(ct_out, s[0]);
  }
  aimer_free(fl);
  return status;
}

// The witness for signing: the input S-box outputs s_0 .. s_(ell-1) and the
// output S-box's output s_ell = pt + ct.
template <class P>
inline void aimer_sbox_outputs(aimer_elem<P> *s, const aimer_public_matrices<P> *pm,
                               const aimer_elem<P> &pt, const aimer_elem<P> &ct) {
  for (unsigned i = 0; i < P::ell; ++i) {
    aimer_elem<P> x;
    aimer_matrix_apply<P::W>(x, pt, pm->matrices[i]);
    aimer_gf_add_to<P::W>(x, pm->constants[i]);
    aimer_sbox<P>(s[i], x, P::exps[i]);
  }
  aimer_gf_add<P::W>(s[P::ell], pt, ct);
}

// Candidates drawn before key generation gives up with -1.  Each S-box input
// is a uniform field element (an invertible affine map of the uniform pt), so
// a candidate is redrawn with probability at most (ell + 1) * 2^-128 and
// aimer_keygen_attempts of them in a row fail with probability below 2^-500.
// The limit matters only for a random source that keeps returning the same
// bytes, which would otherwise retry the same candidate for ever.
constexpr int aimer_keygen_attempts = 4;

template <class P>
inline int aimer_keypair(uint8_t *pk, uint8_t *sk) {
  if (pk == nullptr || sk == nullptr) return ZELM_FAILED;
  uint8_t pt[P::B], iv[P::B], ct[P::B];
  zelm_wipe_scope wipe(pt);
  for (int attempt = 0;; ++attempt) {
    if (attempt == aimer_keygen_attempts || random_bytes(pt, P::B) != ZELM_OK ||
        random_bytes(iv, P::B) != ZELM_OK) {
      return ZELM_FAILED;
    }
    const int status = aimer_owf<P>(ct, pt, iv);
    if (status == ZELM_OK) break;
    if (status != ZELM_FAILED) return ZELM_NO_MEMORY;
  }
  std::memcpy(pk, iv, P::B);
  std::memcpy(pk + P::B, ct, P::B);
  std::memcpy(sk, pt, P::B);
  std::memcpy(sk + P::B, iv, P::B);
  std::memcpy(sk + 2 * P::B, ct, P::B);
  return ZELM_OK;
}

#endif
