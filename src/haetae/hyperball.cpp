// Fixed-point hyperball sampler of the signing mask.
#include "haetae/hyperball.h"

#include <cstring>

#include "common/cpu.h"
#include "common/fips202.h"
#include "common/secret.h"
#include "common/sponge_x4.h"

#include "haetae/hyperball_internal.h"

namespace {

constexpr int STREAM_BLOCKS = 49;
constexpr size_t STREAM_BYTES = STREAM_BLOCKS * SHAKE256_RATE;

// One attempt of the sampler, as the portable stream loop runs it.
ZELM_ALWAYS_INLINE inline int gauss_core(const uint8_t *bytes, uint64_t *x,
                                                     haetae_fixed *square) {
  // Integer part: how many table entries lie strictly below the 83-bit
  // uniform value.  Every entry is compared (subtract with borrow, sign bit).
  int32_t x0, x1, x2;
  chunk_limbs(bytes, &x0, &x1, &x2);
  int32_t count = 0;
  for (int i = 0; i < CDT_LANES; ++i) {
    const int32_t d0 = kCdtLimbs.l0[i] - x0;
    const int32_t d1 = kCdtLimbs.l1[i] - x1 + (d0 >> 31);
    const int32_t d2 = kCdtLimbs.l2[i] - x2 + (d1 >> 31);
    count -= d2 >> 31;  // entry - sample < 0
  }
  return gauss_finish(bytes, uint64_t(count), x, square);
}

// The keys of four chunks for the three parts: the 28/28/27-bit limbs, the
// two 31-bit limbs of the low 62 bits, and masks (all ones or zero) of bits
// 62 .. 82 and of bits 31 .. 82 being all ones.
struct chunk_keys4 {
  int32_t x0[4], x1[4], x2[4], y0[4], y1[4], top21[4], top52[4];
};

// 1 when the entry (e0, e1[, e2]) lies below the sample (a0, a1[, a2]), limbs
// least significant first, else 0: the borrow out of entry - sample, limb by
// limb, as comparisons whose results (0 or -1 in the lanes) carry the borrow
// into the next limb.  Each limb is below 2^31, so no sum overflows.
inline int32_t below2(int32_t e0, int32_t e1, int32_t a0, int32_t a1) {
  return int32_t(a1 > e1 - int32_t(a0 > e0));
}

inline int32_t below3(int32_t e0, int32_t e1, int32_t e2, int32_t a0, int32_t a1, int32_t a2) {
  return int32_t(a2 > e2 - int32_t(a1 > e1 - int32_t(a0 > e0)));
}

// The integer parts of four chunks in one pass over each part of the table:
// each entry's limbs are loaded once for the four, and the four counts are
// independent reductions that the compiler runs in vector lanes over the
// entries.
ZELM_ALWAYS_INLINE inline void cdt_counts4(const chunk_keys4 &k, int32_t *counts) {
  int32_t na = 0, nb = 0, nc = 0, nd = 0;
  {
    const int32_t a0 = k.x0[0], a1 = k.x1[0], a2 = k.x2[0];
    const int32_t b0 = k.x0[1], b1 = k.x1[1], b2 = k.x2[1];
    const int32_t c0 = k.x0[2], c1 = k.x1[2], c2 = k.x2[2];
    const int32_t d0 = k.x0[3], d1 = k.x1[3], d2 = k.x2[3];
    for (int i = 0; i < TIER1_LANES; ++i) {
      const int32_t e0 = kCdtLimbs.l0[i], e1 = kCdtLimbs.l1[i], e2 = kCdtLimbs.l2[i];
      na += below3(e0, e1, e2, a0, a1, a2);
      nb += below3(e0, e1, e2, b0, b1, b2);
      nc += below3(e0, e1, e2, c0, c1, c2);
      nd += below3(e0, e1, e2, d0, d1, d2);
    }
  }
  int32_t ma = 0, mb = 0, mc = 0, md = 0;
  {
    const int32_t a0 = k.y0[0], a1 = k.y1[0], b0 = k.y0[1], b1 = k.y1[1];
    const int32_t c0 = k.y0[2], c1 = k.y1[2], d0 = k.y0[3], d1 = k.y1[3];
    for (int i = 0; i < TIER2_LANES; ++i) {
      const int32_t e0 = kCdtTiers.t2_l0[i], e1 = kCdtTiers.t2_l1[i];
      ma += below2(e0, e1, a0, a1);
      mb += below2(e0, e1, b0, b1);
      mc += below2(e0, e1, c0, c1);
      md += below2(e0, e1, d0, d1);
    }
  }
  int32_t la = 0, lb = 0, lc = 0, ld = 0;
  {
    const int32_t a0 = k.y0[0], b0 = k.y0[1], c0 = k.y0[2], d0 = k.y0[3];
    for (int i = 0; i < TIER3_LANES; ++i) {
      const int32_t e0 = kCdtTiers.t3_l0[i];
      la += int32_t(a0 > e0);
      lb += int32_t(b0 > e0);
      lc += int32_t(c0 > e0);
      ld += int32_t(d0 > e0);
    }
  }
  counts[0] = na + (ma & k.top21[0]) + (la & k.top52[0]);
  counts[1] = nb + (mb & k.top21[1]) + (lb & k.top52[1]);
  counts[2] = nc + (mc & k.top21[2]) + (lc & k.top52[2]);
  counts[3] = nd + (md & k.top21[3]) + (ld & k.top52[3]);
}

// Samples from buf[*pos, end) in 26-byte chunks until count are accepted or
// fewer than 26 bytes remain; the first `stored` accepted values go to out,
// every accepted square into the running sum.  The table is scanned for four
// chunks at a time (up to three of them past the last one needed, or zero
// padding past the end, scanned for nothing); the rest runs chunk by chunk.
ZELM_ALWAYS_INLINE inline void gauss_run(const uint8_t *buf, size_t *pos,
                                                     size_t end, uint64_t *out, int stored,
                                                     int count, int *accepted,
                                                     haetae_fixed *sum) {
  int acc = *accepted;
  size_t p = *pos;
  uint64_t lo = sum->lo, hi = sum->hi;
  chunk_keys4 keys;
  int32_t ints[4];
  zelm_wipe_scope wipe(keys, ints);
  const uint8_t zero[HAETAE_GAUSS_BYTES] = {0};
  while (acc < count && end - p >= HAETAE_GAUSS_BYTES) {
    const size_t avail = (end - p) / HAETAE_GAUSS_BYTES;
    const int n = avail < 4 ? int(avail) : 4;
    for (int i = 0; i < 4; ++i)
      chunk_keys(i < n ? buf + p + size_t(i) * HAETAE_GAUSS_BYTES : zero, &keys, i);
    cdt_counts4(keys, ints);
    finish_chunks(buf, &p, ints, n, out, stored, count, &acc, &lo, &hi);
  }
  *accepted = acc;
  *pos = p;
  sum->lo = lo;
  sum->hi = hi;
}

}  // namespace

// One attempt on one chunk, exposed for tests: the sample, its square and
// whether it is accepted, for accepted and rejected chunks alike.
int haetae_sample_gauss(const uint8_t bytes[HAETAE_GAUSS_BYTES], uint64_t *x,
                        haetae_fixed *square) {
  return gauss_core(bytes, x, square);
}

void haetae_gauss_run_portable(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                               int stored, int count, int *accepted, haetae_fixed *sum) {
  gauss_run(buf, pos, end, out, stored, count, accepted, sum);
}

namespace {

using gauss_run_fn = void (*)(const uint8_t *, size_t *, size_t, uint64_t *, int, int, int *,
                              haetae_fixed *);

// One block of the sampler: count (256 or 257) accepted samples from
// SHAKE256(seed || nonce), of which count - drop_last are stored.
struct gauss_stream {
  uint64_t *samples;
  uint8_t *signs;
  uint16_t nonce;
  int count;
  int drop_last;
  int accepted;
  haetae_fixed sum;  // normal form once gauss_streams returns
};

// The blocks on the four-lane sponge engine, one SHAKE256 stream each.  Every
// stream is read exactly as the single block reads it: 32 sign bytes, then
// 26-byte chunks with no byte skipped (the engine hands a chunk's unread
// bytes back with the next block).  The first read has the 49 blocks the
// single block squeezes at once; more than 13 further blocks for a stream
// are needed with probability below 2^-128.
void gauss_streams(gauss_stream *streams, unsigned n, const uint8_t seed[64]) {
  uint8_t t[4][2];
  gauss_run_fn run = haetae_gauss_run_portable;
#if ZELM_X86_VECTOR
  if (zelm_use_avx2() && zelm_use_bmi2()) run = haetae_gauss_run_avx2;
  if (zelm_use_avx512ifma() && zelm_use_bmi2()) run = haetae_gauss_run_ifma;
#endif
#if ZELM_ARM64
  if (zelm_use_neon()) run = haetae_gauss_run_neon;
#endif
  sponge_x4_run<STREAM_BYTES>(
      n,
      [&](unsigned i, unsigned lane) {
        t[lane][0] = uint8_t(streams[i].nonce);
        t[lane][1] = uint8_t(streams[i].nonce >> 8);
        return sponge_x4_shake_reader(SHAKE256_RATE, STREAM_BLOCKS, seed, 64, t[lane], 2);
      },
      [&](sponge_x4_read &r) {
        gauss_stream &g = streams[r.job];
        size_t pos = 0;
        if (r.first) {
          pos = size_t(g.count) / 8;
          std::memcpy(g.signs, r.bytes, pos);
        }
        run(r.bytes, &pos, r.len, g.samples, g.count - g.drop_last, g.count, &g.accepted,
            &g.sum);
        r.used = pos;
        return g.accepted < g.count;
      });
  for (unsigned i = 0; i < n; ++i) {
    streams[i].sum.hi += streams[i].sum.lo >> 48;
    streams[i].sum.lo &= MASK48;
  }
}

}  // namespace

uint64_t haetae_scale_samples_portable(int32_t out[haetae::N], const uint64_t samples[haetae::N],
                                       const uint8_t signs[haetae::N / 8], haetae_fixed scale) {
  uint64_t norm = 0;
  for (int i = 0; i < haetae::N; ++i) {
    const uint64_t X = samples[i];
    const haetae_fixed p = haetae_fixed_mul(haetae_fixed{(X & 0xFFFFFFFFu) << 16, X >> 32}, scale);
    const uint32_t mag = uint32_t((p.hi + (uint64_t(1) << 14)) >> 15);
    const uint32_t neg = (signs[i >> 3] >> (i & 7)) & 1u;
    const int32_t y = int32_t((mag ^ (0u - neg)) + neg);
    out[i] = y;
    norm += uint64_t(int64_t(y) * y);
  }
  return norm;
}


namespace {
using scale_fn = uint64_t (*)(int32_t *, const uint64_t *, const uint8_t *, haetae_fixed);
}  // namespace

template <class P>
uint16_t haetae_sample_hyperball(haetae_poly *y1, haetae_poly *y2, uint8_t *b,
                                 const uint8_t seed[64], uint16_t nonce,
                                 haetae_hyperball_cache *cache) {
  using namespace haetae::wide;
  constexpr int D = P::K + P::L;
  uint64_t samples[D * haetae::N];
  uint8_t signs[D * haetae::N / 8];
  haetae_fixed sum, x, scale;
  gauss_stream streams[D + 3];
  uint8_t in[66];
  zelm_wipe_scope wipe(samples, signs, sum, x, scale, streams, in);
  // A draw is outside the radius only through the rounding of its
  // coefficients: 4 of 15,004 draws over the three modes (at most 3 of
  // 5,003 in one mode), so about 2^-10 per draw, and more than 13 draws are
  // needed with probability below 2^-128.  The nonces come from a hash of
  // fresh random bytes; no key or message steers them.
  for (;;) {
    sum = {0, 0};
    // Blocks drawn ahead by the previous call, when they are this draw's.
    int k0 = 0;
    if (cache != nullptr) {
      if (cache->first == nonce) {
        for (; k0 < cache->count; ++k0) {
          std::memcpy(samples + haetae::N * k0, cache->samples[k0], sizeof cache->samples[k0]);
          std::memcpy(signs + haetae::N / 8 * k0, cache->signs[k0], sizeof cache->signs[k0]);
          sum.lo += cache->sum[k0].lo;
          sum.hi += cache->sum[k0].hi;
        }
      }
      cache->count = 0;
    }
    // The first two blocks draw one extra sample each, summed but not kept:
    // a point on the sphere of dimension D*256 + 2 without two coordinates
    // is uniform in the ball of dimension D*256.  With a cache, the lanes
    // the draw's last four blocks leave free draw the first blocks of the
    // next draw.
    const int real = D - k0;
    const int ahead = cache != nullptr ? (4 - real % 4) % 4 : 0;
    for (int j = 0; j < real + ahead; ++j) {
      const int k = j < real ? k0 + j : j - real;  // block of this draw or the next
      const int extra = k < 2 ? 1 : 0;
      gauss_stream &g = streams[j];
      g.samples = j < real ? samples + haetae::N * k : cache->samples[k];
      g.signs = j < real ? signs + haetae::N / 8 * k : cache->signs[k];
      g.nonce = uint16_t(nonce + (j < real ? k : D + k));
      g.count = haetae::N + extra;
      g.drop_last = extra;
      g.accepted = 0;
      g.sum = {0, 0};
    }
    gauss_streams(streams, unsigned(real + ahead), seed);
    for (int j = 0; j < real; ++j) {
      sum.lo += streams[j].sum.lo;
      sum.hi += streams[j].sum.hi;
    }
    if (ahead > 0) {
      cache->first = uint16_t(nonce + D);
      cache->count = ahead;
      for (int j = 0; j < ahead; ++j) cache->sum[j] = streams[real + j].sum;
    }
    sum.hi += sum.lo >> 48;
    sum.lo &= MASK48;
    nonce = uint16_t(nonce + D);

    const uint64_t u = ((sum.lo + 1) >> 1) + ((sum.hi & 1) << 47);
    const haetae_fixed half = {u & MASK48, (sum.hi >> 1) + (u >> 48)};
    x = haetae_fixed_invsqrt<P>(half);

    // scale = round(x * S0 / 2^13), x read as the integer hi*2^48 + lo.
    const u128 xh = mul64(x.hi, P::S0);
    const u128 xh48 = {xh.lo << 48, (xh.hi << 48) | (xh.lo >> 16)};
    const u128 v = add(add(mul64(x.lo, P::S0), xh48), u128{4096, 0});
    scale = {shr_low(v, 13) & MASK48, shr_low(v, 61)};

    scale_fn scale_poly = haetae_scale_samples_portable;
#if ZELM_X86_VECTOR
    if (zelm_use_avx512ifma()) scale_poly = haetae_scale_samples_avx512vl;
#endif
    uint64_t norm = 0;
    for (int k = 0; k < D; ++k)
      norm += scale_poly(k < P::L ? y1[k].coeffs : y2[k - P::L].coeffs,
                         samples + haetae::N * k, signs + haetae::N / 8 * k, scale);
    if (zelm_declassify_flag(norm <= (P::B0SQ << 26),
                             "a point outside the radius is dropped and the next one is "
                             "drawn from fresh nonces"))
      break;
  }
  // b is the first byte of the stream of the next nonce: the first sign byte
  // of the next draw, when that block is drawn already.
  if (cache != nullptr && cache->count > 0 && cache->first == nonce) {
    *b = cache->signs[0][0];
  } else {
    std::memcpy(in, seed, 64);
    in[64] = uint8_t(nonce);
    in[65] = uint8_t(nonce >> 8);
    shake256(b, 1, in, sizeof in);
  }
  return nonce;
}

#define HAETAE_INSTANTIATE_HYPERBALL(prefix, P)                                     \
  template uint16_t haetae_sample_hyperball<P>(haetae_poly *, haetae_poly *, uint8_t *, \
                                               const uint8_t *, uint16_t,               \
                                               haetae_hyperball_cache *);
HAETAE_VARIANTS(HAETAE_INSTANTIATE_HYPERBALL)
#undef HAETAE_INSTANTIATE_HYPERBALL
