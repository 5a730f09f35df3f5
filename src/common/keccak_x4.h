// Four independent Keccak-f[1600] sponges advanced together, for callers
// that hash several unrelated inputs of equal length (matrix entries,
// per-polynomial samplers, per-party commitments).  Every output is exactly
// the single-sponge output for that input: shake128x4 on inputs a, b, c, d
// gives the same four streams as four shake128 calls.
#ifndef ZELM_COMMON_KECCAK_X4_H
#define ZELM_COMMON_KECCAK_X4_H

#include <cstddef>
#include <cstdint>

// Four states interleaved lane by lane: lane i of sponge j is s[4 * i + j].
// pos is shared by the four sponges and means what keccak_state's pos means.
struct alignas(32) keccak_state_x4 {
  uint64_t s[100];
  unsigned int pos;
};

// Applies Keccak-f[1600] to each of the four interleaved states, using the
// fastest implementation the CPU supports.
void keccak_f1600_x4(uint64_t s[100]);

// Incremental use, as shake128_init / _absorb / _finalize / _squeeze per
// sponge: every call passes the four sponges' pieces of equal length inlen
// and takes outlen bytes from each.
void shake128x4_init(keccak_state_x4 *state);
void shake128x4_absorb(keccak_state_x4 *state, const uint8_t *in0, const uint8_t *in1,
                       const uint8_t *in2, const uint8_t *in3, size_t inlen);
void shake128x4_finalize(keccak_state_x4 *state);
void shake128x4_squeeze(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                        size_t outlen, keccak_state_x4 *state);
void shake256x4_init(keccak_state_x4 *state);
void shake256x4_absorb(keccak_state_x4 *state, const uint8_t *in0, const uint8_t *in1,
                       const uint8_t *in2, const uint8_t *in3, size_t inlen);
void shake256x4_finalize(keccak_state_x4 *state);
void shake256x4_squeeze(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                        size_t outlen, keccak_state_x4 *state);

// Absorbs four inputs of inlen bytes each (in one go) and pads them, like
// shake128_absorb_once per sponge; the squeeze then starts a new block.
void shake128x4_absorb_once(keccak_state_x4 *state, const uint8_t *in0,
                            const uint8_t *in1, const uint8_t *in2,
                            const uint8_t *in3, size_t inlen);
// Squeezes nblocks whole blocks of 168 bytes from each sponge into out0..3,
// like shake128_squeezeblocks per sponge (pos is neither read nor changed).
void shake128x4_squeezeblocks(uint8_t *out0, uint8_t *out1, uint8_t *out2,
                              uint8_t *out3, size_t nblocks,
                              keccak_state_x4 *state);

// The same with SHAKE256 (blocks of 136 bytes).
void shake256x4_absorb_once(keccak_state_x4 *state, const uint8_t *in0,
                            const uint8_t *in1, const uint8_t *in2,
                            const uint8_t *in3, size_t inlen);
void shake256x4_squeezeblocks(uint8_t *out0, uint8_t *out1, uint8_t *out2,
                              uint8_t *out3, size_t nblocks,
                              keccak_state_x4 *state);

// One-shot: outlen bytes of SHAKE128 / SHAKE256 of each of four inputs.
void shake128x4(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                size_t outlen, const uint8_t *in0, const uint8_t *in1,
                const uint8_t *in2, const uint8_t *in3, size_t inlen);
void shake256x4(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                size_t outlen, const uint8_t *in0, const uint8_t *in1,
                const uint8_t *in2, const uint8_t *in3, size_t inlen);

#endif
