// The NEON twin of the Gaussian sampler's stream loop, for arm64 (NEON is
// part of the base architecture there; chosen with zelm_use_neon()).
// hyperball.cpp has the portable code.
//
// The integer part of a sample (how many table entries lie below the
// chunk's 83-bit uniform value) is counted for sixteen chunks at a time,
// four vectors of four 32-bit lanes, one chunk a lane: every entry of the
// three parts of the table (hyperball_internal.h) is loaded once into all
// lanes and compared with every chunk, the borrow out of entry - chunk
// carried limb by limb through comparison masks (0 or -1) and subtracted
// from the lane's count.  All entries are compared for every chunk, no
// address depends on a chunk and nothing branches on one; the rest of each
// sample (the exponential and the acceptance test) is the portable code's.
#include "haetae/hyperball.h"

#include "common/cpu.h"

#if ZELM_ARM64
#include <arm_neon.h>

#include "common/secret.h"
#include "haetae/hyperball_internal.h"

namespace {

constexpr int VECS = 4;
constexpr int LANES = 4 * VECS;

// The fields of up to sixteen chunks that the table parts compare, lane by
// lane: the 28/28/27-bit limbs, the two 31-bit limbs of the low 62 bits and
// the masks of bits 62 .. 82 and of bits 31 .. 82 being all ones (as
// chunk_keys forms them).
struct chunk_lanes {
  int32_t x0[LANES], x1[LANES], x2[LANES], y0[LANES], y1[LANES], top21[LANES], top52[LANES];
};

inline int32x4_t lanes_of(const int32_t *a, int v) { return vld1q_s32(a + 4 * v); }

// The borrow of entry - chunk (-1 when the entry lies below the chunk) on
// three limbs, on two, on one.
ZELM_ALWAYS_INLINE inline int32x4_t below3(int32x4_t x0, int32x4_t x1, int32x4_t x2,
                                           int32x4_t e0, int32x4_t e1, int32x4_t e2) {
  const int32x4_t b0 = vreinterpretq_s32_u32(vcgtq_s32(x0, e0));
  const int32x4_t b1 = vreinterpretq_s32_u32(vcgtq_s32(x1, vaddq_s32(e1, b0)));
  return vreinterpretq_s32_u32(vcgtq_s32(x2, vaddq_s32(e2, b1)));
}

ZELM_ALWAYS_INLINE inline int32x4_t below2(int32x4_t x0, int32x4_t x1, int32x4_t e0,
                                           int32x4_t e1) {
  const int32x4_t b0 = vreinterpretq_s32_u32(vcgtq_s32(x0, e0));
  return vreinterpretq_s32_u32(vcgtq_s32(x1, vaddq_s32(e1, b0)));
}

ZELM_ALWAYS_INLINE inline int32x4_t below1(int32x4_t x0, int32x4_t e0) {
  return vreinterpretq_s32_u32(vcgtq_s32(x0, e0));
}

// The entries of the first two parts as the scan loads them, one register
// per load: entry i of the first part as (limb 0, limb 1, limb 2, 0), two
// entries of the second part as (limb 0, limb 1) twice.
struct cdt_neon_tables {
  int32_t t1[TIER1_LANES][4];
  int32_t t2[TIER2_LANES / 2][4];
};

constexpr cdt_neon_tables make_cdt_neon_tables() {
  cdt_neon_tables t{};
  for (int i = 0; i < TIER1_LANES; ++i) {
    t.t1[i][0] = kCdtLimbs.l0[i];
    t.t1[i][1] = kCdtLimbs.l1[i];
    t.t1[i][2] = kCdtLimbs.l2[i];
  }
  for (int i = 0; i < TIER2_LANES / 2; ++i) {
    t.t2[i][0] = kCdtTiers.t2_l0[2 * i];
    t.t2[i][1] = kCdtTiers.t2_l1[2 * i];
    t.t2[i][2] = kCdtTiers.t2_l0[2 * i + 1];
    t.t2[i][3] = kCdtTiers.t2_l1[2 * i + 1];
  }
  return t;
}

constexpr cdt_neon_tables kCdtNeon = make_cdt_neon_tables();
static_assert(TIER1_LANES % 2 == 0 && TIER2_LANES % 2 == 0 && TIER3_LANES % 4 == 0,
              "the scan takes two, two and four entries a step");

// Vector v of a chunk field when the scan has it, else zeros (never read).
template <int V>
inline int32x4_t field(const int32_t *a, int v) {
  return v < V ? lanes_of(a, v) : vdupq_n_s32(0);
}

// The integer parts of the first 4 * V chunks (V = 2 or 4) whose fields k
// holds.  The vectors are written out (a, b, c, d) so that every chunk
// field and count stays in a register through the scans; the counts gather
// the borrows (-1 each) and are negated at the end.  The entries are
// broadcast from lanes of one load (DUP by element).
template <int V>
ZELM_ALWAYS_INLINE inline void cdt_counts_neon(const chunk_lanes &k, int32_t *counts) {
  static_assert(V == 2 || V == 4, "two or four vectors of chunks");
  int32x4_t na, nb, nc, nd, ma, mb, mc, md, la, lb, lc, ld;
  {
    const int32x4_t a0 = field<V>(k.x0, 0), a1 = field<V>(k.x1, 0), a2 = field<V>(k.x2, 0);
    const int32x4_t b0 = field<V>(k.x0, 1), b1 = field<V>(k.x1, 1), b2 = field<V>(k.x2, 1);
    const int32x4_t c0 = field<V>(k.x0, 2), c1 = field<V>(k.x1, 2), c2 = field<V>(k.x2, 2);
    const int32x4_t d0 = field<V>(k.x0, 3), d1 = field<V>(k.x1, 3), d2 = field<V>(k.x2, 3);
    na = nb = nc = nd = vdupq_n_s32(0);
    auto step = [&](int32x4_t e) ZELM_ALWAYS_INLINE {
      const int32x4_t e0 = vdupq_laneq_s32(e, 0), e1 = vdupq_laneq_s32(e, 1);
      const int32x4_t e2 = vdupq_laneq_s32(e, 2);
      na = vaddq_s32(na, below3(a0, a1, a2, e0, e1, e2));
      nb = vaddq_s32(nb, below3(b0, b1, b2, e0, e1, e2));
      if constexpr (V == 4) {
        nc = vaddq_s32(nc, below3(c0, c1, c2, e0, e1, e2));
        nd = vaddq_s32(nd, below3(d0, d1, d2, e0, e1, e2));
      }
    };
    // Entries 0 .. 79 on all three limbs.
    for (int i = 0; i < TIER1_LANES; i += 2) {
      const int32x4_t e = vld1q_s32(kCdtNeon.t1[i]), f = vld1q_s32(kCdtNeon.t1[i + 1]);
      step(e);
      step(f);
    }
  }
  {
    const int32x4_t a0 = field<V>(k.y0, 0), a1 = field<V>(k.y1, 0);
    const int32x4_t b0 = field<V>(k.y0, 1), b1 = field<V>(k.y1, 1);
    const int32x4_t c0 = field<V>(k.y0, 2), c1 = field<V>(k.y1, 2);
    const int32x4_t d0 = field<V>(k.y0, 3), d1 = field<V>(k.y1, 3);
    ma = mb = mc = md = la = lb = lc = ld = vdupq_n_s32(0);
    auto step2 = [&](int32x4_t e0, int32x4_t e1) ZELM_ALWAYS_INLINE {
      ma = vaddq_s32(ma, below2(a0, a1, e0, e1));
      mb = vaddq_s32(mb, below2(b0, b1, e0, e1));
      if constexpr (V == 4) {
        mc = vaddq_s32(mc, below2(c0, c1, e0, e1));
        md = vaddq_s32(md, below2(d0, d1, e0, e1));
      }
    };
    auto step1 = [&](int32x4_t e0) ZELM_ALWAYS_INLINE {
      la = vaddq_s32(la, below1(a0, e0));
      lb = vaddq_s32(lb, below1(b0, e0));
      if constexpr (V == 4) {
        lc = vaddq_s32(lc, below1(c0, e0));
        ld = vaddq_s32(ld, below1(d0, e0));
      }
    };
    // Entries 80 .. 130 on the low 62 bits, two a load.
    for (int i = 0; i < TIER2_LANES / 2; ++i) {
      const int32x4_t e = vld1q_s32(kCdtNeon.t2[i]);
      step2(vdupq_laneq_s32(e, 0), vdupq_laneq_s32(e, 1));
      step2(vdupq_laneq_s32(e, 2), vdupq_laneq_s32(e, 3));
    }
    // Entries 131 .. 165 on the low 31 bits, four a load.
    for (int i = 0; i < TIER3_LANES; i += 4) {
      const int32x4_t e = vld1q_s32(kCdtTiers.t3_l0 + i);
      step1(vdupq_laneq_s32(e, 0));
      step1(vdupq_laneq_s32(e, 1));
      step1(vdupq_laneq_s32(e, 2));
      step1(vdupq_laneq_s32(e, 3));
    }
  }
  const int32x4_t n[VECS] = {na, nb, nc, nd}, m[VECS] = {ma, mb, mc, md},
                  l[VECS] = {la, lb, lc, ld};
  for (int v = 0; v < V; ++v) {
    const int32x4_t c = vaddq_s32(vaddq_s32(n[v], vandq_s32(m[v], lanes_of(k.top21, v))),
                                  vandq_s32(l[v], lanes_of(k.top52, v)));
    vst1q_s32(counts + 4 * v, vnegq_s32(c));
  }
}

}  // namespace

// The stream loop: the integer parts of the next sixteen chunks, or eight
// near the end of a block (those past the end of the buffer are zeros,
// scanned for nothing; a chunk past the last one needed is scanned and then
// ignored), then the rest chunk by chunk as in the portable loop.  How many
// are scanned depends only on how many samples are still missing, which the
// portable loop's stopping test reveals as well.
void haetae_gauss_run_neon(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                           int stored, int count, int *accepted, haetae_fixed *sum) {
  int acc = *accepted;
  size_t p = *pos;
  uint64_t lo = sum->lo, hi = sum->hi;
  chunk_lanes keys;
  int32_t ints[LANES];
  zelm_wipe_scope wipe(keys, ints);
  const uint8_t zero[HAETAE_GAUSS_BYTES] = {0};
  while (acc < count && end - p >= HAETAE_GAUSS_BYTES) {
    // Eight chunks when no more than eight samples are missing (every chunk
    // gives one sample at most), so that less is scanned past the end.
    const int width = count - acc <= LANES / 2 ? LANES / 2 : LANES;
    const size_t avail = (end - p) / HAETAE_GAUSS_BYTES;
    const int n = avail < size_t(width) ? int(avail) : width;
    for (int i = 0; i < width; ++i)
      chunk_keys(i < n ? buf + p + size_t(i) * HAETAE_GAUSS_BYTES : zero, &keys, i);
    if (width == LANES)
      cdt_counts_neon<VECS>(keys, ints);
    else
      cdt_counts_neon<VECS / 2>(keys, ints);
    finish_chunks(buf, &p, ints, n, out, stored, count, &acc, &lo, &hi);
  }
  *accepted = acc;
  *pos = p;
  sum->lo = lo;
  sum->hi = hi;
}

#endif
