// AIMer's hashing: message digest, salt and root seeds, seed trees and their
// reveal paths, party commitments and random tapes, hidden-party indices.
// Every sponge state is overwritten with zeros after its last output.
#ifndef ZELM_AIMER_HASH_H
#define ZELM_AIMER_HASH_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "aimer/aim.h"
#include "common/sponge_x4.h"

// Domain-separation bytes.
constexpr uint8_t AIMER_DOMAIN_H1 = 0x01;
constexpr uint8_t AIMER_DOMAIN_H2 = 0x02;
constexpr uint8_t AIMER_DOMAIN_SEEDS = 0x03;
constexpr uint8_t AIMER_DOMAIN_NODE = 0x04;
constexpr uint8_t AIMER_DOMAIN_COMMIT = 0x05;

// A party's random tape: its shares of pt and of the input S-box outputs,
// the masks of the multiplication check and its share of the check value.
template <class P>
struct aimer_tape {
  aimer_elem<P> pt_share;
  aimer_elem<P> t_shares[P::ell];
  aimer_elem<P> a_shares[P::ell + 1];
  aimer_elem<P> c_share;
};

// mu = XOF(prefix || pk || len(ctx) || ctx || msg), 2B bytes.
template <class P>
inline void aimer_hash_message(uint8_t *mu, const uint8_t *pk, const uint8_t *ctx, size_t ctxlen,
                               const uint8_t *msg, size_t msglen) {
  keccak_state st;
  const uint8_t prefix = P::digest_prefix;
  const uint8_t len = static_cast<uint8_t>(ctxlen);
  aimer_xof_init<P>(&st);
  aimer_xof_absorb<P>(&st, &prefix, 1);
  aimer_xof_absorb<P>(&st, pk, 2 * P::B);
  aimer_xof_absorb<P>(&st, &len, 1);
  aimer_xof_absorb<P>(&st, ctx, ctxlen);
  aimer_xof_absorb<P>(&st, msg, msglen);
  aimer_xof_finalize<P>(&st);
  aimer_xof_squeeze<P>(mu, 2 * P::B, &st);
  aimer_xof_wipe(&st);
}

// salt (B bytes) and tau root seeds (tau B bytes) from pt, mu and rho.
template <class P>
inline void aimer_derive_salt_and_seeds(uint8_t *salt, uint8_t *roots, const uint8_t *pt,
                                        const uint8_t *mu, const uint8_t *rho) {
  keccak_state st;
  const uint8_t domain = AIMER_DOMAIN_SEEDS;
  aimer_xof_init<P>(&st);
  aimer_xof_absorb<P>(&st, &domain, 1);
  aimer_xof_absorb<P>(&st, pt, P::B);
  aimer_xof_absorb<P>(&st, mu, 2 * P::B);
  aimer_xof_absorb<P>(&st, rho, P::B);
  aimer_xof_finalize<P>(&st);
  aimer_xof_squeeze<P>(salt, P::B, &st);
  aimer_xof_squeeze<P>(roots, static_cast<size_t>(P::tau) * P::B, &st);
  aimer_xof_wipe(&st);
}

// The two children (2B bytes) of node k of repetition r from its seed.
template <class P>
inline void aimer_expand_node(uint8_t *children, const uint8_t *salt, unsigned r, unsigned k,
                              const uint8_t *seed) {
  uint8_t in[2 * P::B + 3];
  zelm_wipe_scope wipe(in);
  in[0] = AIMER_DOMAIN_NODE;
  std::memcpy(in + 1, salt, P::B);
  in[P::B + 1] = static_cast<uint8_t>(r);
  in[P::B + 2] = static_cast<uint8_t>(k);
  std::memcpy(in + P::B + 3, seed, P::B);
  keccak_state st;
  aimer_xof_init<P>(&st);
  aimer_xof_absorb<P>(&st, in, sizeof in);
  aimer_xof_finalize<P>(&st);
  aimer_xof_squeeze<P>(children, 2 * P::B, &st);
  aimer_xof_wipe(&st);
}

// Seed expansions on the four-lane sponge engine.  Node expansions and
// party commitments hash inputs of one length (domain, salt, r, k, seed)
// into OUT bytes each; independent jobs are collected here, up to four, and
// run together, which gives each job exactly its single-sponge output.
template <class P, size_t OUT>
struct aimer_hash_batch {
  static constexpr size_t in_bytes = 2 * P::B + 3;
  static constexpr unsigned rate = P::xof_shake128 ? SHAKE128_RATE : SHAKE256_RATE;
  const uint8_t *salt;
  uint8_t domain;
  unsigned n;
  uint8_t *out[4];
  uint8_t in[4][in_bytes];
};

template <class P, size_t OUT>
inline void aimer_hash_batch_init(aimer_hash_batch<P, OUT> *b, uint8_t domain,
                                  const uint8_t *salt) {
  b->salt = salt;
  b->domain = domain;
  b->n = 0;
}

// Hashes the collected jobs into their outputs and wipes the inputs.
template <class P, size_t OUT>
inline void aimer_hash_batch_flush(aimer_hash_batch<P, OUT> *b) {
  using Batch = aimer_hash_batch<P, OUT>;
  if (b->n == 0) return;
  sponge_x4_job jobs[4];
  for (unsigned i = 0; i < b->n; ++i)
    jobs[i] = sponge_x4_fixed(Batch::rate, sponge_shake_domain, b->out[i], OUT, b->in[i],
                              Batch::in_bytes);
  sponge_x4_run(jobs, b->n);
  secure_wipe(b->in, sizeof b->in);
  b->n = 0;
}

// Queues XOF(domain || salt || r || k || seed) into out (OUT bytes); the
// output is written by the time the batch is flushed.
template <class P, size_t OUT>
inline void aimer_hash_batch_add(aimer_hash_batch<P, OUT> *b, uint8_t *out, unsigned r,
                                 unsigned k, const uint8_t *seed) {
  uint8_t *in = b->in[b->n];
  in[0] = b->domain;
  std::memcpy(in + 1, b->salt, P::B);
  in[P::B + 1] = static_cast<uint8_t>(r);
  in[P::B + 2] = static_cast<uint8_t>(k);
  std::memcpy(in + P::B + 3, seed, P::B);
  b->out[b->n] = out;
  if (++b->n == 4) aimer_hash_batch_flush<P, OUT>(b);
}

template <class P>
using aimer_node_batch = aimer_hash_batch<P, 2 * P::B>;

// Bytes of a party's commitment followed by its random tape.
template <class P>
constexpr size_t aimer_commit_tape_bytes = (2 + 2 * P::ell + 3) * static_cast<size_t>(P::B);

template <class P>
using aimer_commit_batch = aimer_hash_batch<P, aimer_commit_tape_bytes<P>>;

// Reads a tape from its bytes (those after the commitment).
template <class P>
inline void aimer_tape_from_bytes(aimer_tape<P> *tape, const uint8_t *t) {
  aimer_gf_from_bytes<P::W>(tape->pt_share, t);
  t += P::B;
  for (unsigned i = 0; i < P::ell; ++i, t += P::B) aimer_gf_from_bytes<P::W>(tape->t_shares[i], t);
  for (unsigned i = 0; i <= P::ell; ++i, t += P::B) aimer_gf_from_bytes<P::W>(tape->a_shares[i], t);
  aimer_gf_from_bytes<P::W>(tape->c_share, t);
}

// The trees of all tau repetitions, level by level so that nodes of every
// repetition share the 4-way sponges.  trees holds tau trees of 2N - 1
// nodes (as aimer_expand_tree lays them out); roots holds the tau root seeds.
template <class P>
inline void aimer_expand_trees(uint8_t *trees, const uint8_t *salt, const uint8_t *roots) {
  constexpr size_t tree_bytes = (2 * P::N - 1) * static_cast<size_t>(P::B);
  for (unsigned r = 0; r < P::tau; ++r)
    std::memcpy(trees + r * tree_bytes, roots + r * P::B, P::B);
  aimer_node_batch<P> batch;
  aimer_hash_batch_init(&batch, AIMER_DOMAIN_NODE, salt);
  for (unsigned first = 1; first < P::N; first *= 2)
    for (unsigned r = 0; r < P::tau; ++r) {
      uint8_t *tree = trees + r * tree_bytes;
      for (unsigned k = first; k < 2 * first; ++k)
        aimer_hash_batch_add(&batch, tree + (2 * k - 1) * P::B, r, k, tree + (k - 1) * P::B);
      // The next level reads these children: finish them at the level's end.
      if (r + 1 == P::tau) aimer_hash_batch_flush(&batch);
    }
}

// The whole tree of repetition r: tree holds nodes 1 .. 2N - 1, node k at
// byte (k - 1) B; the root seed goes in node 1.
template <class P>
inline void aimer_expand_tree(uint8_t *tree, const uint8_t *salt, unsigned r, const uint8_t *root) {
  std::memcpy(tree, root, P::B);
  for (unsigned k = 1; k < P::N; ++k)
    aimer_expand_node<P>(tree + (2 * k - 1) * P::B, salt, r, k, tree + (k - 1) * P::B);
}

// Entry d of the path is node ((N + i) >> d) XOR 1: the sibling of each
// ancestor of the hidden leaf, bottom level first.
template <class P>
inline void aimer_reveal_path(uint8_t *path, const uint8_t *tree, unsigned hidden) {
  const unsigned leaf = P::N + hidden;
  for (unsigned d = 0; d < P::log2_N; ++d)
    std::memcpy(path + d * P::B, tree + (((leaf >> d) ^ 1) - 1) * P::B, P::B);
}

// Rebuilds every leaf but the hidden one from the path.  nodes holds nodes
// 2 .. 2N - 1, node k at byte (k - 2) B; the ancestors of the hidden leaf
// are never written.
template <class P>
inline void aimer_reconstruct_tree(uint8_t *nodes, const uint8_t *salt, unsigned r,
                                   const uint8_t *path, unsigned hidden) {
  constexpr unsigned D = P::log2_N;
  const unsigned leaf = P::N + hidden;
  aimer_node_batch<P> batch;
  aimer_hash_batch_init(&batch, AIMER_DOMAIN_NODE, salt);
  for (unsigned d = D - 1; d >= 1; --d) {
    const unsigned ancestor = leaf >> d;
    std::memcpy(nodes + ((ancestor ^ 1) - 2) * P::B, path + d * P::B, P::B);
    const unsigned first = 1u << (D - d);
    for (unsigned k = first; k < 2 * first; ++k) {
      if (k == ancestor) continue;
      aimer_hash_batch_add(&batch, nodes + (2 * k - 2) * P::B, r, k, nodes + (k - 2) * P::B);
    }
    aimer_hash_batch_flush(&batch);
  }
  std::memcpy(nodes + ((leaf ^ 1) - 2) * P::B, path, P::B);
}

// The hidden party of each repetition: byte r of XOF(h2), masked to N - 1.
template <class P>
inline void aimer_hidden_indices(unsigned *hidden, const uint8_t *h2) {
  keccak_state st;
  uint8_t bytes[P::tau];
  aimer_xof_init<P>(&st);
  aimer_xof_absorb<P>(&st, h2, 2 * P::B);
  aimer_xof_finalize<P>(&st);
  aimer_xof_squeeze<P>(bytes, P::tau, &st);
  aimer_xof_wipe(&st);
  for (unsigned r = 0; r < P::tau; ++r) hidden[r] = bytes[r] & (P::N - 1);
}

#endif
