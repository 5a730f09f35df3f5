// zelm-ct [ID...]: the constant-time check, meant to run under valgrind's
// memcheck in a build with ZELM_CT_VALGRIND (tools/hardening.sh ct).
//
// Every random byte handed to an entry point is undefined (test_rng), and so
// is every secret-key byte passed in, except a verbatim copy of the public
// key inside the secret key.  Public outputs (public keys, ciphertexts,
// signatures, statuses) are declared defined as they leave the entry point.
// Memcheck then reports every conditional jump and every memory index inside
// the library that depends on secret data; see README.md for the reports
// known to remain and why.
//
// Without valgrind the program is a plain round trip of every variant.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/ct.h"
#include "harness.h"

namespace {

int failures = 0;

void fail(const char *id, const char *what, int status) {
  std::printf("%s: %s (status %d)\n", id, what, status);
  failures++;
}

// Marks the secret key undefined, except a copy of the public key in it.
void poison_secret_key(bytes &sk, const bytes &pk) {
  zelm_ct_unpoison(sk.data(), sk.size());
  zelm_ct_unpoison(pk.data(), pk.size());
  size_t at = sk.size();
  if (pk.size() <= sk.size())
    for (size_t i = 0; i + pk.size() <= sk.size(); i++)
      if (std::memcmp(sk.data() + i, pk.data(), pk.size()) == 0) {
        at = i;
        break;
      }
  zelm_ct_poison(sk.data(), sk.size());
  if (at < sk.size()) zelm_ct_unpoison(sk.data() + at, pk.size());
}

bool wanted(const char *id, int argc, char **argv) {
  if (argc < 2) return true;
  for (int i = 1; i < argc; i++)
    if (std::strcmp(argv[i], id) == 0) return true;
  return false;
}

void check_kem(const kem_scheme &s, uint64_t tag) {
  bytes pk(s.public_key_bytes), sk(s.secret_key_bytes), ct(s.ciphertext_bytes),
      ss(s.shared_secret_bytes), ss2(s.shared_secret_bytes), ss3(s.shared_secret_bytes);
  harness_seed(tag);
  int status = s.keypair(pk.data(), sk.data());
  zelm_ct_unpoison(&status, sizeof status);
  if (status != 0) return fail(s.id, "keypair failed", status);
  zelm_ct_unpoison(pk.data(), pk.size());
  poison_secret_key(sk, pk);

  harness_seed(tag + 1);
  status = s.encapsulate(ct.data(), ss.data(), pk.data());
  zelm_ct_unpoison(&status, sizeof status);
  if (status != 0) return fail(s.id, "encapsulate failed", status);
  zelm_ct_unpoison(ct.data(), ct.size());

  status = s.decapsulate(ss2.data(), ct.data(), sk.data());
  zelm_ct_unpoison(&status, sizeof status);
  if (status != 0) return fail(s.id, "decapsulate failed", status);

  // A tampered ciphertext: the rejection decision is made on secret data
  // and must not show in the control flow; only the status is public.
  const bytes bad = harness_tamper(ct, tag);
  status = s.decapsulate(ss3.data(), bad.data(), sk.data());
  zelm_ct_unpoison(&status, sizeof status);

  // The harness's own comparisons are not under test.
  zelm_ct_unpoison(ss.data(), ss.size());
  zelm_ct_unpoison(ss2.data(), ss2.size());
  zelm_ct_unpoison(ss3.data(), ss3.size());
  if (ss != ss2) fail(s.id, "shared secrets differ", 0);
  if (status == 0 && ss3 == ss) fail(s.id, "tampered ciphertext gave the shared secret", 0);
}

void check_sig(const sig_scheme &s, uint64_t tag) {
  bytes pk(s.public_key_bytes), sk(s.secret_key_bytes), sig(s.signature_bytes);
  const bytes msg = harness_bytes(tag, 64), ctx = harness_bytes(tag + 3, 8);
  harness_seed(tag);
  int status = s.keypair(pk.data(), sk.data());
  zelm_ct_unpoison(&status, sizeof status);
  if (status != 0) return fail(s.id, "keypair failed", status);
  zelm_ct_unpoison(pk.data(), pk.size());
  poison_secret_key(sk, pk);

  size_t siglen = 0;
  harness_seed(tag + 1);
  status = s.sign(sig.data(), &siglen, msg.data(), msg.size(), ctx.data(), ctx.size(),
                  sk.data());
  zelm_ct_unpoison(&status, sizeof status);
  zelm_ct_unpoison(&siglen, sizeof siglen);
  if (status != 0) return fail(s.id, "sign failed", status);
  zelm_ct_unpoison(sig.data(), sig.size());

  // Verification sees public data only.
  status = s.verify(sig.data(), siglen, msg.data(), msg.size(), ctx.data(), ctx.size(),
                    pk.data());
  if (status != 0) fail(s.id, "verify rejected its own signature", status);
}

// A deliberate secret-dependent branch: the check must report it, or the
// poisoning is not in effect and a clean log would prove nothing.
volatile int ct_canary_sink;

__attribute__((noinline)) void ct_canary() {
  volatile uint8_t secret[1] = {0};
  zelm_ct_poison(secret, sizeof secret);
  if (secret[0] & 1) ct_canary_sink = 1;  // the expected report
}

}  // namespace

int main(int argc, char **argv) {
  ct_canary();
  // ZELM_CT_SEED_BASE picks other random streams (other retry paths).
  uint64_t base = 7000;
  if (const char *e = std::getenv("ZELM_CT_SEED_BASE")) base = std::strtoull(e, nullptr, 10);
  for (size_t r = 0; r < kem_scheme_count; r++)
    if (wanted(kem_scheme_table[r].id, argc, argv)) check_kem(kem_scheme_table[r], base + 10 * r);
  for (size_t r = 0; r < sig_scheme_count; r++)
    if (wanted(sig_scheme_table[r].id, argc, argv))
      check_sig(sig_scheme_table[r], base + 1000 + 10 * r);
  std::printf("zelm-ct: %s\n", failures == 0 ? "done" : "FAILED");
  return failures == 0 ? 0 : 1;
}
