// AIMer signing and verification, written once over a variant's parameter
// struct P.
#ifndef ZELM_AIMER_SIGN_H
#define ZELM_AIMER_SIGN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "aimer/hash.h"
#include "aimer/params.h"
#include "common/secret.h"
#include "common/status.h"

// What one simulated party computes in one repetition.
template <class P>
struct aimer_party_values {
  aimer_elem<P> x[P::ell + 1];  // S-box input shares
  aimer_elem<P> z[P::ell + 1];  // shares of x^(2^e) + 1
  aimer_elem<P> a[P::ell + 1];  // masks of the multiplication check
  aimer_elem<P> y[P::ell + 1];  // S-box output shares
  aimer_elem<P> c;              // share of the check value
};

// x -> x^(2^e) is linear over GF(2).  For the larger exponents one masked
// matrix product is cheaper than e squarings, so those exponents get the
// matrix whose row i is (x^i)^(2^e), built once per operation.  With GFNI a
// matrix product costs less than any squaring, so every exponent gets one,
// in block form as well.
template <class P>
struct aimer_pow_tables {
  static constexpr unsigned n = 64 * P::W;
  static constexpr bool tabled(unsigned e) { return e >= 4 * P::W - 1; }
  aimer_elem<P> rows[P::ell + 1][n];
  const aimer_elem<P> *table[P::ell + 1];  // null: square e times instead
  uint64_t blocks[P::ell + 1][64 * P::W * P::W];
  bool gfni;
};

// The matrix of x -> x^(2^e): row i is c^i with c = x^(2^e).  Even rows
// square row i/2, odd rows multiply the even row below them by c.
template <class P>
inline void aimer_pow_rows(aimer_elem<P> *rows, unsigned e) {
  aimer_gf_set_one<P::W>(rows[0]);
  aimer_gf_set_zero<P::W>(rows[1]);
  rows[1].w[0] = 2;
  aimer_gf_pow2k<P::W>(rows[1], rows[1], e);
  for (unsigned i = 2; i < 64 * P::W; i += 2) {
    aimer_gf_sqr<P::W>(rows[i], rows[i / 2]);
    aimer_gf_mul<P::W>(rows[i + 1], rows[i], rows[1]);
  }
}

template <class P>
inline void aimer_pow_tables_init(aimer_pow_tables<P> *t) {
#if ZELM_X86_GFNI
  t->gfni = zelm_use_gfni();
#else
  t->gfni = false;
#endif
  for (unsigned j = 0; j <= P::ell; ++j) {
    const unsigned e = P::exps[j];
    if (!t->gfni && !aimer_pow_tables<P>::tabled(e)) {
      t->table[j] = nullptr;
      continue;
    }
    aimer_elem<P> *rows = t->rows[j];
    aimer_pow_rows<P>(rows, e);
    t->table[j] = rows;
#if ZELM_X86_GFNI
    if (t->gfni) aimer_gfni_blocks<P::W>(t->blocks[j], rows[0].w);
#endif
  }
}

// Table forms (aimer_matrix_table) of every matrix verification multiplies
// by: the layers, the tabled powers, the challenges eps_j and the current
// alpha_j.  Verification's vectors are all public, so its products may look
// up their nibbles; signing's are secret and never come here.
template <class P>
struct aimer_public_tables {
  aimer_matrix_table<P::W> layers[2 * P::ell];
  aimer_matrix_table<P::W> pow[P::ell + 1];
  aimer_matrix_table<P::W> eps[P::ell + 1];
  aimer_matrix_table<P::W> alpha;
};

// What signing and verification keep on the heap besides their buffers.
// pub is set by verification only, and only without GFNI.
template <class P>
struct aimer_mpc_tables {
  aimer_public_matrices<P> pm;
  aimer_pow_tables<P> pow;
  const aimer_public_tables<P> *pub;
};

// Fills the layer and power tables of pub for verification.
template <class P>
inline void aimer_public_tables_init(aimer_public_tables<P> *pub, const aimer_mpc_tables<P> *mt) {
  for (unsigned k = 0; k < 2 * P::ell; ++k)
    aimer_matrix_table_init<P::W>(&pub->layers[k], mt->pm.matrices[k]);
  for (unsigned j = 0; j <= P::ell; ++j)
    if (mt->pow.table[j] != nullptr) aimer_matrix_table_init<P::W>(&pub->pow[j], mt->pow.table[j]);
}

// The product of a vector by the layer k: through its table form when pub
// is set (verification: public vectors), masked otherwise.
template <class P>
inline void aimer_layer_apply(aimer_elem<P> &out, const aimer_elem<P> &a,
                              const aimer_mpc_tables<P> *mt, unsigned k) {
  if (mt->pub != nullptr) aimer_matrix_table_apply<P::W>(out, a, mt->pub->layers[k]);
  else aimer_matrix_apply<P::W>(out, a, mt->pm.matrices[k]);
}

// The party's values from its tape; only the last party adds the public
// constants, ct and the 1 of x^(2^e) + 1.
template <class P>
inline void aimer_mpc_party(aimer_party_values<P> *v, const aimer_tape<P> &tape,
                            const aimer_mpc_tables<P> *mt, const aimer_elem<P> &ct, bool last) {
  constexpr unsigned L = P::ell;
  const aimer_public_matrices<P> *pm = &mt->pm;
  const aimer_pow_tables<P> &pow = mt->pow;
  // "last" is public; the mask merely keeps the code straight-line.
  const uint64_t lm = 0 - static_cast<uint64_t>(last);
  aimer_elem<P> t;
  aimer_gf_set_zero<P::W>(v->x[L]);
  for (unsigned i = 0; i < L; ++i) {
    aimer_layer_apply<P>(v->x[i], tape.pt_share, mt, i);
    aimer_layer_apply<P>(t, tape.t_shares[i], mt, L + i);
    aimer_gf_add_to<P::W>(v->x[L], t);
    v->y[i] = tape.t_shares[i];
  }
  for (unsigned i = 0; i <= L; ++i)
    for (unsigned k = 0; k < P::W; ++k) v->x[i].w[k] ^= pm->constants[i].w[k] & lm;
  for (unsigned j = 0; j <= L; ++j) {
    if (pow.table[j] != nullptr && mt->pub != nullptr)
      aimer_matrix_table_apply<P::W>(v->z[j], v->x[j], mt->pub->pow[j]);
    else if (pow.table[j] != nullptr)
      aimer_matrix_apply<P::W>(v->z[j], v->x[j], pow.table[j]);
    else aimer_gf_pow2k<P::W>(v->z[j], v->x[j], P::exps[j]);
    v->z[j].w[0] ^= lm & 1;
    v->a[j] = tape.a_shares[j];
  }
  for (unsigned k = 0; k < P::W; ++k) v->y[L].w[k] = tape.pt_share.w[k] ^ (ct.w[k] & lm);
  v->c = tape.c_share;
}

// The values eight parties copy from their tapes (and, for the last party,
// the ciphertext into the plaintext share).
template <class P>
inline void aimer_copy_shares8(aimer_party_values<P> *v, const aimer_tape<P> *tapes,
                               const aimer_elem<P> &ct, bool last) {
  constexpr unsigned L = P::ell;
  for (unsigned p = 0; p < 8; ++p) {
    for (unsigned i = 0; i < L; ++i) v[p].y[i] = tapes[p].t_shares[i];
    v[p].y[L] = tapes[p].pt_share;
    for (unsigned j = 0; j <= L; ++j) v[p].a[j] = tapes[p].a_shares[j];
    v[p].c = tapes[p].c_share;
  }
  if (last) aimer_gf_add_to<P::W>(v[7].y[L], ct);
}

// Eight consecutive parties; with last set, the eighth is the last party.
template <class P>
inline void aimer_mpc_parties8(aimer_party_values<P> *v, const aimer_tape<P> *tapes,
                               const aimer_mpc_tables<P> *mt, const aimer_elem<P> &ct,
                               bool last) {
#if ZELM_X86_GFNI
  if (mt->pow.gfni) {
    constexpr unsigned L = P::ell, W = P::W;
    const uint64_t *in[8];
    uint64_t *out[8];
    const uint64_t *bl[L];
    for (unsigned i = 0; i < L; ++i) {
      for (unsigned p = 0; p < 8; ++p) {
        in[p] = tapes[p].pt_share.w;
        out[p] = v[p].x[i].w;
      }
      bl[0] = mt->pm.blocks[i];
      aimer_gfni_apply8<W>(out, in, bl, 1);
    }
    for (unsigned p = 0; p < 8; ++p) {
      in[p] = tapes[p].t_shares[0].w;
      out[p] = v[p].x[L].w;
    }
    for (unsigned i = 0; i < L; ++i) bl[i] = mt->pm.blocks[L + i];
    aimer_gfni_apply8<W>(out, in, bl, L);
    if (last)
      for (unsigned i = 0; i <= L; ++i) aimer_gf_add_to<W>(v[7].x[i], mt->pm.constants[i]);
    for (unsigned j = 0; j <= L; ++j) {
      for (unsigned p = 0; p < 8; ++p) {
        in[p] = v[p].x[j].w;
        out[p] = v[p].z[j].w;
      }
      bl[0] = mt->pow.blocks[j];
      aimer_gfni_apply8<W>(out, in, bl, 1);
      if (last) v[7].z[j].w[0] ^= 1;
    }
    aimer_copy_shares8<P>(v, tapes, ct, last);
    return;
  }
#endif
  if (mt->pub != nullptr) {
    for (unsigned i = 0; i < 8; ++i) aimer_mpc_party<P>(v + i, tapes[i], mt, ct, last && i == 7);
    return;
  }
  // Secret shares: the masked products, eight parties at a time.
  constexpr unsigned L = P::ell, W = P::W;
  aimer_elem<P> in[8], out[8];
  zelm_wipe_scope wipe(in, out);
  for (unsigned p = 0; p < 8; ++p) in[p] = tapes[p].pt_share;
  for (unsigned i = 0; i < L; ++i) {
    aimer_matrix_apply8<W>(out, in, mt->pm.matrices[i]);
    for (unsigned p = 0; p < 8; ++p) v[p].x[i] = out[p];
  }
  for (unsigned p = 0; p < 8; ++p) aimer_gf_set_zero<W>(v[p].x[L]);
  for (unsigned i = 0; i < L; ++i) {
    for (unsigned p = 0; p < 8; ++p) in[p] = tapes[p].t_shares[i];
    aimer_matrix_apply8<W>(out, in, mt->pm.matrices[L + i]);
    for (unsigned p = 0; p < 8; ++p) aimer_gf_add_to<W>(v[p].x[L], out[p]);
  }
  if (last)
    for (unsigned i = 0; i <= L; ++i) aimer_gf_add_to<W>(v[7].x[i], mt->pm.constants[i]);
  for (unsigned j = 0; j <= L; ++j) {
    for (unsigned p = 0; p < 8; ++p) in[p] = v[p].x[j];
    if (mt->pow.table[j] != nullptr) aimer_matrix_apply8<W>(out, in, mt->pow.table[j]);
    else
      for (unsigned p = 0; p < 8; ++p) aimer_gf_pow2k<W>(out[p], in[p], P::exps[j]);
    for (unsigned p = 0; p < 8; ++p) v[p].z[j] = out[p];
    if (last) v[7].z[j].w[0] ^= 1;
  }
  aimer_copy_shares8<P>(v, tapes, ct, last);
}

template <class P>
inline void aimer_elems_to_bytes(uint8_t *out, const aimer_elem<P> *a, unsigned count) {
  for (unsigned i = 0; i < count; ++i) aimer_gf_to_bytes<P::W>(out + i * P::B, a[i]);
}

// Carves one heap block into the working arrays of an operation, each
// start rounded up to 64 bytes.  One block per operation keeps the memory
// the allocator hands back from one call to the next, instead of fresh
// pages each time.
struct aimer_carver {
  size_t used = 0;
  size_t take(size_t bytes) {
    const size_t at = used;
    used += (bytes + 63) & ~static_cast<size_t>(63);
    return at;
  }
};

// Signs msg under the context ctx.  Every repetition's seed tree,
// commitments and party tapes are kept on the heap until the second
// challenge names the hidden parties.  Returns 0, -1 (context too long or
// random source failed) or -2 (no heap storage; nothing written to sig);
// *siglen is the signature length on success and 0 otherwise.
// The second challenge of one repetition, shared by signing and verification:
// eps_0 .. eps_ell from the stream, as product tables, with the sums alpha_j
// set to zero.
template <class P>
inline void aimer_second_challenge(aimer_gf_const_mul<P::W> *eps_mul, aimer_elem<P> *alpha_sums,
                                   keccak_state *eps_stream) {
  uint8_t eb[(P::ell + 1) * P::B];
  aimer_xof_squeeze<P>(eb, sizeof eb, eps_stream);
  for (unsigned j = 0; j <= P::ell; ++j) {
    aimer_elem<P> eps;
    aimer_gf_from_bytes<P::W>(eps, eb + j * P::B);
    aimer_gf_set_zero<P::W>(alpha_sums[j]);
    aimer_gf_const_mul_init<P::W>(&eps_mul[j], eps);
  }
}

// The second round of one party, shared by signing and verification: its
// alpha shares a_j + eps_j x_j (also added into the sums alpha_j) and its
// check value v = c + the sum of eps_j z_j, before the products by alpha_j.
template <class P>
inline void aimer_party_second_round(aimer_elem<P> *alpha_shares, aimer_elem<P> *v,
                                     aimer_elem<P> *alpha_sums,
                                     const aimer_gf_const_mul<P::W> *eps_mul,
                                     const aimer_party_values<P> &pv) {
  *v = pv.c;
  for (unsigned j = 0; j <= P::ell; ++j) {
    aimer_elem<P> t;
    aimer_gf_const_mul_apply<P::W>(t, eps_mul[j], pv.x[j]);
    aimer_gf_add<P::W>(alpha_shares[j], pv.a[j], t);
    aimer_gf_add_to<P::W>(alpha_sums[j], alpha_shares[j]);
    aimer_gf_const_mul_apply<P::W>(t, eps_mul[j], pv.z[j]);
    aimer_gf_add_to<P::W>(*v, t);
  }
}

// aimer_party_second_round for eight consecutive parties of signing, with
// the masked products of eight parties at a time.
template <class P>
inline void aimer_parties8_second_round(aimer_elem<P> *alpha_shares, aimer_elem<P> *v,
                                        aimer_elem<P> *alpha_sums,
                                        const aimer_gf_const_mul<P::W> *eps_mul,
                                        const aimer_party_values<P> *pv) {
  constexpr unsigned L = P::ell, W = P::W;
  aimer_elem<P> in[8], out[8];
  zelm_wipe_scope wipe(in, out);
  for (unsigned p = 0; p < 8; ++p) v[p] = pv[p].c;
  for (unsigned j = 0; j <= L; ++j) {
    for (unsigned p = 0; p < 8; ++p) in[p] = pv[p].x[j];
    aimer_gf_const_mul_apply8<W>(out, eps_mul[j], in);
    for (unsigned p = 0; p < 8; ++p) {
      aimer_elem<P> &share = alpha_shares[p * (L + 1) + j];
      aimer_gf_add<W>(share, pv[p].a[j], out[p]);
      aimer_gf_add_to<W>(alpha_sums[j], share);
    }
    for (unsigned p = 0; p < 8; ++p) in[p] = pv[p].z[j];
    aimer_gf_const_mul_apply8<W>(out, eps_mul[j], in);
    for (unsigned p = 0; p < 8; ++p) aimer_gf_add_to<W>(v[p], out[p]);
  }
}

// What the second challenge hash takes from one repetition: every party's
// alpha shares, then every party's check value.
template <class P>
inline void aimer_absorb_second_round(keccak_state *h2, const aimer_elem<P> *alpha_shares,
                                      const aimer_elem<P> *v) {
  uint8_t buf[(P::ell + 1) * P::B];
  for (unsigned p = 0; p < P::N; ++p) {
    aimer_elems_to_bytes<P>(buf, alpha_shares + p * (P::ell + 1), P::ell + 1);
    aimer_xof_absorb<P>(h2, buf, sizeof buf);
  }
  for (unsigned p = 0; p < P::N; ++p) {
    aimer_gf_to_bytes<P::W>(buf, v[p]);
    aimer_xof_absorb<P>(h2, buf, P::B);
  }
}

// Signing's second round without a fast field product (the portable code),
// with the linear maps of each repetition folded into as few matrices as
// possible.  A party's values are linear in its tape shares pt and t_i:
//
//   alpha share j = a_j + pt M_j E_j                 (j < ell)
//   alpha share ell = a_ell + sum_i t_i M_(ell+i) E_ell
//   v = c + pt (sum_(j<ell) M_j P_j E_j + A_ell)
//         + sum_i t_i (M_(ell+i) P_ell E_ell + A_i)
//
// where M are the layers, P_j the matrix of x -> x^(2^e_j), E_j and A_j the
// products by eps_j and alpha_j.  Every matrix here is public, so forming
// them goes through table forms (their rows are the public vectors); the
// secret shares then take 3 ell + 1 masked products per party instead of
// the 5 ell + 3 or more of the party-by-party order.  The last party adds
// the public constants the layers and the S-boxes bring in.
template <class P>
struct aimer_folded {
  static constexpr unsigned L = P::ell, W = P::W;
  aimer_matrix<W> mp[L];   // M_j P_j, once per signature
  aimer_matrix<W> mpl[L];  // M_(ell+i) P_ell, once per signature
  aimer_matrix<W> ax[L];   // M_j E_j
  aimer_matrix<W> axl[L];  // M_(ell+i) E_ell
  aimer_matrix<W> vpt;     // sum_(j<ell) M_j P_j E_j + A_ell
  aimer_matrix<W> vt[L];   // M_(ell+i) P_ell E_ell + A_i
  aimer_matrix<W> rows;    // working rows
  aimer_matrix_table<W> table;
};

// dst row i = src row i times the matrix in table form `table` (the rows of
// src are public); added into dst when add is set.
template <class P>
inline void aimer_fold_rows(aimer_elem<P> *dst, const aimer_elem<P> *src,
                            const aimer_matrix_table<P::W> &table, bool add) {
  for (unsigned i = 0; i < 64 * P::W; ++i) {
    aimer_elem<P> t;
    aimer_matrix_table_apply<P::W>(t, src[i], table);
    if (add) aimer_gf_add_to<P::W>(dst[i], t);
    else dst[i] = t;
  }
}

// The per-signature products M_j P_j and M_(ell+i) P_ell.
template <class P>
inline void aimer_folded_init(aimer_folded<P> *fo, const aimer_public_matrices<P> *pm) {
  constexpr unsigned L = P::ell;
  for (unsigned j = 0; j <= L; ++j) {
    aimer_pow_rows<P>(fo->rows, P::exps[j]);
    aimer_matrix_table_init<P::W>(&fo->table, fo->rows);
    if (j < L) aimer_fold_rows<P>(fo->mp[j], pm->matrices[j], fo->table, false);
    else
      for (unsigned i = 0; i < L; ++i)
        aimer_fold_rows<P>(fo->mpl[i], pm->matrices[L + i], fo->table, false);
  }
}

// One repetition of signing's second round in the folded form: the alpha
// shares al (N (ell + 1) elements, party by party), the sums alpha (zero on
// entry) and the check values v of every party.  eps holds the challenge's
// product tables (rows filled); it is used up.
template <class P>
inline void aimer_folded_round(aimer_folded<P> *fo, aimer_elem<P> *al, aimer_elem<P> *alpha,
                               aimer_elem<P> *v, aimer_gf_const_mul<P::W> *eps,
                               const aimer_tape<P> *tp, const aimer_public_matrices<P> *pm,
                               const aimer_elem<P> &ct) {
  constexpr unsigned L = P::ell, W = P::W, N = P::N;
  // The matrices of this repetition's eps_j.
  for (unsigned j = 0; j <= L; ++j) {
    aimer_matrix_table_init<W>(&fo->table, eps[j].rows);
    if (j < L) {
      aimer_fold_rows<P>(fo->ax[j], pm->matrices[j], fo->table, false);
      aimer_fold_rows<P>(fo->vpt, fo->mp[j], fo->table, j > 0);
    } else {
      for (unsigned i = 0; i < L; ++i) {
        aimer_fold_rows<P>(fo->axl[i], pm->matrices[L + i], fo->table, false);
        aimer_fold_rows<P>(fo->vt[i], fo->mpl[i], fo->table, false);
      }
    }
  }
  // The last party's constants: c_j eps_j in its alpha shares, and in its
  // check value eps_j (c_j^(2^e_j) + 1) and, once alpha is known, alpha_ell ct.
  aimer_elem<P> ka[L + 1], kv, t;
  aimer_gf_set_zero<W>(kv);
  for (unsigned j = 0; j <= L; ++j) {
    aimer_gf_mul<W>(ka[j], pm->constants[j], eps[j].c);
    aimer_gf_pow2k<W>(t, pm->constants[j], P::exps[j]);
    t.w[0] ^= 1;
    aimer_gf_mul<W>(t, t, eps[j].c);
    aimer_gf_add_to<W>(kv, t);
  }

  aimer_elem<P> in[8], out[8], acc[8];
  zelm_wipe_scope wipe(in, out, acc);
  for (unsigned g = 0; g < N; g += 8) {
    const aimer_tape<P> *tg = tp + g;
    aimer_elem<P> *ag = al + g * (L + 1);
    const bool last = g + 8 == N;
    for (unsigned p = 0; p < 8; ++p) in[p] = tg[p].pt_share;
    for (unsigned j = 0; j < L; ++j) {
      aimer_matrix_apply8<W>(out, in, fo->ax[j]);
      for (unsigned p = 0; p < 8; ++p) aimer_gf_add<W>(ag[p * (L + 1) + j], tg[p].a_shares[j], out[p]);
    }
    for (unsigned p = 0; p < 8; ++p) acc[p] = tg[p].a_shares[L];
    for (unsigned i = 0; i < L; ++i) {
      for (unsigned p = 0; p < 8; ++p) in[p] = tg[p].t_shares[i];
      aimer_matrix_apply8<W>(out, in, fo->axl[i]);
      for (unsigned p = 0; p < 8; ++p) aimer_gf_add_to<W>(acc[p], out[p]);
    }
    for (unsigned p = 0; p < 8; ++p) ag[p * (L + 1) + L] = acc[p];
    if (last)
      for (unsigned j = 0; j <= L; ++j) aimer_gf_add_to<W>(ag[7 * (L + 1) + j], ka[j]);
    for (unsigned p = 0; p < 8; ++p)
      for (unsigned j = 0; j <= L; ++j) aimer_gf_add_to<W>(alpha[j], ag[p * (L + 1) + j]);
  }

  // The products by alpha_j join the check-value matrices.
  for (unsigned j = 0; j <= L; ++j) {
    aimer_gf_const_mul_init<W>(&eps[0], alpha[j], true);
    aimer_elem<P> *dst = j < L ? fo->vt[j] : fo->vpt;
    for (unsigned i = 0; i < 64 * W; ++i) aimer_gf_add_to<W>(dst[i], eps[0].rows[i]);
  }
  aimer_gf_mul<W>(t, ct, alpha[L]);
  aimer_gf_add_to<W>(kv, t);

  for (unsigned g = 0; g < N; g += 8) {
    const aimer_tape<P> *tg = tp + g;
    for (unsigned p = 0; p < 8; ++p) in[p] = tg[p].pt_share;
    aimer_matrix_apply8<W>(acc, in, fo->vpt);
    for (unsigned i = 0; i < L; ++i) {
      for (unsigned p = 0; p < 8; ++p) in[p] = tg[p].t_shares[i];
      aimer_matrix_apply8<W>(out, in, fo->vt[i]);
      for (unsigned p = 0; p < 8; ++p) aimer_gf_add_to<W>(acc[p], out[p]);
    }
    for (unsigned p = 0; p < 8; ++p) aimer_gf_add<W>(v[g + p], tg[p].c_share, acc[p]);
    if (g + 8 == N) aimer_gf_add_to<W>(v[N - 1], kv);
  }
}

template <class P>
inline int aimer_sign(uint8_t *sig, size_t *siglen, const uint8_t *msg, size_t msglen,
                      const uint8_t *ctx, size_t ctxlen, const uint8_t *sk) {
  using Lay = aimer_layout<P>;
  using elem = aimer_elem<P>;
  constexpr unsigned B = P::B, N = P::N, L = P::ell, TAU = P::tau, W = P::W;
  static_assert(N % 8 == 0, "parties come in groups of eight");
  *siglen = 0;
  if (ctxlen > 255) return ZELM_FAILED;
  uint8_t rho[B];
  zelm_wipe_scope wipe_rho(rho);
  if (random_bytes(rho, B) != ZELM_OK) return ZELM_FAILED;

  constexpr size_t tree_bytes = (2 * N - 1) * B;
  aimer_carver carve;
  const size_t at_mt = carve.take(sizeof(aimer_mpc_tables<P>));
  const size_t at_trees = carve.take(TAU * tree_bytes);
  const size_t at_tapes = carve.take(TAU * N * sizeof(aimer_tape<P>));
  const size_t secret_bytes = carve.used;  // everything up to here is wiped
  const size_t at_commits = carve.take(TAU * N * 2 * B);
  const size_t at_alphas = carve.take(TAU * N * (L + 1) * sizeof(elem));
  const size_t at_vs = carve.take(N * sizeof(elem));
  // The folded second round: without GFNI or a fast field product, and
  // only with many parties.  Folding costs 4 ell table products of whole
  // matrices per repetition and saves about 2 ell + 2 masked products per
  // party: a clear gain for 256 parties, a loss for 16.
#if ZELM_X86_GFNI
  const bool folded = N >= 64 && !zelm_use_gfni() && !aimer_fast_clmul();
#else
  const bool folded = N >= 64 && !aimer_fast_clmul();
#endif
  const size_t at_fo = folded ? carve.take(sizeof(aimer_folded<P>)) : 0;
  uint8_t *block = static_cast<uint8_t *>(aimer_alloc(carve.used));
  if (block == nullptr) return ZELM_NO_MEMORY;
  auto *mt = reinterpret_cast<aimer_mpc_tables<P> *>(block + at_mt);
  auto *fo = folded ? reinterpret_cast<aimer_folded<P> *>(block + at_fo) : nullptr;
  uint8_t *trees = block + at_trees;
  auto *tapes = reinterpret_cast<aimer_tape<P> *>(block + at_tapes);
  uint8_t *commits = block + at_commits;
  auto *alphas = reinterpret_cast<elem *>(block + at_alphas);
  auto *v = reinterpret_cast<elem *>(block + at_vs);

  elem pt, ct, s[L + 1];
  zelm_wipe_scope wipe_witness(pt, s);
  aimer_gf_from_bytes<W>(pt, sk);
  aimer_gf_from_bytes<W>(ct, sk + 2 * B);
  uint8_t mu[2 * B];
  aimer_hash_message<P>(mu, sk + B, ctx, ctxlen, msg, msglen);
  mt->pub = nullptr;  // the shares are secret: masked products only
  aimer_public_matrices<P> *pm = &mt->pm;
  aimer_generate_public_matrices<P>(pm, sk + B);
  aimer_public_matrix_blocks<P>(pm);
  aimer_sbox_outputs<P>(s, pm, pt, ct);
  aimer_pow_tables_init<P>(&mt->pow);

  uint8_t *salt = sig;
  uint8_t roots[TAU * B];
  zelm_wipe_scope wipe_roots(roots);
  aimer_derive_salt_and_seeds<P>(salt, roots, sk, mu, rho);

  keccak_state h1;
  const uint8_t d1 = AIMER_DOMAIN_H1;
  aimer_xof_init<P>(&h1);
  aimer_xof_absorb<P>(&h1, &d1, 1);
  aimer_xof_absorb<P>(&h1, mu, 2 * B);
  aimer_xof_absorb<P>(&h1, salt, B);

  // Commitments and tapes of every party; the last party's tape absorbs
  // the corrections that make the shares add up to pt, s_0 .. s_(ell-1)
  // and sum_j a_j s_j.
  aimer_expand_trees<P>(trees, salt, roots);
  aimer_commit_batch<P> cbatch;
  aimer_hash_batch_init(&cbatch, AIMER_DOMAIN_COMMIT, salt);
  uint8_t ctb[8][aimer_commit_tape_bytes<P>];
  zelm_wipe_scope wipe_ctb(ctb);
  for (unsigned r = 0; r < TAU; ++r) {
    const uint8_t *tree = trees + r * tree_bytes;
    uint8_t *cm = commits + r * N * 2 * B;
    aimer_tape<P> *tp = tapes + r * N;
    uint8_t *proof = sig + Lay::proofs + r * Lay::proof_bytes;
    aimer_tape<P> sum;
    zelm_wipe_scope wipe_sum(sum);
    std::memset(&sum, 0, sizeof sum);
    for (unsigned g = 0; g < N; g += 8) {
      for (unsigned i = 0; i < 8; ++i)
        aimer_hash_batch_add(&cbatch, ctb[i], r, g + i, tree + (N + g + i - 1) * B);
      for (unsigned i = 0; i < 8; ++i) {
        aimer_tape<P> &t = tp[g + i];
        std::memcpy(cm + (g + i) * 2 * B, ctb[i], 2 * B);
        aimer_tape_from_bytes<P>(&t, ctb[i] + 2 * B);
        aimer_gf_add_to<W>(sum.pt_share, t.pt_share);
        for (unsigned k = 0; k < L; ++k) aimer_gf_add_to<W>(sum.t_shares[k], t.t_shares[k]);
        for (unsigned j = 0; j <= L; ++j) aimer_gf_add_to<W>(sum.a_shares[j], t.a_shares[j]);
        aimer_gf_add_to<W>(sum.c_share, t.c_share);
      }
    }
    aimer_tape<P> &last = tp[N - 1];
    elem dpt, dt[L], dc;
    aimer_gf_add<W>(dpt, sum.pt_share, pt);
    aimer_gf_add_to<W>(last.pt_share, dpt);
    for (unsigned i = 0; i < L; ++i) {
      aimer_gf_add<W>(dt[i], sum.t_shares[i], s[i]);
      aimer_gf_add_to<W>(last.t_shares[i], dt[i]);
    }
    uint64_t wide[2 * W] = {};
    zelm_wipe_scope wipe_wide(wide);
    for (unsigned j = 0; j <= L; ++j) aimer_gf_mul_acc<W>(wide, sum.a_shares[j], s[j]);
    aimer_gf_reduce<W>(dc, wide);
    aimer_gf_add_to<W>(dc, sum.c_share);
    aimer_gf_add_to<W>(last.c_share, dc);
    aimer_gf_to_bytes<W>(proof + Lay::delta_pt, dpt);
    aimer_elems_to_bytes<P>(proof + Lay::delta_t, dt, L);
    aimer_gf_to_bytes<W>(proof + Lay::delta_c, dc);

    aimer_xof_absorb<P>(&h1, cm, N * 2 * B);
    aimer_xof_absorb<P>(&h1, proof + Lay::corrections, Lay::correction_bytes);
  }
  aimer_xof_finalize<P>(&h1);
  aimer_xof_squeeze<P>(sig + B, 2 * B, &h1);
  aimer_xof_wipe(&h1);

  keccak_state eps_stream, h2;
  aimer_xof_init<P>(&eps_stream);
  aimer_xof_absorb<P>(&eps_stream, sig + B, 2 * B);
  aimer_xof_finalize<P>(&eps_stream);
  const uint8_t d2 = AIMER_DOMAIN_H2;
  aimer_xof_init<P>(&h2);
  aimer_xof_absorb<P>(&h2, &d2, 1);
  aimer_xof_absorb<P>(&h2, sig + B, 2 * B);
  aimer_xof_absorb<P>(&h2, salt, B);

  // Each party's values from its tape, eight at a time, straight into its
  // alpha shares and check value.
  aimer_gf_const_mul<W> prod[L + 1];
  if (folded) aimer_folded_init<P>(fo, pm);
  for (unsigned r = 0; r < TAU; ++r) {
    elem alpha[L + 1];
    aimer_second_challenge<P>(prod, alpha, &eps_stream);
    const aimer_tape<P> *tp = tapes + r * N;
    elem *al = alphas + r * N * (L + 1);
    if (folded) {
      aimer_folded_round<P>(fo, al, alpha, v, prod, tp, pm, ct);
      aimer_absorb_second_round<P>(&h2, al, v);
      continue;
    }
    for (unsigned g = 0; g < N; g += 8) {
      aimer_party_values<P> pv[8];
      zelm_wipe_scope wipe_pv(pv);
      aimer_mpc_parties8<P>(pv, tp + g, mt, ct, g + 8 == N);
      aimer_parties8_second_round<P>(al + g * (L + 1), v + g, alpha, prod, pv);
    }
    // The products by each alpha_j with the parties' S-box output shares:
    // their tape shares, and for the last party pt's share plus ct.
    for (unsigned j = 0; j <= L; ++j) {
      aimer_gf_const_mul_init<W>(&prod[0], alpha[j]);
      for (unsigned g = 0; g < N; g += 8) {
        elem y[8];
        zelm_wipe_scope wipe_y(y);
        for (unsigned i = 0; i < 8; ++i) y[i] = j < L ? tp[g + i].t_shares[j] : tp[g + i].pt_share;
        if (j == L && g + 8 == N) aimer_gf_add_to<W>(y[7], ct);
        aimer_gf_const_mul_apply8<W>(y, prod[0], y);
        for (unsigned i = 0; i < 8; ++i) aimer_gf_add_to<W>(v[g + i], y[i]);
      }
    }
    aimer_absorb_second_round<P>(&h2, al, v);
  }
  aimer_xof_wipe(&eps_stream);
  aimer_xof_finalize<P>(&h2);
  aimer_xof_squeeze<P>(sig + 3 * B, 2 * B, &h2);
  aimer_xof_wipe(&h2);
  zelm_declassify(sig + 3 * B, 2 * B, "h2 is part of the signature, and with it the hidden parties");

  unsigned hidden[TAU];
  aimer_hidden_indices<P>(hidden, sig + 3 * B);
  for (unsigned r = 0; r < TAU; ++r) {
    const unsigned i = hidden[r];
    uint8_t *proof = sig + Lay::proofs + r * Lay::proof_bytes;
    aimer_reveal_path<P>(proof + Lay::path, trees + r * tree_bytes, i);
    std::memcpy(proof + Lay::hidden_commitment, commits + (r * N + i) * 2 * B, 2 * B);
    aimer_elems_to_bytes<P>(proof + Lay::hidden_alpha, alphas + (r * N + i) * (L + 1), L + 1);
  }

  *siglen = aimer_sizes<P>::signature_bytes;
  secure_wipe(block, secret_bytes);
  aimer_free(block);
  return ZELM_OK;
}

// Re-runs every opened party, one repetition at a time, completes the
// hidden party from its opened alpha shares and accepts exactly when both
// recomputed challenge hashes equal the signature's.  Returns 0 (valid), -1
// (invalid or arguments out of range) or -2 (no heap storage).
template <class P>
inline int aimer_verify(const uint8_t *sig, size_t siglen, const uint8_t *msg, size_t msglen,
                        const uint8_t *ctx, size_t ctxlen, const uint8_t *pk) {
  using Lay = aimer_layout<P>;
  using elem = aimer_elem<P>;
  constexpr unsigned B = P::B, N = P::N, L = P::ell, TAU = P::tau, W = P::W;
  if (ctxlen > 255) return ZELM_FAILED;
  if (siglen != aimer_sizes<P>::signature_bytes) return ZELM_FAILED;

  elem ct;
  aimer_gf_from_bytes<W>(ct, pk + B);
  aimer_carver carve;
  const size_t at_mt = carve.take(sizeof(aimer_mpc_tables<P>));
  const size_t at_nodes = carve.take((2 * N - 2) * B);
  const size_t at_al = carve.take(N * (L + 1) * sizeof(elem));
  const size_t at_ys = carve.take(N * (L + 1) * sizeof(elem));
  const size_t at_v = carve.take(N * sizeof(elem));
  // Without GFNI every product of verification goes through table forms:
  // all its vectors are public.
#if ZELM_X86_GFNI
  const bool tables = !zelm_use_gfni();
#else
  const bool tables = true;
#endif
  const size_t at_pub = tables ? carve.take(sizeof(aimer_public_tables<P>)) : 0;
  uint8_t *block = static_cast<uint8_t *>(aimer_alloc(carve.used));
  if (block == nullptr) return ZELM_NO_MEMORY;
  auto *mt = reinterpret_cast<aimer_mpc_tables<P> *>(block + at_mt);
  auto *pub = tables ? reinterpret_cast<aimer_public_tables<P> *>(block + at_pub) : nullptr;
  mt->pub = nullptr;
  uint8_t *nodes = block + at_nodes;
  auto *al = reinterpret_cast<elem *>(block + at_al);
  auto *ys = reinterpret_cast<elem *>(block + at_ys);
  auto *v = reinterpret_cast<elem *>(block + at_v);
  aimer_public_matrices<P> *pm = &mt->pm;
  aimer_generate_public_matrices<P>(pm, pk);

  const uint8_t *salt = sig;
  const uint8_t *h1_sig = sig + B;
  const uint8_t *h2_sig = sig + 3 * B;
  unsigned hidden[TAU];
  aimer_hidden_indices<P>(hidden, h2_sig);

  keccak_state eps_stream, h1, h2;
  aimer_xof_init<P>(&eps_stream);
  aimer_xof_absorb<P>(&eps_stream, h1_sig, 2 * B);
  aimer_xof_finalize<P>(&eps_stream);

  uint8_t mu[2 * B];
  aimer_hash_message<P>(mu, pk, ctx, ctxlen, msg, msglen);
  const uint8_t d1 = AIMER_DOMAIN_H1, d2 = AIMER_DOMAIN_H2;
  aimer_xof_init<P>(&h1);
  aimer_xof_absorb<P>(&h1, &d1, 1);
  aimer_xof_absorb<P>(&h1, mu, 2 * B);
  aimer_xof_absorb<P>(&h1, salt, B);
  aimer_xof_init<P>(&h2);
  aimer_xof_absorb<P>(&h2, &d2, 1);
  aimer_xof_absorb<P>(&h2, h1_sig, 2 * B);
  aimer_xof_absorb<P>(&h2, salt, B);

  aimer_public_matrix_blocks<P>(pm);
  aimer_pow_tables_init<P>(&mt->pow);
  if (tables) {
    aimer_public_tables_init<P>(pub, mt);
    mt->pub = pub;
  }
  aimer_gf_const_mul<W> eps_mul[L + 1];
  aimer_commit_batch<P> cbatch;
  aimer_hash_batch_init(&cbatch, AIMER_DOMAIN_COMMIT, salt);
  uint8_t ctb[8][aimer_commit_tape_bytes<P>];
  const uint8_t zero_seed[B] = {};
  for (unsigned r = 0; r < TAU; ++r) {
    const unsigned hid = hidden[r];
    const uint8_t *proof = sig + Lay::proofs + r * Lay::proof_bytes;
    aimer_reconstruct_tree<P>(nodes, salt, r, proof + Lay::path, hid);

    elem alpha[L + 1];
    aimer_second_challenge<P>(eps_mul, alpha, &eps_stream);
    for (unsigned j = 0; j <= L && tables; ++j)
      if (eps_mul[j].tabled) {
        aimer_matrix_table_init<W>(&pub->eps[j], eps_mul[j].rows);
        eps_mul[j].pub = &pub->eps[j];
      }
    elem dpt, dt[L], dc;
    aimer_gf_from_bytes<W>(dpt, proof + Lay::delta_pt);
    for (unsigned i = 0; i < L; ++i) aimer_gf_from_bytes<W>(dt[i], proof + Lay::delta_t + i * B);
    aimer_gf_from_bytes<W>(dc, proof + Lay::delta_c);

    for (unsigned g = 0; g < N; g += 8) {
      // The hidden party's seed is unknown: its lane hashes a zero seed and
      // its results are dropped.
      for (unsigned i = 0; i < 8; ++i) {
        const unsigned p = g + i;
        aimer_hash_batch_add(&cbatch, ctb[i], r, p, p == hid ? zero_seed : nodes + (N + p - 2) * B);
      }
      aimer_tape<P> tape[8];
      for (unsigned i = 0; i < 8; ++i) aimer_tape_from_bytes<P>(&tape[i], ctb[i] + 2 * B);
      const bool last = (g + 8 == N) && hid != N - 1;
      if (last) {
        aimer_gf_add_to<W>(tape[7].pt_share, dpt);
        for (unsigned i = 0; i < L; ++i) aimer_gf_add_to<W>(tape[7].t_shares[i], dt[i]);
        aimer_gf_add_to<W>(tape[7].c_share, dc);
      }
      aimer_party_values<P> pv[8];
      aimer_mpc_parties8<P>(pv, tape, mt, ct, last);
      for (unsigned i = 0; i < 8; ++i) {
        const unsigned p = g + i;
        elem *alp = al + p * (L + 1);
        if (p == hid) {
          aimer_xof_absorb<P>(&h1, proof + Lay::hidden_commitment, 2 * B);
          for (unsigned j = 0; j <= L; ++j) {
            aimer_gf_from_bytes<W>(alp[j], proof + Lay::hidden_alpha + j * B);
            aimer_gf_add_to<W>(alpha[j], alp[j]);
          }
          continue;
        }
        aimer_xof_absorb<P>(&h1, ctb[i], 2 * B);
        aimer_party_second_round<P>(alp, &v[p], alpha, eps_mul, pv[i]);
        for (unsigned j = 0; j <= L; ++j) ys[p * (L + 1) + j] = pv[i].y[j];
      }
    }
    aimer_gf_set_zero<W>(v[hid]);
    // The challenge tables are done with; the first one now serves the
    // products by each alpha_j in turn.
    for (unsigned j = 0; j <= L; ++j) {
      aimer_gf_const_mul_init<W>(&eps_mul[0], alpha[j]);
      if (tables && eps_mul[0].tabled) {
        aimer_matrix_table_init<W>(&pub->alpha, eps_mul[0].rows);
        eps_mul[0].pub = &pub->alpha;
      }
      for (unsigned p = 0; p < N; ++p) {
        if (p == hid) continue;
        elem t;
        aimer_gf_const_mul_apply<W>(t, eps_mul[0], ys[p * (L + 1) + j]);
        aimer_gf_add_to<W>(v[p], t);
      }
    }
    elem vh;
    aimer_gf_set_zero<W>(vh);
    for (unsigned p = 0; p < N; ++p)
      if (p != hid) aimer_gf_add_to<W>(vh, v[p]);
    v[hid] = vh;
    aimer_absorb_second_round<P>(&h2, al, v);
    aimer_xof_absorb<P>(&h1, proof + Lay::corrections, Lay::correction_bytes);
  }

  aimer_xof_wipe(&eps_stream);
  uint8_t h1c[2 * B], h2c[2 * B];
  aimer_xof_finalize<P>(&h1);
  aimer_xof_squeeze<P>(h1c, 2 * B, &h1);
  aimer_xof_finalize<P>(&h2);
  aimer_xof_squeeze<P>(h2c, 2 * B, &h2);
  aimer_xof_wipe(&h1);
  aimer_xof_wipe(&h2);

  aimer_free(block);
  const bool ok = std::memcmp(h1c, h1_sig, 2 * B) == 0 && std::memcmp(h2c, h2_sig, 2 * B) == 0;
  return ok ? 0 : -1;
}

#endif
