// The run shared by the constant-time programs: zelm-ct (valgrind memcheck)
// and zelm-ct-msan (MemorySanitizer).  Over every variant it runs key
// generation, encapsulation, decapsulation of the valid and of a tampered
// ciphertext, or key generation, signing and verification, and declassifies
// each public output (public keys, ciphertexts, signatures, statuses) as it
// leaves an entry point.  The program's hooks mark the secret key secret or
// check that it is, and, where the tool can tell, check that secret outputs
// are still secret afterwards.
//
//   ct_run(hooks, argc, argv): the variants named on the command line (all
//   of them when none is), random streams from ZELM_CT_SEED_BASE (default
//   7000); prints "PROGRAM: done" or "PROGRAM: FAILED" and returns the exit
//   status.
#ifndef ZELM_HARDENING_CT_DRIVER_H
#define ZELM_HARDENING_CT_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ct.h"
#include "harness.h"

struct ct_hooks {
  const char *program;
  // Called on the secret key as key generation leaves it, with the public
  // key already declassified: the secret key is to be secret except a
  // verbatim copy of the public key in it, which is public.
  void (*secret_key)(const char *id, bytes &sk, const bytes &pk);
  // Number of the n bytes at p that hold no secret bit, or null when the
  // tool cannot tell (the secret outputs are then not checked).
  size_t (*public_bytes)(const void *p, size_t n);
};

inline int ct_failures = 0;

inline void ct_fail(const char *id, const char *what, int status) {
  std::printf("%s: %s (status %d)\n", id, what, status);
  std::fflush(stdout);
  ct_failures++;
}

// Where a verbatim copy of the public key sits in the secret key (or
// sk.size() when it does not).
inline size_t ct_public_key_copy(const bytes &sk, const bytes &pk) {
  if (pk.size() <= sk.size())
    for (size_t i = 0; i + pk.size() <= sk.size(); i++)
      if (std::memcmp(sk.data() + i, pk.data(), pk.size()) == 0) return i;
  return sk.size();
}

namespace ct_driver {

// Fails `what` when the n bytes at p are no longer all secret.
inline void expect_secret(const ct_hooks &h, const char *id, const void *p, size_t n,
                          const char *what) {
  if (h.public_bytes && h.public_bytes(p, n) != 0) ct_fail(id, what, 0);
}

// Key generation from the stream of tag, its status and public key
// declassified and the secret key handed to the program's hook; false (and
// a failure) when it did not succeed.
template <class Scheme>
bool make_keys(const ct_hooks &h, const Scheme &s, uint64_t tag, bytes &pk, bytes &sk) {
  harness_seed(tag);
  int status = s.keypair(pk.data(), sk.data());
  zelm_ct_unpoison(&status, sizeof status);
  if (status != 0) {
    ct_fail(s.id, "keypair failed", status);
    return false;
  }
  zelm_ct_unpoison(pk.data(), pk.size());
  h.secret_key(s.id, sk, pk);
  return true;
}

inline void check_kem(const ct_hooks &h, const kem_scheme &s, uint64_t tag) {
  bytes pk(s.public_key_bytes), sk(s.secret_key_bytes), ct(s.ciphertext_bytes),
      ss(s.shared_secret_bytes), ss2(s.shared_secret_bytes), ss3(s.shared_secret_bytes);
  if (!make_keys(h, s, tag, pk, sk)) return;

  harness_seed(tag + 1);
  int status = s.encapsulate(ct.data(), ss.data(), pk.data());
  zelm_ct_unpoison(&status, sizeof status);
  if (status != 0) return ct_fail(s.id, "encapsulate failed", status);
  zelm_ct_unpoison(ct.data(), ct.size());
  expect_secret(h, s.id, ss.data(), ss.size(), "encapsulation lost the secret");

  status = s.decapsulate(ss2.data(), ct.data(), sk.data());
  zelm_ct_unpoison(&status, sizeof status);
  if (status != 0) return ct_fail(s.id, "decapsulate failed", status);
  expect_secret(h, s.id, ss2.data(), ss2.size(), "decapsulation lost the secret");

  // A tampered ciphertext: the rejection is decided on secret data and must
  // not show in the control flow; only the status is public.
  const bytes bad = harness_tamper(ct, tag);
  status = s.decapsulate(ss3.data(), bad.data(), sk.data());
  zelm_ct_unpoison(&status, sizeof status);
  if (status == 0)
    expect_secret(h, s.id, ss3.data(), ss3.size(),
                  "decapsulation of a tampered ciphertext lost the secret");

  // The driver's own comparisons are not under test.
  zelm_ct_unpoison(ss.data(), ss.size());
  zelm_ct_unpoison(ss2.data(), ss2.size());
  zelm_ct_unpoison(ss3.data(), ss3.size());
  if (ss != ss2) ct_fail(s.id, "shared secrets differ", 0);
  if (status == 0 && ss3 == ss) ct_fail(s.id, "tampered ciphertext gave the shared secret", 0);
}

inline void check_sig(const ct_hooks &h, const sig_scheme &s, uint64_t tag) {
  bytes pk(s.public_key_bytes), sk(s.secret_key_bytes), sig(s.signature_bytes);
  const bytes msg = harness_bytes(tag, 64), ctx = harness_bytes(tag + 3, 8);
  if (!make_keys(h, s, tag, pk, sk)) return;
  const size_t public_in_sk = h.public_bytes ? h.public_bytes(sk.data(), sk.size()) : 0;

  size_t siglen = 0;
  harness_seed(tag + 1);
  int status = s.sign(sig.data(), &siglen, msg.data(), msg.size(), ctx.data(), ctx.size(),
                  sk.data());
  zelm_ct_unpoison(&status, sizeof status);
  zelm_ct_unpoison(&siglen, sizeof siglen);
  if (status != 0) return ct_fail(s.id, "sign failed", status);
  // Signing must not have made the secret key public.
  if (h.public_bytes && h.public_bytes(sk.data(), sk.size()) != public_in_sk)
    ct_fail(s.id, "signing made secret-key bytes public", 0);
  zelm_ct_unpoison(sig.data(), sig.size());

  // Verification sees public data only.
  status = s.verify(sig.data(), siglen, msg.data(), msg.size(), ctx.data(), ctx.size(),
                    pk.data());
  if (status != 0) ct_fail(s.id, "verify rejected its own signature", status);
}

inline bool wanted(const char *id, int argc, char **argv) {
  if (argc < 2) return true;
  for (int i = 1; i < argc; i++)
    if (std::strcmp(argv[i], id) == 0) return true;
  return false;
}

}  // namespace ct_driver

inline int ct_run(const ct_hooks &hooks, int argc, char **argv) {
  // ZELM_CT_SEED_BASE picks other random streams (other retry paths).
  uint64_t base = 7000;
  if (const char *e = std::getenv("ZELM_CT_SEED_BASE")) base = std::strtoull(e, nullptr, 10);
  for (size_t r = 0; r < kem_scheme_count; r++)
    if (ct_driver::wanted(kem_scheme_table[r].id, argc, argv))
      ct_driver::check_kem(hooks, kem_scheme_table[r], base + 10 * r);
  for (size_t r = 0; r < sig_scheme_count; r++)
    if (ct_driver::wanted(sig_scheme_table[r].id, argc, argv))
      ct_driver::check_sig(hooks, sig_scheme_table[r], base + 1000 + 10 * r);
  std::printf("%s: %s\n", hooks.program, ct_failures == 0 ? "done" : "FAILED");
  std::fflush(stdout);
  return ct_failures == 0 ? 0 : 1;
}

#endif
