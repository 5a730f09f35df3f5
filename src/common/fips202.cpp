#include "fips202.h"

#include <cstring>

namespace {

constexpr uint64_t round_constants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL,
    0x8000000080008000ULL, 0x000000000000808bULL, 0x0000000080000001ULL,
    0x8000000080008081ULL, 0x8000000000008009ULL, 0x000000000000008aULL,
    0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL,
    0x8000000000008003ULL, 0x8000000000008002ULL, 0x8000000000000080ULL,
    0x000000000000800aULL, 0x800000008000000aULL, 0x8000000080008081ULL,
    0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};

inline uint64_t rol(uint64_t a, unsigned n) { return (a << n) | (a >> (64 - n)); }

inline uint64_t load64_le(const uint8_t *p) {
  uint64_t r = 0;
  for (int i = 7; i >= 0; i--) r = (r << 8) | p[i];
  return r;
}

inline void store64_le(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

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

// The 25 lanes live in locals; each loop step computes two rounds, the first
// from the A* lanes into E*, the second from E* back into A*, which removes
// all copying between rounds.
void keccak_f1600(uint64_t s[25]) {
  uint64_t Aba = s[0], Abe = s[1], Abi = s[2], Abo = s[3], Abu = s[4];
  uint64_t Aga = s[5], Age = s[6], Agi = s[7], Ago = s[8], Agu = s[9];
  uint64_t Aka = s[10], Ake = s[11], Aki = s[12], Ako = s[13], Aku = s[14];
  uint64_t Ama = s[15], Ame = s[16], Ami = s[17], Amo = s[18], Amu = s[19];
  uint64_t Asa = s[20], Ase = s[21], Asi = s[22], Aso = s[23], Asu = s[24];
  uint64_t BCa, BCe, BCi, BCo, BCu, Da, De, Di, Do, Du;
  uint64_t Eba, Ebe, Ebi, Ebo, Ebu, Ega, Ege, Egi, Ego, Egu;
  uint64_t Eka, Eke, Eki, Eko, Eku, Ema, Eme, Emi, Emo, Emu;
  uint64_t Esa, Ese, Esi, Eso, Esu;

  for (int round = 0; round < 24; round += 2) {
    BCa = Aba ^ Aga ^ Aka ^ Ama ^ Asa;
    BCe = Abe ^ Age ^ Ake ^ Ame ^ Ase;
    BCi = Abi ^ Agi ^ Aki ^ Ami ^ Asi;
    BCo = Abo ^ Ago ^ Ako ^ Amo ^ Aso;
    BCu = Abu ^ Agu ^ Aku ^ Amu ^ Asu;
    Da = BCu ^ rol(BCe, 1);
    De = BCa ^ rol(BCi, 1);
    Di = BCe ^ rol(BCo, 1);
    Do = BCi ^ rol(BCu, 1);
    Du = BCo ^ rol(BCa, 1);

    Aba ^= Da; BCa = Aba;
    Age ^= De; BCe = rol(Age, 44);
    Aki ^= Di; BCi = rol(Aki, 43);
    Amo ^= Do; BCo = rol(Amo, 21);
    Asu ^= Du; BCu = rol(Asu, 14);
    Eba = BCa ^ ((~BCe) & BCi) ^ round_constants[round];
    Ebe = BCe ^ ((~BCi) & BCo);
    Ebi = BCi ^ ((~BCo) & BCu);
    Ebo = BCo ^ ((~BCu) & BCa);
    Ebu = BCu ^ ((~BCa) & BCe);

    Abo ^= Do; BCa = rol(Abo, 28);
    Agu ^= Du; BCe = rol(Agu, 20);
    Aka ^= Da; BCi = rol(Aka, 3);
    Ame ^= De; BCo = rol(Ame, 45);
    Asi ^= Di; BCu = rol(Asi, 61);
    Ega = BCa ^ ((~BCe) & BCi);
    Ege = BCe ^ ((~BCi) & BCo);
    Egi = BCi ^ ((~BCo) & BCu);
    Ego = BCo ^ ((~BCu) & BCa);
    Egu = BCu ^ ((~BCa) & BCe);

    Abe ^= De; BCa = rol(Abe, 1);
    Agi ^= Di; BCe = rol(Agi, 6);
    Ako ^= Do; BCi = rol(Ako, 25);
    Amu ^= Du; BCo = rol(Amu, 8);
    Asa ^= Da; BCu = rol(Asa, 18);
    Eka = BCa ^ ((~BCe) & BCi);
    Eke = BCe ^ ((~BCi) & BCo);
    Eki = BCi ^ ((~BCo) & BCu);
    Eko = BCo ^ ((~BCu) & BCa);
    Eku = BCu ^ ((~BCa) & BCe);

    Abu ^= Du; BCa = rol(Abu, 27);
    Aga ^= Da; BCe = rol(Aga, 36);
    Ake ^= De; BCi = rol(Ake, 10);
    Ami ^= Di; BCo = rol(Ami, 15);
    Aso ^= Do; BCu = rol(Aso, 56);
    Ema = BCa ^ ((~BCe) & BCi);
    Eme = BCe ^ ((~BCi) & BCo);
    Emi = BCi ^ ((~BCo) & BCu);
    Emo = BCo ^ ((~BCu) & BCa);
    Emu = BCu ^ ((~BCa) & BCe);

    Abi ^= Di; BCa = rol(Abi, 62);
    Ago ^= Do; BCe = rol(Ago, 55);
    Aku ^= Du; BCi = rol(Aku, 39);
    Ama ^= Da; BCo = rol(Ama, 41);
    Ase ^= De; BCu = rol(Ase, 2);
    Esa = BCa ^ ((~BCe) & BCi);
    Ese = BCe ^ ((~BCi) & BCo);
    Esi = BCi ^ ((~BCo) & BCu);
    Eso = BCo ^ ((~BCu) & BCa);
    Esu = BCu ^ ((~BCa) & BCe);

    BCa = Eba ^ Ega ^ Eka ^ Ema ^ Esa;
    BCe = Ebe ^ Ege ^ Eke ^ Eme ^ Ese;
    BCi = Ebi ^ Egi ^ Eki ^ Emi ^ Esi;
    BCo = Ebo ^ Ego ^ Eko ^ Emo ^ Eso;
    BCu = Ebu ^ Egu ^ Eku ^ Emu ^ Esu;
    Da = BCu ^ rol(BCe, 1);
    De = BCa ^ rol(BCi, 1);
    Di = BCe ^ rol(BCo, 1);
    Do = BCi ^ rol(BCu, 1);
    Du = BCo ^ rol(BCa, 1);

    Eba ^= Da; BCa = Eba;
    Ege ^= De; BCe = rol(Ege, 44);
    Eki ^= Di; BCi = rol(Eki, 43);
    Emo ^= Do; BCo = rol(Emo, 21);
    Esu ^= Du; BCu = rol(Esu, 14);
    Aba = BCa ^ ((~BCe) & BCi) ^ round_constants[round + 1];
    Abe = BCe ^ ((~BCi) & BCo);
    Abi = BCi ^ ((~BCo) & BCu);
    Abo = BCo ^ ((~BCu) & BCa);
    Abu = BCu ^ ((~BCa) & BCe);

    Ebo ^= Do; BCa = rol(Ebo, 28);
    Egu ^= Du; BCe = rol(Egu, 20);
    Eka ^= Da; BCi = rol(Eka, 3);
    Eme ^= De; BCo = rol(Eme, 45);
    Esi ^= Di; BCu = rol(Esi, 61);
    Aga = BCa ^ ((~BCe) & BCi);
    Age = BCe ^ ((~BCi) & BCo);
    Agi = BCi ^ ((~BCo) & BCu);
    Ago = BCo ^ ((~BCu) & BCa);
    Agu = BCu ^ ((~BCa) & BCe);

    Ebe ^= De; BCa = rol(Ebe, 1);
    Egi ^= Di; BCe = rol(Egi, 6);
    Eko ^= Do; BCi = rol(Eko, 25);
    Emu ^= Du; BCo = rol(Emu, 8);
    Esa ^= Da; BCu = rol(Esa, 18);
    Aka = BCa ^ ((~BCe) & BCi);
    Ake = BCe ^ ((~BCi) & BCo);
    Aki = BCi ^ ((~BCo) & BCu);
    Ako = BCo ^ ((~BCu) & BCa);
    Aku = BCu ^ ((~BCa) & BCe);

    Ebu ^= Du; BCa = rol(Ebu, 27);
    Ega ^= Da; BCe = rol(Ega, 36);
    Eke ^= De; BCi = rol(Eke, 10);
    Emi ^= Di; BCo = rol(Emi, 15);
    Eso ^= Do; BCu = rol(Eso, 56);
    Ama = BCa ^ ((~BCe) & BCi);
    Ame = BCe ^ ((~BCi) & BCo);
    Ami = BCi ^ ((~BCo) & BCu);
    Amo = BCo ^ ((~BCu) & BCa);
    Amu = BCu ^ ((~BCa) & BCe);

    Ebi ^= Di; BCa = rol(Ebi, 62);
    Ego ^= Do; BCe = rol(Ego, 55);
    Eku ^= Du; BCi = rol(Eku, 39);
    Ema ^= Da; BCo = rol(Ema, 41);
    Ese ^= De; BCu = rol(Ese, 2);
    Asa = BCa ^ ((~BCe) & BCi);
    Ase = BCe ^ ((~BCi) & BCo);
    Asi = BCi ^ ((~BCo) & BCu);
    Aso = BCo ^ ((~BCu) & BCa);
    Asu = BCu ^ ((~BCa) & BCe);
  }

  s[0] = Aba; s[1] = Abe; s[2] = Abi; s[3] = Abo; s[4] = Abu;
  s[5] = Aga; s[6] = Age; s[7] = Agi; s[8] = Ago; s[9] = Agu;
  s[10] = Aka; s[11] = Ake; s[12] = Aki; s[13] = Ako; s[14] = Aku;
  s[15] = Ama; s[16] = Ame; s[17] = Ami; s[18] = Amo; s[19] = Amu;
  s[20] = Asa; s[21] = Ase; s[22] = Asi; s[23] = Aso; s[24] = Asu;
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
