// Four independent Keccak-f[1600] permutations advanced together.  The
// sponges built on them run through the four-lane engine of sponge_x4.h,
// which is the only caller of keccak_f1600_x4 and keccak_f1600_x4_lanes in
// the library.
#ifndef ZELM_COMMON_KECCAK_X4_H
#define ZELM_COMMON_KECCAK_X4_H

#include <cstddef>
#include <cstdint>

// Applies Keccak-f[1600] to each of four interleaved states (lane i of state
// j at s[4 * i + j]), using the fastest implementation the CPU supports.
void keccak_f1600_x4(uint64_t s[100]);
// The same for the states whose bits (1 << j for state j) are set in lanes;
// the others may be permuted too (the vector code permutes all four in the
// time of one; the portable code skips a pair of states, 0 and 1 or 2 and
// 3, with neither named).
void keccak_f1600_x4_lanes(uint64_t s[100], unsigned lanes);

// One-shot: outlen bytes of SHAKE128 / SHAKE256 of each of four inputs of
// inlen bytes, exactly the output of four shake128 / shake256 calls.
void shake128x4(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                size_t outlen, const uint8_t *in0, const uint8_t *in1,
                const uint8_t *in2, const uint8_t *in3, size_t inlen);
void shake256x4(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                size_t outlen, const uint8_t *in0, const uint8_t *in1,
                const uint8_t *in2, const uint8_t *in3, size_t inlen);

#endif
