// Every variant's operations at once from several threads, each on its own
// buffers and its own (thread-local) random stream: the results must equal
// those of a single-threaded run.  Built with ThreadSanitizer by
// tools/hardening.sh, this also shows any shared mutable state.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

constexpr int kThreads = 4;

struct job {
  bool sig;
  size_t row;
  uint64_t tag;
};

struct outcome {
  sig_run s;
  kem_run k;
};

bool same(const outcome &a, const outcome &b, bool sig) {
  if (sig)
    return a.s.keypair_status == b.s.keypair_status && a.s.sign_status == b.s.sign_status &&
           a.s.verify_status == b.s.verify_status && a.s.public_key == b.s.public_key &&
           a.s.secret_key == b.s.secret_key && a.s.signature == b.s.signature &&
           a.s.signature_length == b.s.signature_length;
  return a.k.keypair_status == b.k.keypair_status &&
         a.k.encapsulate_status == b.k.encapsulate_status &&
         a.k.decapsulate_status == b.k.decapsulate_status &&
         a.k.tampered_status == b.k.tampered_status && a.k.public_key == b.k.public_key &&
         a.k.secret_key == b.k.secret_key && a.k.ciphertext == b.k.ciphertext &&
         a.k.shared_secret == b.k.shared_secret && a.k.decapsulated == b.k.decapsulated &&
         a.k.tampered_secret == b.k.tampered_secret;
}

outcome run(const job &j) {
  outcome o;
  if (j.sig) {
    const bytes msg = harness_bytes(j.tag, 50), ctx = harness_bytes(j.tag + 7, 12);
    o.s = harness_sig_run(sig_scheme_table[j.row], j.tag, msg, ctx);
  } else {
    o.k = harness_kem_run(kem_scheme_table[j.row], j.tag);
  }
  return o;
}

TEST(Threads, AllVariantsConcurrently) {
  std::vector<job> jobs;
  for (size_t r = 0; r < sig_scheme_count; r++) {
    for (int t = 0; t < kThreads; t++) jobs.push_back({true, r, 1000 + 10 * r + t});
  }
  for (size_t r = 0; r < kem_scheme_count; r++) {
    for (int t = 0; t < kThreads; t++) jobs.push_back({false, r, 2000 + 10 * r + t});
  }

  std::vector<outcome> single(jobs.size());
  for (size_t i = 0; i < jobs.size(); i++) single[i] = run(jobs[i]);

  // Thread t takes jobs t, t + kThreads, ...: the same variant runs in
  // every thread at about the same time, with different seeds.
  std::vector<outcome> threaded(jobs.size());
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; t++)
    pool.emplace_back([&, t] {
      for (size_t i = t; i < jobs.size(); i += kThreads) threaded[i] = run(jobs[i]);
    });
  for (std::thread &th : pool) th.join();

  for (size_t i = 0; i < jobs.size(); i++) {
    const char *id = jobs[i].sig ? sig_scheme_table[jobs[i].row].id
                                 : kem_scheme_table[jobs[i].row].id;
    EXPECT_TRUE(same(single[i], threaded[i], jobs[i].sig)) << id << " seed " << jobs[i].tag;
    if (jobs[i].sig) {
      EXPECT_EQ(single[i].s.keypair_status, 0) << id;
      EXPECT_EQ(single[i].s.sign_status, 0) << id;
      EXPECT_EQ(single[i].s.verify_status, 0) << id;
    } else {
      EXPECT_EQ(single[i].k.keypair_status, 0) << id;
      EXPECT_EQ(single[i].k.encapsulate_status, 0) << id;
      EXPECT_EQ(single[i].k.decapsulate_status, 0) << id;
      EXPECT_EQ(single[i].k.decapsulated, single[i].k.shared_secret) << id;
    }
  }
}

}  // namespace
