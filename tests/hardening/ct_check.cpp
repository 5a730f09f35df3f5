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
#include <cstddef>
#include <cstdint>

#include "common/ct.h"
#include "ct_driver.h"
#include "harness.h"

namespace {

// Marks the secret key undefined, except a copy of the public key in it.
void poison_secret_key(const char *, bytes &sk, const bytes &pk) {
  zelm_ct_unpoison(sk.data(), sk.size());
  zelm_ct_unpoison(pk.data(), pk.size());
  const size_t at = ct_public_key_copy(sk, pk);
  zelm_ct_poison(sk.data(), sk.size());
  if (at < sk.size()) zelm_ct_unpoison(sk.data() + at, pk.size());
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
  // Memcheck cannot tell which bytes are secret, so the secret outputs are
  // not counted.
  const ct_hooks hooks = {"zelm-ct", poison_secret_key, nullptr};
  return ct_run(hooks, argc, argv);
}
