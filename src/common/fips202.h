// Keccak-f[1600] and the FIPS 202 sponge functions (SHAKE128, SHAKE256,
// SHA3-256, SHA3-512) in one-shot, incremental and whole-block forms.
#ifndef ZELM_COMMON_FIPS202_H
#define ZELM_COMMON_FIPS202_H

#include <cstddef>
#include <cstdint>

constexpr unsigned SHAKE128_RATE = 168;
constexpr unsigned SHAKE256_RATE = 136;
constexpr unsigned SHA3_256_RATE = 136;
constexpr unsigned SHA3_512_RATE = 72;

// A sponge state, owned by its caller.  While absorbing, pos counts the bytes
// already absorbed into the current block; after finalizing it is the index of
// the next unread output byte (equal to the rate when none is left).
struct keccak_state {
  uint64_t s[25];
  unsigned int pos;
};

void keccak_f1600(uint64_t s[25]);

// Generic sponge steps over rate r (bytes) and domain byte p.
unsigned int keccak_absorb(uint64_t s[25], unsigned int pos, unsigned int r,
                           const uint8_t *in, size_t inlen);
void keccak_finalize(uint64_t s[25], unsigned int pos, unsigned int r, uint8_t p);
unsigned int keccak_squeeze(uint8_t *out, size_t outlen, uint64_t s[25],
                            unsigned int pos, unsigned int r);
void keccak_absorb_once(uint64_t s[25], unsigned int r, const uint8_t *in,
                        size_t inlen, uint8_t p);
void keccak_squeezeblocks(uint8_t *out, size_t nblocks, uint64_t s[25],
                          unsigned int r);

void shake128_init(keccak_state *state);
void shake128_absorb(keccak_state *state, const uint8_t *in, size_t inlen);
void shake128_finalize(keccak_state *state);
void shake128_squeeze(uint8_t *out, size_t outlen, keccak_state *state);
void shake128_absorb_once(keccak_state *state, const uint8_t *in, size_t inlen);
void shake128_squeezeblocks(uint8_t *out, size_t nblocks, keccak_state *state);

void shake256_init(keccak_state *state);
void shake256_absorb(keccak_state *state, const uint8_t *in, size_t inlen);
void shake256_finalize(keccak_state *state);
void shake256_squeeze(uint8_t *out, size_t outlen, keccak_state *state);
void shake256_absorb_once(keccak_state *state, const uint8_t *in, size_t inlen);
void shake256_squeezeblocks(uint8_t *out, size_t nblocks, keccak_state *state);

void shake128(uint8_t *out, size_t outlen, const uint8_t *in, size_t inlen);
void shake256(uint8_t *out, size_t outlen, const uint8_t *in, size_t inlen);
void sha3_256(uint8_t out[32], const uint8_t *in, size_t inlen);
void sha3_512(uint8_t out[64], const uint8_t *in, size_t inlen);

#endif
