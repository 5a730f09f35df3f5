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

#if ZELM_ARM64
// arm64 has and-not (bic) for chi: the plain round body.
void keccak_f1600_generic(uint64_t s[25])
#include "keccak_rounds.h"

// Four interleaved states (lane i of state j at s[4i + j]), those named in
// lanes permuted in place at stride 4.
#undef KLOAD
#undef KSTORE
#define KLOAD(i) t[4 * (i)]
#define KSTORE(i, v) t[4 * (i)] = (v)
namespace {
ZELM_ALWAYS_INLINE inline void keccak_rounds_stride4(uint64_t *t)
#include "keccak_rounds.h"
}  // namespace
#undef KLOAD
#undef KSTORE
#define KLOAD(i) s[i]
#define KSTORE(i, v) s[i] = (v)

void keccak_f1600_generic_x4_lanes(uint64_t s[100], unsigned lanes) {
  // By pairs of neighbouring states, which compilers may run in the two
  // 64-bit lanes of a NEON register.
  for (unsigned pair = 0; pair < 4; pair += 2)
    if (lanes & (3u << pair))
      for (unsigned j = pair; j < pair + 2; j++) keccak_rounds_stride4(s + j);
}
#else
// The round body with six lanes kept complemented (Abe, Abi, Ago, Aki, Ami,
// Asa; the complements pass through theta, rho and pi unchanged or flip the
// D values, which the chi formulas below take into account).  With them each
// row's chi a ^ (~b & c) becomes ands and ors with one or two NOTs in place
// of five: 6% fewer instructions and 7% less time on x86-64 without BMI1,
// which has no and-not.  The lanes are complemented on load and store only.
template <unsigned Stride>
ZELM_ALWAYS_INLINE inline void keccak_complemented_rounds(uint64_t *s) {
  uint64_t Aba = s[0];
  uint64_t Abe = ~s[Stride * 1];
  uint64_t Abi = ~s[Stride * 2];
  uint64_t Abo = s[Stride * 3];
  uint64_t Abu = s[Stride * 4];
  uint64_t Aga = s[Stride * 5];
  uint64_t Age = s[Stride * 6];
  uint64_t Agi = s[Stride * 7];
  uint64_t Ago = ~s[Stride * 8];
  uint64_t Agu = s[Stride * 9];
  uint64_t Aka = s[Stride * 10];
  uint64_t Ake = s[Stride * 11];
  uint64_t Aki = ~s[Stride * 12];
  uint64_t Ako = s[Stride * 13];
  uint64_t Aku = s[Stride * 14];
  uint64_t Ama = s[Stride * 15];
  uint64_t Ame = s[Stride * 16];
  uint64_t Ami = ~s[Stride * 17];
  uint64_t Amo = s[Stride * 18];
  uint64_t Amu = s[Stride * 19];
  uint64_t Asa = ~s[Stride * 20];
  uint64_t Ase = s[Stride * 21];
  uint64_t Asi = s[Stride * 22];
  uint64_t Aso = s[Stride * 23];
  uint64_t Asu = s[Stride * 24];
  uint64_t Eba, Ebe, Ebi, Ebo, Ebu, Ega, Ege, Egi, Ego, Egu, Eka, Eke, Eki, Eko, Eku, Ema, Eme, Emi, Emo, Emu, Esa, Ese, Esi, Eso, Esu;
  uint64_t BCa, BCe, BCi, BCo, BCu, Da, De, Di, Do, Du;
  for (int round = 0; round < 24; round += 2) {
    BCa = KXOR5(Aba, Aga, Aka, Ama, Asa);
    BCe = KXOR5(Abe, Age, Ake, Ame, Ase);
    BCi = KXOR5(Abi, Agi, Aki, Ami, Asi);
    BCo = KXOR5(Abo, Ago, Ako, Amo, Aso);
    BCu = KXOR5(Abu, Agu, Aku, Amu, Asu);
    Da = KXOR(BCu, KROL(BCe, 1));
    De = KXOR(BCa, KROL(BCi, 1));
    Di = KXOR(BCe, KROL(BCo, 1));
    Do = KXOR(BCi, KROL(BCu, 1));
    Du = KXOR(BCo, KROL(BCa, 1));
    BCa = KXOR(Aba, Da);
    BCe = KROL(KXOR(Age, De), 44);
    BCi = KROL(KXOR(Aki, Di), 43);
    BCo = KROL(KXOR(Amo, Do), 21);
    BCu = KROL(KXOR(Asu, Du), 14);
    {
      const uint64_t nBCi = ~BCi;
      Eba = BCa ^ (BCe | BCi) ^ KRC(round);
      Ebe = BCe ^ (nBCi | BCo);
      Ebi = BCi ^ (BCo & BCu);
      Ebo = BCo ^ (BCu | BCa);
      Ebu = BCu ^ (BCa & BCe);
    }
    BCa = KROL(KXOR(Abo, Do), 28);
    BCe = KROL(KXOR(Agu, Du), 20);
    BCi = KROL(KXOR(Aka, Da), 3);
    BCo = KROL(KXOR(Ame, De), 45);
    BCu = KROL(KXOR(Asi, Di), 61);
    {
      const uint64_t nBCu = ~BCu;
      Ega = BCa ^ (BCe | BCi);
      Ege = BCe ^ (BCi & BCo);
      Egi = BCi ^ (BCo | nBCu);
      Ego = BCo ^ (BCu | BCa);
      Egu = BCu ^ (BCa & BCe);
    }
    BCa = KROL(KXOR(Abe, De), 1);
    BCe = KROL(KXOR(Agi, Di), 6);
    BCi = KROL(KXOR(Ako, Do), 25);
    BCo = KROL(KXOR(Amu, Du), 8);
    BCu = KROL(KXOR(Asa, Da), 18);
    {
      const uint64_t nBCo = ~BCo;
      Eka = BCa ^ (BCe | BCi);
      Eke = BCe ^ (BCi & BCo);
      Eki = BCi ^ (nBCo & BCu);
      Eko = ~(BCo ^ (BCu | BCa));
      Eku = BCu ^ (BCa & BCe);
    }
    BCa = KROL(KXOR(Abu, Du), 27);
    BCe = KROL(KXOR(Aga, Da), 36);
    BCi = KROL(KXOR(Ake, De), 10);
    BCo = KROL(KXOR(Ami, Di), 15);
    BCu = KROL(KXOR(Aso, Do), 56);
    {
      const uint64_t nBCo = ~BCo;
      Ema = BCa ^ (BCe & BCi);
      Eme = BCe ^ (BCi | BCo);
      Emi = BCi ^ (nBCo | BCu);
      Emo = ~(BCo ^ (BCu & BCa));
      Emu = BCu ^ (BCa | BCe);
    }
    BCa = KROL(KXOR(Abi, Di), 62);
    BCe = KROL(KXOR(Ago, Do), 55);
    BCi = KROL(KXOR(Aku, Du), 39);
    BCo = KROL(KXOR(Ama, Da), 41);
    BCu = KROL(KXOR(Ase, De), 2);
    {
      const uint64_t nBCe = ~BCe;
      Esa = BCa ^ (nBCe & BCi);
      Ese = ~(BCe ^ (BCi | BCo));
      Esi = BCi ^ (BCo & BCu);
      Eso = BCo ^ (BCu | BCa);
      Esu = BCu ^ (BCa & BCe);
    }

    BCa = KXOR5(Eba, Ega, Eka, Ema, Esa);
    BCe = KXOR5(Ebe, Ege, Eke, Eme, Ese);
    BCi = KXOR5(Ebi, Egi, Eki, Emi, Esi);
    BCo = KXOR5(Ebo, Ego, Eko, Emo, Eso);
    BCu = KXOR5(Ebu, Egu, Eku, Emu, Esu);
    Da = KXOR(BCu, KROL(BCe, 1));
    De = KXOR(BCa, KROL(BCi, 1));
    Di = KXOR(BCe, KROL(BCo, 1));
    Do = KXOR(BCi, KROL(BCu, 1));
    Du = KXOR(BCo, KROL(BCa, 1));
    BCa = KXOR(Eba, Da);
    BCe = KROL(KXOR(Ege, De), 44);
    BCi = KROL(KXOR(Eki, Di), 43);
    BCo = KROL(KXOR(Emo, Do), 21);
    BCu = KROL(KXOR(Esu, Du), 14);
    {
      const uint64_t nBCi = ~BCi;
      Aba = BCa ^ (BCe | BCi) ^ KRC(round + 1);
      Abe = BCe ^ (nBCi | BCo);
      Abi = BCi ^ (BCo & BCu);
      Abo = BCo ^ (BCu | BCa);
      Abu = BCu ^ (BCa & BCe);
    }
    BCa = KROL(KXOR(Ebo, Do), 28);
    BCe = KROL(KXOR(Egu, Du), 20);
    BCi = KROL(KXOR(Eka, Da), 3);
    BCo = KROL(KXOR(Eme, De), 45);
    BCu = KROL(KXOR(Esi, Di), 61);
    {
      const uint64_t nBCu = ~BCu;
      Aga = BCa ^ (BCe | BCi);
      Age = BCe ^ (BCi & BCo);
      Agi = BCi ^ (BCo | nBCu);
      Ago = BCo ^ (BCu | BCa);
      Agu = BCu ^ (BCa & BCe);
    }
    BCa = KROL(KXOR(Ebe, De), 1);
    BCe = KROL(KXOR(Egi, Di), 6);
    BCi = KROL(KXOR(Eko, Do), 25);
    BCo = KROL(KXOR(Emu, Du), 8);
    BCu = KROL(KXOR(Esa, Da), 18);
    {
      const uint64_t nBCo = ~BCo;
      Aka = BCa ^ (BCe | BCi);
      Ake = BCe ^ (BCi & BCo);
      Aki = BCi ^ (nBCo & BCu);
      Ako = ~(BCo ^ (BCu | BCa));
      Aku = BCu ^ (BCa & BCe);
    }
    BCa = KROL(KXOR(Ebu, Du), 27);
    BCe = KROL(KXOR(Ega, Da), 36);
    BCi = KROL(KXOR(Eke, De), 10);
    BCo = KROL(KXOR(Emi, Di), 15);
    BCu = KROL(KXOR(Eso, Do), 56);
    {
      const uint64_t nBCo = ~BCo;
      Ama = BCa ^ (BCe & BCi);
      Ame = BCe ^ (BCi | BCo);
      Ami = BCi ^ (nBCo | BCu);
      Amo = ~(BCo ^ (BCu & BCa));
      Amu = BCu ^ (BCa | BCe);
    }
    BCa = KROL(KXOR(Ebi, Di), 62);
    BCe = KROL(KXOR(Ego, Do), 55);
    BCi = KROL(KXOR(Eku, Du), 39);
    BCo = KROL(KXOR(Ema, Da), 41);
    BCu = KROL(KXOR(Ese, De), 2);
    {
      const uint64_t nBCe = ~BCe;
      Asa = BCa ^ (nBCe & BCi);
      Ase = ~(BCe ^ (BCi | BCo));
      Asi = BCi ^ (BCo & BCu);
      Aso = BCo ^ (BCu | BCa);
      Asu = BCu ^ (BCa & BCe);
    }
  }
  s[0] = Aba;
  s[Stride * 1] = ~Abe;
  s[Stride * 2] = ~Abi;
  s[Stride * 3] = Abo;
  s[Stride * 4] = Abu;
  s[Stride * 5] = Aga;
  s[Stride * 6] = Age;
  s[Stride * 7] = Agi;
  s[Stride * 8] = ~Ago;
  s[Stride * 9] = Agu;
  s[Stride * 10] = Aka;
  s[Stride * 11] = Ake;
  s[Stride * 12] = ~Aki;
  s[Stride * 13] = Ako;
  s[Stride * 14] = Aku;
  s[Stride * 15] = Ama;
  s[Stride * 16] = Ame;
  s[Stride * 17] = ~Ami;
  s[Stride * 18] = Amo;
  s[Stride * 19] = Amu;
  s[Stride * 20] = ~Asa;
  s[Stride * 21] = Ase;
  s[Stride * 22] = Asi;
  s[Stride * 23] = Aso;
  s[Stride * 24] = Asu;
}

void keccak_f1600_generic(uint64_t s[25]) { keccak_complemented_rounds<1>(s); }

// Four states interleaved lane by lane (lane i of state j at s[4i + j]):
// the same rounds on the states named in lanes, in place, reading and
// writing their lanes at stride 4, with no copy to a contiguous state and
// back.  They run by pairs of neighbouring states: compilers run the two of
// a pair as one in 128-bit vector lanes where they can (SSE2 on every
// x86-64), so a pair costs little more than one state, and a pair with no
// state named is skipped.
namespace {
void keccak_pair_stride4(uint64_t *s) {
  for (unsigned j = 0; j < 2; j++) keccak_complemented_rounds<4>(s + j);
}
}  // namespace

void keccak_f1600_generic_x4_lanes(uint64_t s[100], unsigned lanes) {
  if (lanes & 3u) keccak_pair_stride4(s);
  if (lanes & 12u) keccak_pair_stride4(s + 2);
}
#endif

#if ZELM_X86
// The same code compiled for BMI1/BMI2: three-operand rotations (rorx) and
// and-not (andn) remove most register copies, some 15% of the time.
ZELM_TARGET_BMI2 void keccak_f1600_bmi2(uint64_t s[25])
#include "keccak_rounds.h"
#else
// Never chosen elsewhere; defined so that tests and benchmarks link.
void keccak_f1600_bmi2(uint64_t s[25]) { keccak_f1600_generic(s); }
#endif

void keccak_f1600_generic_x4(uint64_t s[100]) { keccak_f1600_generic_x4_lanes(s, 0xF); }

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
