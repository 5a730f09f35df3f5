// AIMer signing and verification, written once over a variant's parameter
// struct P.
#ifndef ZELM_AIMER_SIGN_H
#define ZELM_AIMER_SIGN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "aimer/tree.h"

// What one simulated party computes in one repetition.
template <class P>
struct aimer_party_values {
  aimer_elem<P> x[P::ell + 1];  // S-box input shares
  aimer_elem<P> z[P::ell + 1];  // shares of x^(2^e) + 1
  aimer_elem<P> a[P::ell + 1];  // masks of the multiplication check
  aimer_elem<P> y[P::ell + 1];  // S-box output shares
  aimer_elem<P> c;              // share of the check value
};

// Byte layout of a signature: salt, h1, h2, then tau proofs.
template <class P>
struct aimer_layout {
  static constexpr size_t B = P::B;
  static constexpr size_t path = 0;
  static constexpr size_t hidden_commitment = P::log2_N * B;
  static constexpr size_t delta_pt = hidden_commitment + 2 * B;
  static constexpr size_t delta_t = delta_pt + B;
  static constexpr size_t delta_c = delta_t + P::ell * B;
  static constexpr size_t hidden_alpha = delta_c + B;
  static constexpr size_t proof_bytes = hidden_alpha + (P::ell + 1) * B;
  static constexpr size_t corrections = delta_pt;  // the correction block
  static constexpr size_t correction_bytes = (P::ell + 2) * B;
  static constexpr size_t proofs = 5 * B;
  static constexpr size_t total = proofs + P::tau * proof_bytes;
  static_assert(total == P::signature_bytes, "signature layout");
};

// x -> x^(2^e) is linear over GF(2).  For the larger exponents one masked
// matrix product is cheaper than e squarings, so those exponents get the
// matrix whose row i is (x^i)^(2^e), built once per operation.
template <class P>
struct aimer_pow_tables {
  static constexpr unsigned n = 64 * P::W;
  static constexpr bool tabled(unsigned e) { return e >= 4 * P::W - 1; }
  static constexpr unsigned count() {
    unsigned c = 0;
    for (unsigned e : P::exps) c += tabled(e) ? 1 : 0;
    return c;
  }
  aimer_elem<P> rows[count() > 0 ? count() : 1][n];
  const aimer_elem<P> *table[P::ell + 1];  // null: square e times instead
};

template <class P>
inline void aimer_pow_tables_init(aimer_pow_tables<P> *t) {
  constexpr unsigned n = aimer_pow_tables<P>::n;
  unsigned next = 0;
  for (unsigned j = 0; j <= P::ell; ++j) {
    const unsigned e = P::exps[j];
    if (!aimer_pow_tables<P>::tabled(e)) {
      t->table[j] = nullptr;
      continue;
    }
    // Row i is c^i with c = x^(2^e): even rows square row i/2, odd rows
    // multiply the even row below them by c.
    aimer_elem<P> *rows = t->rows[next++];
    aimer_gf_set_one<P::W>(rows[0]);
    aimer_gf_set_zero<P::W>(rows[1]);
    rows[1].w[0] = 2;
    aimer_gf_pow2k<P::W>(rows[1], rows[1], e);
    for (unsigned i = 2; i < n; i += 2) {
      aimer_gf_sqr<P::W>(rows[i], rows[i / 2]);
      aimer_gf_mul<P::W>(rows[i + 1], rows[i], rows[1]);
    }
    t->table[j] = rows;
  }
}

// The party's values from its tape; only the last party adds the public
// constants, ct and the 1 of x^(2^e) + 1.
template <class P>
inline void aimer_mpc_party(aimer_party_values<P> *v, const aimer_tape<P> &tape,
                            const aimer_public_matrices<P> *pm, const aimer_pow_tables<P> &pow,
                            const aimer_elem<P> &ct, bool last) {
  constexpr unsigned L = P::ell;
  // "last" is public; the mask merely keeps the code straight-line.
  const uint64_t lm = 0 - static_cast<uint64_t>(last);
  aimer_elem<P> t;
  aimer_gf_set_zero<P::W>(v->x[L]);
  for (unsigned i = 0; i < L; ++i) {
    aimer_matrix_apply<P::W>(v->x[i], tape.pt_share, pm->matrices[i]);
    aimer_matrix_apply<P::W>(t, tape.t_shares[i], pm->matrices[L + i]);
    aimer_gf_add_to<P::W>(v->x[L], t);
    v->y[i] = tape.t_shares[i];
  }
  for (unsigned i = 0; i <= L; ++i)
    for (unsigned k = 0; k < P::W; ++k) v->x[i].w[k] ^= pm->constants[i].w[k] & lm;
  for (unsigned j = 0; j <= L; ++j) {
    if (pow.table[j] != nullptr) aimer_matrix_apply<P::W>(v->z[j], v->x[j], pow.table[j]);
    else aimer_gf_pow2k<P::W>(v->z[j], v->x[j], P::exps[j]);
    v->z[j].w[0] ^= lm & 1;
    v->a[j] = tape.a_shares[j];
  }
  for (unsigned k = 0; k < P::W; ++k) v->y[L].w[k] = tape.pt_share.w[k] ^ (ct.w[k] & lm);
  v->c = tape.c_share;
}

// Four consecutive parties; with last set, the fourth is the last party.
template <class P>
inline void aimer_mpc_parties4(aimer_party_values<P> *v, const aimer_tape<P> *tapes,
                               const aimer_public_matrices<P> *pm, const aimer_pow_tables<P> &pow,
                               const aimer_elem<P> &ct, bool last) {
  for (unsigned i = 0; i < 4; ++i) aimer_mpc_party<P>(v + i, tapes[i], pm, pow, ct, last && i == 3);
}

template <class P>
inline void aimer_elems_to_bytes(uint8_t *out, const aimer_elem<P> *a, unsigned count) {
  for (unsigned i = 0; i < count; ++i) aimer_gf_to_bytes<P::W>(out + i * P::B, a[i]);
}

// Signs msg under the context ctx.  Every repetition's seed tree,
// commitments and party values are kept on the heap until the second
// challenge names the hidden parties.  Returns 0, -1 (context too long or
// random source failed) or -2 (no heap storage; nothing written to sig);
// *siglen is the signature length on success and 0 otherwise.
template <class P>
inline int aimer_sign(uint8_t *sig, size_t *siglen, const uint8_t *msg, size_t msglen,
                      const uint8_t *ctx, size_t ctxlen, const uint8_t *sk) {
  using Lay = aimer_layout<P>;
  using elem = aimer_elem<P>;
  constexpr unsigned B = P::B, N = P::N, L = P::ell, TAU = P::tau, W = P::W;
  static_assert(N % 4 == 0, "parties come in groups of four");
  *siglen = 0;
  if (ctxlen > 255) return -1;
  uint8_t rho[B];
  if (random_bytes(rho, B) != 0) return -1;

  const size_t tree_bytes = (2 * N - 1) * B;
  uint8_t *trees = static_cast<uint8_t *>(aimer_alloc(TAU * tree_bytes));
  uint8_t *commits = static_cast<uint8_t *>(aimer_alloc(TAU * N * 2 * B));
  auto *parties = static_cast<aimer_party_values<P> *>(
      aimer_alloc(TAU * N * sizeof(aimer_party_values<P>)));
  auto *alphas = static_cast<elem *>(aimer_alloc(TAU * N * (L + 1) * sizeof(elem)));
  auto *vs = static_cast<elem *>(aimer_alloc(TAU * N * sizeof(elem)));
  aimer_public_matrices<P> *pm = nullptr;
  if (trees != nullptr && commits != nullptr && parties != nullptr && alphas != nullptr &&
      vs != nullptr)
    pm = static_cast<aimer_public_matrices<P> *>(aimer_alloc(sizeof(aimer_public_matrices<P>)));
  if (pm == nullptr) {
    aimer_free(vs);
    aimer_free(alphas);
    aimer_free(parties);
    aimer_free(commits);
    aimer_free(trees);
    secure_wipe(rho, sizeof rho);
    return -2;
  }

  elem pt, ct, s[L + 1];
  aimer_gf_from_bytes<W>(pt, sk);
  aimer_gf_from_bytes<W>(ct, sk + 2 * B);
  uint8_t mu[2 * B];
  aimer_hash_message<P>(mu, sk + B, ctx, ctxlen, msg, msglen);
  aimer_generate_public_matrices<P>(pm, sk + B);
  aimer_sbox_outputs<P>(s, pm, pt, ct);
  aimer_pow_tables<P> pow;
  aimer_pow_tables_init<P>(&pow);

  uint8_t *salt = sig;
  uint8_t roots[TAU * B];
  aimer_derive_salt_and_seeds<P>(salt, roots, sk, mu, rho);
  secure_wipe(rho, sizeof rho);

  keccak_state h1;
  const uint8_t d1 = AIMER_DOMAIN_H1;
  aimer_xof_init<P>(&h1);
  aimer_xof_absorb<P>(&h1, &d1, 1);
  aimer_xof_absorb<P>(&h1, mu, 2 * B);
  aimer_xof_absorb<P>(&h1, salt, B);

  aimer_expand_trees<P>(trees, salt, roots);
  aimer_commit_batch<P> cbatch;
  aimer_hash_batch_init(&cbatch, AIMER_DOMAIN_COMMIT, salt);
  uint8_t ctb[4][aimer_commit_tape_bytes<P>];
  for (unsigned r = 0; r < TAU; ++r) {
    const uint8_t *tree = trees + r * tree_bytes;
    uint8_t *cm = commits + r * N * 2 * B;
    aimer_party_values<P> *pv = parties + r * N;
    uint8_t *proof = sig + Lay::proofs + r * Lay::proof_bytes;
    aimer_tape<P> tape[4], sum;
    std::memset(&sum, 0, sizeof sum);
    for (unsigned g = 0; g < N; g += 4) {
      for (unsigned i = 0; i < 4; ++i)
        aimer_hash_batch_add(&cbatch, ctb[i], r, g + i, tree + (N + g + i - 1) * B);
      for (unsigned i = 0; i < 4; ++i) {
        std::memcpy(cm + (g + i) * 2 * B, ctb[i], 2 * B);
        aimer_tape_from_bytes<P>(&tape[i], ctb[i] + 2 * B);
        aimer_gf_add_to<W>(sum.pt_share, tape[i].pt_share);
        for (unsigned k = 0; k < L; ++k) aimer_gf_add_to<W>(sum.t_shares[k], tape[i].t_shares[k]);
        for (unsigned j = 0; j <= L; ++j) aimer_gf_add_to<W>(sum.a_shares[j], tape[i].a_shares[j]);
        aimer_gf_add_to<W>(sum.c_share, tape[i].c_share);
      }
      if (g + 4 < N) {
        aimer_mpc_parties4<P>(pv + g, tape, pm, pow, ct, false);
        continue;
      }
      // The last party's tape (tape[3]) absorbs the corrections that make
      // the shares add up to pt, s_0 .. s_(ell-1) and sum_j a_j s_j.
      elem dpt, dt[L], dc;
      aimer_gf_add<W>(dpt, sum.pt_share, pt);
      aimer_gf_add_to<W>(tape[3].pt_share, dpt);
      for (unsigned i = 0; i < L; ++i) {
        aimer_gf_add<W>(dt[i], sum.t_shares[i], s[i]);
        aimer_gf_add_to<W>(tape[3].t_shares[i], dt[i]);
      }
      uint64_t wide[2 * W] = {};
      for (unsigned j = 0; j <= L; ++j) aimer_gf_mul_acc<W>(wide, sum.a_shares[j], s[j]);
      aimer_gf_reduce<W>(dc, wide);
      aimer_gf_add_to<W>(dc, sum.c_share);
      aimer_gf_add_to<W>(tape[3].c_share, dc);
      aimer_gf_to_bytes<W>(proof + Lay::delta_pt, dpt);
      aimer_elems_to_bytes<P>(proof + Lay::delta_t, dt, L);
      aimer_gf_to_bytes<W>(proof + Lay::delta_c, dc);
      aimer_mpc_parties4<P>(pv + g, tape, pm, pow, ct, true);
      secure_wipe(wide, sizeof wide);
    }
    secure_wipe(tape, sizeof tape);
    secure_wipe(&sum, sizeof sum);

    aimer_xof_absorb<P>(&h1, cm, N * 2 * B);
    aimer_xof_absorb<P>(&h1, proof + Lay::corrections, Lay::correction_bytes);
  }
  secure_wipe(ctb, sizeof ctb);
  secure_wipe(roots, sizeof roots);
  secure_wipe(&pt, sizeof pt);
  secure_wipe(s, sizeof s);
  aimer_xof_finalize<P>(&h1);
  aimer_xof_squeeze<P>(sig + B, 2 * B, &h1);
  aimer_xof_wipe(&h1);
  aimer_free(pm);

  keccak_state eps_stream, h2;
  aimer_xof_init<P>(&eps_stream);
  aimer_xof_absorb<P>(&eps_stream, sig + B, 2 * B);
  aimer_xof_finalize<P>(&eps_stream);
  const uint8_t d2 = AIMER_DOMAIN_H2;
  aimer_xof_init<P>(&h2);
  aimer_xof_absorb<P>(&h2, &d2, 1);
  aimer_xof_absorb<P>(&h2, sig + B, 2 * B);
  aimer_xof_absorb<P>(&h2, salt, B);

  aimer_gf_const_mul<W> prod;
  for (unsigned r = 0; r < TAU; ++r) {
    uint8_t eb[(L + 1) * B];
    elem eps[L + 1], alpha[L + 1];
    aimer_xof_squeeze<P>(eb, sizeof eb, &eps_stream);
    for (unsigned j = 0; j <= L; ++j) {
      aimer_gf_from_bytes<W>(eps[j], eb + j * B);
      aimer_gf_set_zero<W>(alpha[j]);
    }
    const aimer_party_values<P> *pv = parties + r * N;
    elem *al = alphas + r * N * (L + 1);
    elem *v = vs + r * N;
    for (unsigned p = 0; p < N; ++p) v[p] = pv[p].c;
    // One challenge element at a time over all parties, so that a single
    // product table serves each.
    for (unsigned j = 0; j <= L; ++j) {
      aimer_gf_const_mul_init<W>(&prod, eps[j]);
      for (unsigned p = 0; p < N; ++p) {
        elem t;
        aimer_gf_const_mul_apply<W>(t, prod, pv[p].x[j]);
        aimer_gf_add<W>(al[p * (L + 1) + j], pv[p].a[j], t);
        aimer_gf_add_to<W>(alpha[j], al[p * (L + 1) + j]);
        aimer_gf_const_mul_apply<W>(t, prod, pv[p].z[j]);
        aimer_gf_add_to<W>(v[p], t);
      }
    }
    for (unsigned j = 0; j <= L; ++j) {
      aimer_gf_const_mul_init<W>(&prod, alpha[j]);
      for (unsigned p = 0; p < N; ++p) {
        elem t;
        aimer_gf_const_mul_apply<W>(t, prod, pv[p].y[j]);
        aimer_gf_add_to<W>(v[p], t);
      }
    }
    uint8_t buf[(L + 1) * B];
    for (unsigned p = 0; p < N; ++p) {
      aimer_elems_to_bytes<P>(buf, al + p * (L + 1), L + 1);
      aimer_xof_absorb<P>(&h2, buf, sizeof buf);
    }
    for (unsigned p = 0; p < N; ++p) {
      aimer_gf_to_bytes<W>(buf, v[p]);
      aimer_xof_absorb<P>(&h2, buf, B);
    }
  }
  aimer_xof_wipe(&eps_stream);
  aimer_xof_finalize<P>(&h2);
  aimer_xof_squeeze<P>(sig + 3 * B, 2 * B, &h2);
  aimer_xof_wipe(&h2);

  unsigned hidden[TAU];
  aimer_hidden_indices<P>(hidden, sig + 3 * B);
  for (unsigned r = 0; r < TAU; ++r) {
    const unsigned i = hidden[r];
    uint8_t *proof = sig + Lay::proofs + r * Lay::proof_bytes;
    aimer_reveal_path<P>(proof + Lay::path, trees + r * tree_bytes, i);
    std::memcpy(proof + Lay::hidden_commitment, commits + (r * N + i) * 2 * B, 2 * B);
    aimer_elems_to_bytes<P>(proof + Lay::hidden_alpha, alphas + (r * N + i) * (L + 1), L + 1);
  }

  *siglen = P::signature_bytes;
  aimer_free(vs);
  aimer_free(alphas);
  aimer_free_wiped(parties, TAU * N * sizeof(aimer_party_values<P>));
  aimer_free(commits);
  aimer_free_wiped(trees, TAU * tree_bytes);
  return 0;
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
  if (ctxlen > 255) return -1;
  if (siglen != P::signature_bytes) return -1;

  elem ct;
  aimer_gf_from_bytes<W>(ct, pk + B);
  auto *pm = static_cast<aimer_public_matrices<P> *>(aimer_alloc(sizeof(aimer_public_matrices<P>)));
  if (pm == nullptr) return -2;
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

  uint8_t *nodes = static_cast<uint8_t *>(aimer_alloc((2 * N - 2) * B));
  auto *al = static_cast<elem *>(aimer_alloc(N * (L + 1) * sizeof(elem)));
  auto *ys = static_cast<elem *>(aimer_alloc(N * (L + 1) * sizeof(elem)));
  auto *v = static_cast<elem *>(aimer_alloc(N * sizeof(elem)));
  if (nodes == nullptr || al == nullptr || ys == nullptr || v == nullptr) {
    aimer_free(v);
    aimer_free(ys);
    aimer_free(al);
    aimer_free(nodes);
    aimer_free(pm);
    aimer_xof_wipe(&eps_stream);
    aimer_xof_wipe(&h1);
    aimer_xof_wipe(&h2);
    return -2;
  }

  aimer_pow_tables<P> pow;
  aimer_pow_tables_init<P>(&pow);
  aimer_gf_const_mul<W> eps_mul[L + 1];
  aimer_commit_batch<P> cbatch;
  aimer_hash_batch_init(&cbatch, AIMER_DOMAIN_COMMIT, salt);
  uint8_t ctb[4][aimer_commit_tape_bytes<P>];
  const uint8_t zero_seed[B] = {};
  for (unsigned r = 0; r < TAU; ++r) {
    const unsigned hid = hidden[r];
    const uint8_t *proof = sig + Lay::proofs + r * Lay::proof_bytes;
    aimer_reconstruct_tree<P>(nodes, salt, r, proof + Lay::path, hid);

    uint8_t eb[(L + 1) * B];
    elem eps[L + 1], alpha[L + 1];
    aimer_xof_squeeze<P>(eb, sizeof eb, &eps_stream);
    for (unsigned j = 0; j <= L; ++j) {
      aimer_gf_from_bytes<W>(eps[j], eb + j * B);
      aimer_gf_set_zero<W>(alpha[j]);
      aimer_gf_const_mul_init<W>(&eps_mul[j], eps[j]);
    }
    elem dpt, dt[L], dc;
    aimer_gf_from_bytes<W>(dpt, proof + Lay::delta_pt);
    for (unsigned i = 0; i < L; ++i) aimer_gf_from_bytes<W>(dt[i], proof + Lay::delta_t + i * B);
    aimer_gf_from_bytes<W>(dc, proof + Lay::delta_c);

    for (unsigned g = 0; g < N; g += 4) {
      // The hidden party's seed is unknown: its lane hashes a zero seed and
      // its results are dropped.
      for (unsigned i = 0; i < 4; ++i) {
        const unsigned p = g + i;
        aimer_hash_batch_add(&cbatch, ctb[i], r, p, p == hid ? zero_seed : nodes + (N + p - 2) * B);
      }
      aimer_tape<P> tape[4];
      for (unsigned i = 0; i < 4; ++i) aimer_tape_from_bytes<P>(&tape[i], ctb[i] + 2 * B);
      const bool last = (g + 4 == N) && hid != N - 1;
      if (last) {
        aimer_gf_add_to<W>(tape[3].pt_share, dpt);
        for (unsigned i = 0; i < L; ++i) aimer_gf_add_to<W>(tape[3].t_shares[i], dt[i]);
        aimer_gf_add_to<W>(tape[3].c_share, dc);
      }
      aimer_party_values<P> pv[4];
      aimer_mpc_parties4<P>(pv, tape, pm, pow, ct, last);
      for (unsigned i = 0; i < 4; ++i) {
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
        v[p] = pv[i].c;
        for (unsigned j = 0; j <= L; ++j) {
          elem t;
          aimer_gf_const_mul_apply<W>(t, eps_mul[j], pv[i].x[j]);
          aimer_gf_add<W>(alp[j], pv[i].a[j], t);
          aimer_gf_add_to<W>(alpha[j], alp[j]);
          aimer_gf_const_mul_apply<W>(t, eps_mul[j], pv[i].z[j]);
          aimer_gf_add_to<W>(v[p], t);
          ys[p * (L + 1) + j] = pv[i].y[j];
        }
      }
    }
    aimer_gf_set_zero<W>(v[hid]);
    // The challenge tables are done with; the first one now serves the
    // products by each alpha_j in turn.
    for (unsigned j = 0; j <= L; ++j) {
      aimer_gf_const_mul_init<W>(&eps_mul[0], alpha[j]);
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
    uint8_t buf[(L + 1) * B];
    for (unsigned p = 0; p < N; ++p) {
      aimer_elems_to_bytes<P>(buf, al + p * (L + 1), L + 1);
      aimer_xof_absorb<P>(&h2, buf, sizeof buf);
    }
    for (unsigned p = 0; p < N; ++p) {
      aimer_gf_to_bytes<W>(buf, v[p]);
      aimer_xof_absorb<P>(&h2, buf, B);
    }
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

  aimer_free(v);
  aimer_free(ys);
  aimer_free(al);
  aimer_free(nodes);
  aimer_free(pm);
  const bool ok = std::memcmp(h1c, h1_sig, 2 * B) == 0 && std::memcmp(h2c, h2_sig, 2 * B) == 0;
  return ok ? 0 : -1;
}

#endif
