// Shared pieces of the hardening programs: seeded reference runs of every
// entry point and small byte-string helpers.  Every program walks the
// registry tables, so every variant is covered.
#ifndef ZELM_HARDENING_HARNESS_H
#define ZELM_HARDENING_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "binding/registry.h"

typedef std::vector<uint8_t> bytes;

// Seeds the calling thread's deterministic source with a seed derived from
// tag; equal tags give equal random streams.
void harness_seed(uint64_t tag);

// A message and a context derived from tag (lengths as given).
bytes harness_bytes(uint64_t tag, size_t n);

// Everything one seeded pass over a signature variant produces.
struct sig_run {
  int keypair_status = 0, sign_status = 0, verify_status = 0;
  bytes public_key, secret_key, signature;
  size_t signature_length = 0;
};

// keypair, sign(message, context), verify with plain, aligned buffers; the
// source is seeded with tag before keypair and with tag + 1 before sign.
sig_run harness_sig_run(const sig_scheme &s, uint64_t tag, const bytes &message,
                        const bytes &context);

struct kem_run {
  int keypair_status = 0, encapsulate_status = 0, decapsulate_status = 0,
      tampered_status = 0;
  bytes public_key, secret_key, ciphertext, shared_secret, decapsulated,
      tampered_ciphertext, tampered_secret;
};

// keypair, encapsulate, decapsulate, and decapsulation of the ciphertext
// with one bit flipped (bit chosen from tag); seeded like harness_sig_run.
kem_run harness_kem_run(const kem_scheme &s, uint64_t tag);

// Flips one bit of a copy of b, at a position chosen from tag.
bytes harness_tamper(const bytes &b, uint64_t tag);

// Test names: the id with every character other than a letter or a digit
// replaced by '_'.
std::string harness_name(const char *id);

#endif
