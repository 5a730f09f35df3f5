#include "fips202.h"

#include <cstdlib>
#include <cstring>

#include "keccak_paths.h"
#include "endian.h"

namespace {

inline uint64_t rol(uint64_t a, unsigned n) { return (a << n) | (a >> (64 - n)); }

// XORs n bytes into the state starting at state byte pos.
inline void xor_bytes(uint64_t s[25], unsigned pos, const uint8_t *in, size_t n) {
  size_t i = 0;
  while (i < n && ((pos + i) & 7) != 0) {
    s[(pos + i) >> 3] ^= static_cast<uint64_t>(in[i]) << (8 * ((pos + i) & 7));
    i++;
  }
  for (; i + 8 <= n; i += 8) s[(pos + i) >> 3] ^= load64_le(in + i);
  for (; i < n; i++)
    s[(pos + i) >> 3] ^= static_cast<uint64_t>(in[i]) << (8 * ((pos + i) & 7));
}

// Copies state bytes pos..pos+n-1 to out.
inline void extract_bytes(uint8_t *out, const uint64_t s[25], unsigned pos, size_t n) {
  size_t i = 0;
  while (i < n && ((pos + i) & 7) != 0) {
    out[i] = static_cast<uint8_t>(s[(pos + i) >> 3] >> (8 * ((pos + i) & 7)));
    i++;
  }
  for (; i + 8 <= n; i += 8) store64_le(out + i, s[(pos + i) >> 3]);
  for (; i < n; i++)
    out[i] = static_cast<uint8_t>(s[(pos + i) >> 3] >> (8 * ((pos + i) & 7)));
}

}  // namespace

// The permutation body is written once (keccak_rounds.h) over a handful of
// lane operations and instantiated here for plain 64-bit lanes; the 4-way
// instantiations live in keccak_x4*.cpp.
#define KLANE uint64_t
#define KLOAD(i) s[i]
#define KSTORE(i, v) s[i] = (v)
#define KXOR(a, b) ((a) ^ (b))
#define KXOR5(a, b, c, d, e) ((a) ^ (b) ^ (c) ^ (d) ^ (e))
#define KROL(a, n) rol((a), (n))
#define KCHI(a, b, c) ((a) ^ ((~(b)) & (c)))
#define KRC(r) keccak_round_constants[r]

void keccak_f1600_generic(uint64_t s[25])
#include "keccak_rounds.h"

#if ZELM_X86
// The same code compiled for BMI1/BMI2: three-operand rotations (rorx) and
// and-not (andn) remove most register copies, some 15% of the time.
ZELM_TARGET_BMI2 void keccak_f1600_bmi2(uint64_t s[25])
#include "keccak_rounds.h"
#else
// Never chosen elsewhere; defined so that tests and benchmarks link.
void keccak_f1600_bmi2(uint64_t s[25]) { keccak_f1600_generic(s); }
#endif

#undef KLANE
#undef KLOAD
#undef KSTORE
#undef KXOR
#undef KXOR5
#undef KROL
#undef KCHI
#undef KRC

void keccak_f1600(uint64_t s[25]) {
#if ZELM_X86
  if (zelm_use_bmi2()) {
    keccak_f1600_bmi2(s);
    return;
  }
#endif
#if ZELM_ARM64_SHA3
  if (zelm_use_sha3()) {
    keccak_f1600_sha3(s);
    return;
  }
#endif
  keccak_f1600_generic(s);
}

unsigned int keccak_absorb(uint64_t s[25], unsigned int pos, unsigned int r,
                           const uint8_t *in, size_t inlen) {
  while (pos + inlen >= r) {
    size_t take = r - pos;
    xor_bytes(s, pos, in, take);
    in += take;
    inlen -= take;
    keccak_f1600(s);
    pos = 0;
  }
  xor_bytes(s, pos, in, inlen);
  return pos + static_cast<unsigned int>(inlen);
}

void keccak_finalize(uint64_t s[25], unsigned int pos, unsigned int r, uint8_t p) {
  s[pos / 8] ^= static_cast<uint64_t>(p) << (8 * (pos % 8));
  s[r / 8 - 1] ^= 1ULL << 63;
}

unsigned int keccak_squeeze(uint8_t *out, size_t outlen, uint64_t s[25],
                            unsigned int pos, unsigned int r) {
  while (outlen > 0) {
    if (pos == r) {
      keccak_f1600(s);
      pos = 0;
    }
    size_t take = r - pos;
    if (take > outlen) take = outlen;
    extract_bytes(out, s, pos, take);
    out += take;
    outlen -= take;
    pos += static_cast<unsigned int>(take);
  }
  return pos;
}

void keccak_absorb_once(uint64_t s[25], unsigned int r, const uint8_t *in,
                        size_t inlen, uint8_t p) {
  std::memset(s, 0, 25 * sizeof(uint64_t));
  while (inlen >= r) {
    xor_bytes(s, 0, in, r);
    keccak_f1600(s);
    in += r;
    inlen -= r;
  }
  xor_bytes(s, 0, in, inlen);
  s[inlen / 8] ^= static_cast<uint64_t>(p) << (8 * (inlen % 8));
  s[r / 8 - 1] ^= 1ULL << 63;
}

void keccak_squeezeblocks(uint8_t *out, size_t nblocks, uint64_t s[25],
                          unsigned int r) {
  while (nblocks-- > 0) {
    keccak_f1600(s);
    extract_bytes(out, s, 0, r);
    out += r;
  }
}

void shake128_init(keccak_state *state) {
  std::memset(state->s, 0, sizeof state->s);
  state->pos = 0;
}

void shake128_absorb(keccak_state *state, const uint8_t *in, size_t inlen) {
  state->pos = keccak_absorb(state->s, state->pos, SHAKE128_RATE, in, inlen);
}

void shake128_finalize(keccak_state *state) {
  keccak_finalize(state->s, state->pos, SHAKE128_RATE, 0x1F);
  state->pos = SHAKE128_RATE;
}

void shake128_squeeze(uint8_t *out, size_t outlen, keccak_state *state) {
  state->pos = keccak_squeeze(out, outlen, state->s, state->pos, SHAKE128_RATE);
}

void shake128_absorb_once(keccak_state *state, const uint8_t *in, size_t inlen) {
  keccak_absorb_once(state->s, SHAKE128_RATE, in, inlen, 0x1F);
  state->pos = SHAKE128_RATE;
}

void shake128_squeezeblocks(uint8_t *out, size_t nblocks, keccak_state *state) {
  keccak_squeezeblocks(out, nblocks, state->s, SHAKE128_RATE);
}

void shake256_init(keccak_state *state) { shake128_init(state); }

void shake256_absorb(keccak_state *state, const uint8_t *in, size_t inlen) {
  state->pos = keccak_absorb(state->s, state->pos, SHAKE256_RATE, in, inlen);
}

void shake256_finalize(keccak_state *state) {
  keccak_finalize(state->s, state->pos, SHAKE256_RATE, 0x1F);
  state->pos = SHAKE256_RATE;
}

void shake256_squeeze(uint8_t *out, size_t outlen, keccak_state *state) {
  state->pos = keccak_squeeze(out, outlen, state->s, state->pos, SHAKE256_RATE);
}

void shake256_absorb_once(keccak_state *state, const uint8_t *in, size_t inlen) {
  keccak_absorb_once(state->s, SHAKE256_RATE, in, inlen, 0x1F);
  state->pos = SHAKE256_RATE;
}

void shake256_squeezeblocks(uint8_t *out, size_t nblocks, keccak_state *state) {
  keccak_squeezeblocks(out, nblocks, state->s, SHAKE256_RATE);
}

void shake128(uint8_t *out, size_t outlen, const uint8_t *in, size_t inlen) {
  keccak_state state;
  shake128_absorb_once(&state, in, inlen);
  size_t nblocks = outlen / SHAKE128_RATE;
  shake128_squeezeblocks(out, nblocks, &state);
  shake128_squeeze(out + nblocks * SHAKE128_RATE, outlen - nblocks * SHAKE128_RATE, &state);
}

void shake256(uint8_t *out, size_t outlen, const uint8_t *in, size_t inlen) {
  keccak_state state;
  shake256_absorb_once(&state, in, inlen);
  size_t nblocks = outlen / SHAKE256_RATE;
  shake256_squeezeblocks(out, nblocks, &state);
  shake256_squeeze(out + nblocks * SHAKE256_RATE, outlen - nblocks * SHAKE256_RATE, &state);
}

void sha3_256(uint8_t out[32], const uint8_t *in, size_t inlen) {
  uint64_t s[25];
  keccak_absorb_once(s, SHA3_256_RATE, in, inlen, 0x06);
  keccak_f1600(s);
  extract_bytes(out, s, 0, 32);
}

void sha3_512(uint8_t out[64], const uint8_t *in, size_t inlen) {
  uint64_t s[25];
  keccak_absorb_once(s, SHA3_512_RATE, in, inlen, 0x06);
  keccak_f1600(s);
  extract_bytes(out, s, 0, 64);
}
