#include "haetae/sampler.h"

#include <cstring>

#include "common/secret.h"
#include "common/cpu.h"
#include "common/sponge_x4.h"

using haetae::N;
using haetae::Q;

int haetae_uniform_take(haetae_poly *out, int count, const uint8_t *buf, size_t len) {
  for (size_t pos = 0; pos + 2 <= len && count < N; pos += 2) {
    const uint32_t v = static_cast<uint32_t>(buf[pos]) |
                       (static_cast<uint32_t>(buf[pos + 1]) << 8);
    if (v < static_cast<uint32_t>(Q)) out->coeffs[count++] = static_cast<int32_t>(v);
  }
  return count;
}

namespace {

using take_fn = int (*)(haetae_poly *, int, const uint8_t *, size_t);

// out[i] from SHAKE(seed || nonce[i]) (the rate picks SHAKE128 or SHAKE256)
// for i < n, on the four-lane sponge engine: each stream goes to take (a
// stream step as haetae_uniform_take), the first ReadBlocks blocks at once
// and then block by block, until its polynomial is full.
template <unsigned Rate, unsigned ReadBlocks, class Take>
void sample_polys(haetae_poly *const *out, const uint16_t *nonce, int n, const uint8_t *seed,
                  size_t seedlen, Take take) {
  uint8_t t[4][2];
  int count[4];
  sponge_x4_run<ReadBlocks * Rate>(
      static_cast<unsigned>(n),
      [&](unsigned i, unsigned lane) {
        t[lane][0] = static_cast<uint8_t>(nonce[i]);
        t[lane][1] = static_cast<uint8_t>(nonce[i] >> 8);
        return sponge_x4_shake_reader(Rate, ReadBlocks, seed, seedlen, t[lane], 2);
      },
      [&](sponge_x4_read &r) {
        if (r.first) count[r.lane] = 0;
        count[r.lane] = take(out[r.job], count[r.lane], r.bytes, r.len);
        return count[r.lane] < N;
      });
}

}  // namespace

void haetae_sample_uniform_polys(haetae_poly *const *out, const uint16_t *nonce, int n,
                                 const uint8_t seed[32]) {
  // Four blocks hold 336 values, each kept with probability 64513/65536;
  // fewer than 256 of them are kept with probability below 2^-228, so a
  // fifth block is practically never read (the stream is a hash of the seed).
  sample_polys<SHAKE128_RATE, 4>(out, nonce, n, seed, 32,
                                 [](haetae_poly *p, int count, const uint8_t *buf, size_t len) {
                                   return haetae_uniform_take(p, count, buf, len);
                                 });
}

int haetae_eta_take(haetae_poly *out, int count, const uint8_t *buf, size_t len) {
  for (size_t pos = 0; pos < len && count < N; ++pos) {
    uint32_t v = buf[pos];
    if (zelm_declassify_flag(v >= 243, "a rejected byte carries nothing of the accepted "
                                       "coefficients"))
      continue;
    // five base-3 digits, least significant first; 2 stands for -1
    if (count <= N - 5) {
      // all five fit: a fixed count the compiler unrolls
      for (int d = 0; d < 5; ++d) {
        const int32_t digit = static_cast<int32_t>(v % 3);
        v /= 3;
        out->coeffs[count + d] = digit - 3 * (digit >> 1);
      }
      count += 5;
      continue;
    }
    for (int d = 0; d < 5 && count < N; ++d) {
      const int32_t digit = static_cast<int32_t>(v % 3);
      v /= 3;
      out->coeffs[count++] = digit - 3 * (digit >> 1);
    }
  }
  return count;
}

void haetae_sample_eta_polys(haetae_poly *const *out, const uint16_t *nonce, int n,
                             const uint8_t seed[64]) {
  take_fn take = haetae_eta_take;
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) take = haetae_eta_take_avx2;
#endif
  // 52 of the 136 bytes of a block must be below 243 (probability 243/256
  // each); one block falls short with probability below 2^-243, so a second
  // block is practically never read.
  sample_polys<SHAKE256_RATE, 1>(out, nonce, n, seed, 64, take);
}

void haetae_sample_challenge_fixed_weight(haetae_poly *c, int tau, const uint8_t *in,
                                          size_t inlen, const uint8_t mu[32]) {
  uint8_t buf[SHAKE256_RATE];
  keccak_state state;
  shake256_init(&state);
  shake256_absorb(&state, in, inlen);
  shake256_absorb(&state, mu, 32);
  shake256_finalize(&state);
  shake256_squeezeblocks(buf, 1, &state);
  // The challenge is published with the signature; that of a rejected
  // attempt is a hash output whose input never leaves.
  zelm_declassify(buf, sizeof buf, "the challenge is published");
  std::memset(c->coeffs, 0, sizeof c->coeffs);
  size_t pos = 0;
  // Position j accepts a byte with probability (j + 1)/256 >= (257 - tau)/256;
  // the tau positions need more than two blocks (272 bytes) with probability
  // below 2^-128 for tau = 58 and 80.  The stream is a hash output, which no
  // signature or message can steer.
  for (int j = N - tau; j < N; ++j) {
    int v;
    do {
      if (pos >= SHAKE256_RATE) {
        shake256_squeezeblocks(buf, 1, &state);
        zelm_declassify(buf, sizeof buf, "the challenge is published");
        pos = 0;
      }
      v = buf[pos++];
    } while (v > j);
    c->coeffs[j] = c->coeffs[v];
    c->coeffs[v] = 1;
  }
}

void haetae_sample_challenge_balanced(haetae_poly *c, const uint8_t *in, size_t inlen,
                                      const uint8_t mu[32]) {
  uint8_t r[32];
  keccak_state state;
  shake256_init(&state);
  shake256_absorb(&state, in, inlen);
  shake256_absorb(&state, mu, 32);
  shake256_finalize(&state);
  shake256_squeeze(r, sizeof r, &state);
  // The challenge is published with the signature; that of a rejected
  // attempt is a hash output whose input never leaves.
  zelm_declassify(r, sizeof r, "the challenge is published");
  haetae_challenge_from_bits(c, r);
}

void haetae_challenge_from_bits(haetae_poly *c, const uint8_t r[32]) {
  int weight = 0;
  for (int i = 0; i < 32; ++i)
    for (int b = 0; b < 8; ++b) weight += (r[i] >> b) & 1;
  const uint8_t mask =
      (weight > 128 || (weight == 128 && (r[0] & 1))) ? 0xFF : 0x00;
  for (int i = 0; i < N; ++i) c->coeffs[i] = ((r[i / 8] ^ mask) >> (i % 8)) & 1;
}
