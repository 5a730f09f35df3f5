// Four-way Keccak: the portable implementation, the run-time choice of the
// fastest one and the 4-way SHAKE sponges built on it.
#include "keccak_x4.h"

#include <cstdlib>
#include <cstring>

#include "fips202.h"
#include "keccak_paths.h"
#include "endian.h"

namespace {

// XORs n bytes of in into sponge j's state bytes pos..pos+n-1.
void xor_bytes_x4(uint64_t s[100], unsigned j, unsigned pos, const uint8_t *in, size_t n) {
  size_t i = 0;
  while (i < n && ((pos + i) & 7) != 0) {
    s[4 * ((pos + i) >> 3) + j] ^= static_cast<uint64_t>(in[i]) << (8 * ((pos + i) & 7));
    i++;
  }
  for (; i + 8 <= n; i += 8) s[4 * ((pos + i) >> 3) + j] ^= load64_le(in + i);
  for (; i < n; i++)
    s[4 * ((pos + i) >> 3) + j] ^= static_cast<uint64_t>(in[i]) << (8 * ((pos + i) & 7));
}

// Copies sponge j's state bytes pos..pos+n-1 to out.
void extract_bytes_x4(uint8_t *out, const uint64_t s[100], unsigned j, unsigned pos, size_t n) {
  size_t i = 0;
  while (i < n && ((pos + i) & 7) != 0) {
    out[i] = static_cast<uint8_t>(s[4 * ((pos + i) >> 3) + j] >> (8 * ((pos + i) & 7)));
    i++;
  }
  for (; i + 8 <= n; i += 8) store64_le(out + i, s[4 * ((pos + i) >> 3) + j]);
  for (; i < n; i++)
    out[i] = static_cast<uint8_t>(s[4 * ((pos + i) >> 3) + j] >> (8 * ((pos + i) & 7)));
}

// The sponge steps of fips202.cpp, four sponges at a time.
unsigned absorb_x4(uint64_t s[100], unsigned pos, unsigned r, const uint8_t *const in[4],
                   size_t inlen) {
  size_t off = 0;
  while (pos + (inlen - off) >= r) {
    size_t take = r - pos;
    for (unsigned j = 0; j < 4; j++) xor_bytes_x4(s, j, pos, in[j] + off, take);
    keccak_f1600_x4(s);
    off += take;
    pos = 0;
  }
  for (unsigned j = 0; j < 4; j++) xor_bytes_x4(s, j, pos, in[j] + off, inlen - off);
  return pos + static_cast<unsigned>(inlen - off);
}

void finalize_x4(uint64_t s[100], unsigned pos, unsigned r, uint8_t p) {
  for (unsigned j = 0; j < 4; j++) {
    s[4 * (pos / 8) + j] ^= static_cast<uint64_t>(p) << (8 * (pos % 8));
    s[4 * (r / 8 - 1) + j] ^= 1ULL << 63;
  }
}

unsigned squeeze_x4(uint8_t *const out[4], size_t outlen, uint64_t s[100], unsigned pos,
                    unsigned r) {
  size_t off = 0;
  while (off < outlen) {
    if (pos == r) {
      keccak_f1600_x4(s);
      pos = 0;
    }
    size_t take = r - pos;
    if (take > outlen - off) take = outlen - off;
    for (unsigned j = 0; j < 4; j++) extract_bytes_x4(out[j] + off, s, j, pos, take);
    off += take;
    pos += static_cast<unsigned>(take);
  }
  return pos;
}

void absorb_once_x4(uint64_t s[100], unsigned r, const uint8_t *const in[4],
                    size_t inlen, uint8_t p) {
  std::memset(s, 0, 100 * sizeof(uint64_t));
  size_t off = 0;
  while (inlen - off >= r) {
    for (unsigned j = 0; j < 4; j++) xor_bytes_x4(s, j, 0, in[j] + off, r);
    keccak_f1600_x4(s);
    off += r;
  }
  size_t rest = inlen - off;
  for (unsigned j = 0; j < 4; j++) {
    xor_bytes_x4(s, j, 0, in[j] + off, rest);
    s[4 * (rest / 8) + j] ^= static_cast<uint64_t>(p) << (8 * (rest % 8));
    s[4 * (r / 8 - 1) + j] ^= 1ULL << 63;
  }
}

void squeezeblocks_x4(uint8_t *const out[4], size_t nblocks, uint64_t s[100],
                      unsigned r) {
  for (size_t b = 0; b < nblocks; b++) {
    keccak_f1600_x4(s);
    for (unsigned j = 0; j < 4; j++) extract_bytes_x4(out[j] + b * r, s, j, 0, r);
  }
}

void shake_x4(uint8_t *const out[4], size_t outlen, const uint8_t *const in[4],
              size_t inlen, unsigned r) {
  keccak_state_x4 st;
  absorb_once_x4(st.s, r, in, inlen, 0x1F);
  size_t nblocks = outlen / r;
  squeezeblocks_x4(out, nblocks, st.s, r);
  size_t rest = outlen - nblocks * r;
  if (rest > 0) {
    keccak_f1600_x4(st.s);
    for (unsigned j = 0; j < 4; j++) extract_bytes_x4(out[j] + nblocks * r, st.s, j, 0, rest);
  }
}

}  // namespace

void keccak_f1600_x4_portable(uint64_t s[100]) {
  uint64_t one[25];
  for (unsigned j = 0; j < 4; j++) {
    for (unsigned i = 0; i < 25; i++) one[i] = s[4 * i + j];
    keccak_f1600(one);
    for (unsigned i = 0; i < 25; i++) s[4 * i + j] = one[i];
  }
}

const char *keccak_x4_path() {
  if (zelm_use_avx512vl()) return "avx512vl";
  if (zelm_use_avx2()) return "avx2";
  return "portable";
}

void keccak_f1600_x4(uint64_t s[100]) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx512vl()) {
    keccak_f1600_x4_avx512vl(s);
    return;
  }
  if (zelm_use_avx2()) {
    keccak_f1600_x4_avx2(s);
    return;
  }
#endif
  keccak_f1600_x4_portable(s);
}

void shake128x4_absorb_once(keccak_state_x4 *state, const uint8_t *in0,
                            const uint8_t *in1, const uint8_t *in2,
                            const uint8_t *in3, size_t inlen) {
  const uint8_t *in[4] = {in0, in1, in2, in3};
  absorb_once_x4(state->s, SHAKE128_RATE, in, inlen, 0x1F);
  state->pos = SHAKE128_RATE;
}

void shake128x4_squeezeblocks(uint8_t *out0, uint8_t *out1, uint8_t *out2,
                              uint8_t *out3, size_t nblocks,
                              keccak_state_x4 *state) {
  uint8_t *out[4] = {out0, out1, out2, out3};
  squeezeblocks_x4(out, nblocks, state->s, SHAKE128_RATE);
}

void shake256x4_absorb_once(keccak_state_x4 *state, const uint8_t *in0,
                            const uint8_t *in1, const uint8_t *in2,
                            const uint8_t *in3, size_t inlen) {
  const uint8_t *in[4] = {in0, in1, in2, in3};
  absorb_once_x4(state->s, SHAKE256_RATE, in, inlen, 0x1F);
  state->pos = SHAKE256_RATE;
}

void shake256x4_squeezeblocks(uint8_t *out0, uint8_t *out1, uint8_t *out2,
                              uint8_t *out3, size_t nblocks,
                              keccak_state_x4 *state) {
  uint8_t *out[4] = {out0, out1, out2, out3};
  squeezeblocks_x4(out, nblocks, state->s, SHAKE256_RATE);
}

void shake128x4(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                size_t outlen, const uint8_t *in0, const uint8_t *in1,
                const uint8_t *in2, const uint8_t *in3, size_t inlen) {
  uint8_t *out[4] = {out0, out1, out2, out3};
  const uint8_t *in[4] = {in0, in1, in2, in3};
  shake_x4(out, outlen, in, inlen, SHAKE128_RATE);
}

void shake256x4(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                size_t outlen, const uint8_t *in0, const uint8_t *in1,
                const uint8_t *in2, const uint8_t *in3, size_t inlen) {
  uint8_t *out[4] = {out0, out1, out2, out3};
  const uint8_t *in[4] = {in0, in1, in2, in3};
  shake_x4(out, outlen, in, inlen, SHAKE256_RATE);
}

void shake128x4_init(keccak_state_x4 *state) {
  std::memset(state->s, 0, sizeof state->s);
  state->pos = 0;
}

void shake128x4_absorb(keccak_state_x4 *state, const uint8_t *in0, const uint8_t *in1,
                       const uint8_t *in2, const uint8_t *in3, size_t inlen) {
  const uint8_t *in[4] = {in0, in1, in2, in3};
  state->pos = absorb_x4(state->s, state->pos, SHAKE128_RATE, in, inlen);
}

void shake128x4_finalize(keccak_state_x4 *state) {
  finalize_x4(state->s, state->pos, SHAKE128_RATE, 0x1F);
  state->pos = SHAKE128_RATE;
}

void shake128x4_squeeze(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                        size_t outlen, keccak_state_x4 *state) {
  uint8_t *out[4] = {out0, out1, out2, out3};
  state->pos = squeeze_x4(out, outlen, state->s, state->pos, SHAKE128_RATE);
}

void shake256x4_init(keccak_state_x4 *state) { shake128x4_init(state); }

void shake256x4_absorb(keccak_state_x4 *state, const uint8_t *in0, const uint8_t *in1,
                       const uint8_t *in2, const uint8_t *in3, size_t inlen) {
  const uint8_t *in[4] = {in0, in1, in2, in3};
  state->pos = absorb_x4(state->s, state->pos, SHAKE256_RATE, in, inlen);
}

void shake256x4_finalize(keccak_state_x4 *state) {
  finalize_x4(state->s, state->pos, SHAKE256_RATE, 0x1F);
  state->pos = SHAKE256_RATE;
}

void shake256x4_squeeze(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                        size_t outlen, keccak_state_x4 *state) {
  uint8_t *out[4] = {out0, out1, out2, out3};
  state->pos = squeeze_x4(out, outlen, state->s, state->pos, SHAKE256_RATE);
}
