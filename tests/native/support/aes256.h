// AES-256 encryption of single blocks, for the deterministic test random
// source where OpenSSL is not at hand (cross builds run under emulation).
// Test support only: the package never contains a cipher.  Byte-oriented and
// table-driven, so neither fast nor constant time; it serves known-answer
// replays, where neither matters.
#ifndef ZELM_TEST_AES256_H
#define ZELM_TEST_AES256_H

#include <cstdint>

struct aes256_key {
  uint8_t round_keys[15][16];
};

void aes256_expand(aes256_key *k, const uint8_t key[32]);
void aes256_encrypt(const aes256_key *k, const uint8_t in[16], uint8_t out[16]);

#endif
