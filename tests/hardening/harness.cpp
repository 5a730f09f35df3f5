/*
 * Builds repeatable inputs and reference runs for the hardening tests. It seeds the test random
 * source from a tag, derives byte strings and one-bit tamperings from a tag, and drives each
 * scheme's entry points in order on plain vectors, recording statuses and outputs. A run stops at
 * the first nonzero status, so later statuses stay 0 and later buffers stay zero-filled.
 */
#include "harness.h"

#include <cstdio>

#include "support/test_rng.h"

void harness_seed(uint64_t tag) {
  uint8_t seed[48];
  for (int i = 0; i < 48; i++)
    seed[i] = static_cast<uint8_t>(0x5A ^ (i * 29) ^ (tag >> (8 * (i % 8))));
  test_rng_seed(seed);
}

bytes harness_bytes(uint64_t tag, size_t n) {
  bytes b(n);
  // The + 1 makes tag 0 start at 1, since a zero state would stay zero through the shift-xor
  // steps.
  uint64_t x = tag * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < n; i++) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b[i] = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

bytes harness_tamper(const bytes &b, uint64_t tag) {
  bytes t = b;
  if (!t.empty()) {
    // The index falls in [0, 8 * size); with 2 bytes, index 11 flips bit 3 of byte 1.
    uint64_t bit = (tag * 0x2545F4914F6CDD1Dull) % (8 * t.size());
    t[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
  }
  return t;
}

sig_run harness_sig_run(const sig_scheme &s, uint64_t tag, const bytes &message,
                        const bytes &context) {
  sig_run r;
  r.public_key.assign(s.public_key_bytes, 0);
  r.secret_key.assign(s.secret_key_bytes, 0);
  r.signature.assign(s.signature_bytes, 0);
  harness_seed(tag);
  r.keypair_status = s.keypair(r.public_key.data(), r.secret_key.data());
  // Callers must check keypair_status first, since a failure leaves sign_status and verify_status
  // at 0.
  if (r.keypair_status != 0) return r;
  harness_seed(tag + 1);
  r.sign_status = s.sign(r.signature.data(), &r.signature_length, message.data(),
                         message.size(), context.data(), context.size(),
                         r.secret_key.data());
  if (r.sign_status != 0) return r;
  r.verify_status = s.verify(r.signature.data(), r.signature_length, message.data(),
                             message.size(), context.data(), context.size(),
                             r.public_key.data());
  return r;
}

kem_run harness_kem_run(const kem_scheme &s, uint64_t tag) {
  kem_run r;
  r.public_key.assign(s.public_key_bytes, 0);
  r.secret_key.assign(s.secret_key_bytes, 0);
  r.ciphertext.assign(s.ciphertext_bytes, 0);
  r.shared_secret.assign(s.shared_secret_bytes, 0);
  r.decapsulated.assign(s.shared_secret_bytes, 0);
  r.tampered_secret.assign(s.shared_secret_bytes, 0);
  harness_seed(tag);
  r.keypair_status = s.keypair(r.public_key.data(), r.secret_key.data());
  if (r.keypair_status != 0) return r;
  harness_seed(tag + 1);
  r.encapsulate_status = s.encapsulate(r.ciphertext.data(), r.shared_secret.data(),
                                       r.public_key.data());
  if (r.encapsulate_status != 0) return r;
  r.decapsulate_status = s.decapsulate(r.decapsulated.data(), r.ciphertext.data(),
                                       r.secret_key.data());
  // Decapsulation runs whatever decapsulate_status was, and the same tag always picks the same
  // flipped bit.
  r.tampered_ciphertext = harness_tamper(r.ciphertext, tag);
  r.tampered_status = s.decapsulate(r.tampered_secret.data(), r.tampered_ciphertext.data(),
                                    r.secret_key.data());
  return r;
}

std::string harness_name(const char *id) {
  std::string n;
  // For example, "NTRU+768" becomes "NTRU_768".
  for (const char *p = id; *p; p++) {
    char c = *p;
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    n += alnum ? c : '_';
  }
  return n;
}
