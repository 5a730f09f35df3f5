// The vector twins of the Gaussian sampler and of the scaling of the samples
// (hyperball.cpp has the portable code): AVX2, and AVX-512VL with the
// 52-bit multiply-adds.
#include "haetae/hyperball.h"

#include "common/cpu.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

#include "common/ct_vec.h"
#include "common/secret.h"
#include "haetae/hyperball_internal.h"

namespace {

// The integer part as a binary search over the table padded to 256 entries
// (padding at the largest 83-bit value, which no chunk exceeds): step j
// (halving width s = 128 >> j) compares the chunk with entry pos + s - 1 and
// adds s to pos when that entry lies below it, which leaves pos at the count
// of entries below the chunk.  At step j the entry can be one of 2^j, every
// (2s)-th entry from s - 1; they are stored per step and limb, and the lanes
// pick theirs with register permutations among all of a step's candidates,
// so every table value of the step is read for every chunk and no memory
// address depends on a chunk.
constexpr int SEARCH_STEPS = 8;

constexpr int search_width(int j) { return (1 << j) < 8 ? 8 : (1 << j); }
constexpr int search_offset(int j) {
  int off = 0;
  for (int i = 0; i < j; ++i) off += search_width(i);
  return off;
}
constexpr int SEARCH_TABLE = search_offset(SEARCH_STEPS);

struct cdt_search_table {
  int32_t limb[3][SEARCH_TABLE];
};

constexpr int32_t padded_limb(int i, int l) {
  if (i >= HAETAE_CDT_SIZE) return l == 2 ? (1 << 27) - 1 : M28;
  return l == 0 ? kCdtLimbs.l0[i] : l == 1 ? kCdtLimbs.l1[i] : kCdtLimbs.l2[i];
}

constexpr cdt_search_table make_search_table() {
  cdt_search_table t{};
  for (int j = 0; j < SEARCH_STEPS; ++j) {
    const int s = 128 >> j;
    for (int k = 0; k < search_width(j); ++k) {
      const int i = k < (1 << j) ? 2 * s * k + s - 1 : 255;
      for (int l = 0; l < 3; ++l) t.limb[l][search_offset(j) + k] = padded_limb(i, l);
    }
  }
  return t;
}

constexpr cdt_search_table kCdtSearch = make_search_table();

// The end of a step of the AVX2 search (the 512-bit search below does the
// same with mask registers): pos + S in the lanes whose entry (e0, e1, e2)
// lies below the chunk (x0, x1, x2), from the borrow out of entry - x limb
// by limb (-1 for a borrow).
template <int S>
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline __m256i search_advance(__m256i x0, __m256i x1,
                                                                  __m256i x2, __m256i e0,
                                                                  __m256i e1, __m256i e2,
                                                                  __m256i pos) {
  const __m256i b0 = _mm256_cmpgt_epi32(x0, e0);
  const __m256i b1 = _mm256_cmpgt_epi32(x1, _mm256_add_epi32(e1, b0));
  const __m256i b2 = _mm256_cmpgt_epi32(x2, _mm256_add_epi32(e2, b1));
  return _mm256_add_epi32(pos, _mm256_and_si256(b2, _mm256_set1_epi32(S)));
}

// Candidate k (0 <= k < 2^J) of step J for every lane: vpermd picks among
// eight, and each further bit of k selects between two halves.
template <int J>
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline __m256i search_pick(
    const int32_t *tab, __m256i k, const __m256 *bit) {
  constexpr int n = search_width(J) / 8;
  __m256i v[n];
  for (int i = 0; i < n; ++i)
    v[i] = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tab + 8 * i)), k);
  for (int b = 0, w = n; w > 1; ++b, w /= 2)
    for (int i = 0; i < w / 2; ++i)
      v[i] = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(v[2 * i]),
                                                  _mm256_castsi256_ps(v[2 * i + 1]), bit[b]));
  return v[0];
}

constexpr int SEARCH_VECTORS = 2;

template <int J>
ZELM_TARGET_AVX2 ZELM_ALWAYS_INLINE inline void search_step(
    const __m256i *x0, const __m256i *x1, const __m256i *x2, __m256i *pos) {
  constexpr int s = 128 >> J;
  constexpr int shift = 8 - J;  // k = pos >> shift
  for (int v = 0; v < SEARCH_VECTORS; ++v) {
    const __m256i k = _mm256_srli_epi32(pos[v], shift);
    // bit b + 3 of k in the sign position, for the halving selections
    __m256 bit[4];
    for (int b = 0; b + 3 < J; ++b)
      bit[b] = _mm256_castsi256_ps(_mm256_slli_epi32(pos[v], 31 - (b + 3 + shift)));
    const int off = search_offset(J);
    const __m256i e0 = search_pick<J>(kCdtSearch.limb[0] + off, k, bit);
    const __m256i e1 = search_pick<J>(kCdtSearch.limb[1] + off, k, bit);
    const __m256i e2 = search_pick<J>(kCdtSearch.limb[2] + off, k, bit);
    pos[v] = search_advance<s>(x0[v], x1[v], x2[v], e0, e1, e2, pos[v]);
  }
}

// Integer parts of n consecutive chunks, sixteen at a time; the padding
// lanes past n compute values nobody reads.
ZELM_TARGET_AVX2 void cdt_counts_avx2(const uint8_t *bytes, int n,
                                                      int32_t *counts) {
  constexpr int LANES = 8 * SEARCH_VECTORS;
  alignas(32) int32_t l0[LANES], l1[LANES], l2[LANES], out[LANES];
  zelm_wipe_scope wipe(l0, l1, l2, out);
  for (int g = 0; g < n; g += LANES) {
    for (int i = 0; i < LANES; ++i) {
      int32_t x0 = 0, x1 = 0, x2 = 0;
      if (g + i < n) chunk_limbs(bytes + size_t(g + i) * HAETAE_GAUSS_BYTES, &x0, &x1, &x2);
      l0[i] = x0;
      l1[i] = x1;
      l2[i] = x2;
    }
    __m256i x0[SEARCH_VECTORS], x1[SEARCH_VECTORS], x2[SEARCH_VECTORS], pos[SEARCH_VECTORS];
    for (int v = 0; v < SEARCH_VECTORS; ++v) {
      x0[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(l0 + 8 * v));
      x1[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(l1 + 8 * v));
      x2[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(l2 + 8 * v));
      pos[v] = _mm256_setzero_si256();
    }
    search_step<0>(x0, x1, x2, pos);
    search_step<1>(x0, x1, x2, pos);
    search_step<2>(x0, x1, x2, pos);
    search_step<3>(x0, x1, x2, pos);
    search_step<4>(x0, x1, x2, pos);
    search_step<5>(x0, x1, x2, pos);
    search_step<6>(x0, x1, x2, pos);
    search_step<7>(x0, x1, x2, pos);
    for (int v = 0; v < SEARCH_VECTORS; ++v)
      _mm256_store_si256(reinterpret_cast<__m256i *>(out + 8 * v), pos[v]);
    const int m = n - g < LANES ? n - g : LANES;
    for (int i = 0; i < m; ++i) counts[g + i] = out[i];
  }
}


// The same search with AVX-512 on 512-bit vectors, sixteen chunks per
// vector: one permutation picks among sixteen candidates, a two-table one
// among 32, the selections between halves take mask registers, and the
// borrows are mask registers too.  For the steps with fewer than sixteen
// candidates the sixteen entries read run into the next step's, which the
// indices (below 2^J) never pick.  The unmasked intrinsics of GCC 12 for
// vpermd and vpsrld warn of an uninitialised pass-through operand; the
// masked form and a generic vector shift take their place.
typedef uint32_t u32x16 __attribute__((vector_size(64)));

template <int J>
ZELM_TARGET_AVX512VL ZELM_ALWAYS_INLINE inline __m512i search_pick512(
    const int32_t *tab, __m512i k, const __mmask16 *bit) {
  if constexpr (J <= 4) {
    return _mm512_maskz_permutexvar_epi32(__mmask16(0xFFFF), k, _mm512_loadu_si512(tab));
  } else {
    constexpr int n = (1 << J) / 32;
    __m512i v[n];
    for (int i = 0; i < n; ++i)
      v[i] = _mm512_permutex2var_epi32(_mm512_loadu_si512(tab + 32 * i), k,
                                       _mm512_loadu_si512(tab + 32 * i + 16));
    for (int b = 0, w = n; w > 1; ++b, w /= 2)
      for (int i = 0; i < w / 2; ++i) v[i] = _mm512_mask_blend_epi32(bit[b], v[2 * i], v[2 * i + 1]);
    return v[0];
  }
}

constexpr int SEARCH_VECTORS_512 = 2;

template <int J>
ZELM_TARGET_AVX512VL ZELM_ALWAYS_INLINE inline void search_step512(
    const __m512i *x0, const __m512i *x1, const __m512i *x2, __m512i *pos) {
  constexpr int s = 128 >> J;
  constexpr int shift = 8 - J;
  const __m512i one = _mm512_set1_epi32(1);
  for (int v = 0; v < SEARCH_VECTORS_512; ++v) {
    const __m512i k = __m512i(u32x16(pos[v]) >> shift);
    // bit b + 5 of k, for the selections between halves
    __mmask16 bit[2] = {0, 0};
    for (int b = 0; b + 5 < J; ++b)
      bit[b] = _mm512_test_epi32_mask(k, _mm512_set1_epi32(1 << (b + 5)));
    const int off = search_offset(J);
    const __m512i e0 = search_pick512<J>(kCdtSearch.limb[0] + off, k, bit);
    const __m512i e1 = search_pick512<J>(kCdtSearch.limb[1] + off, k, bit);
    const __m512i e2 = search_pick512<J>(kCdtSearch.limb[2] + off, k, bit);
    // as search_advance: entry - x borrows limb by limb
    const __mmask16 b0 = _mm512_cmpgt_epi32_mask(x0[v], e0);
    const __mmask16 b1 = _mm512_cmpgt_epi32_mask(x1[v], _mm512_mask_sub_epi32(e1, b0, e1, one));
    const __mmask16 b2 = _mm512_cmpgt_epi32_mask(x2[v], _mm512_mask_sub_epi32(e2, b1, e2, one));
    pos[v] = _mm512_mask_add_epi32(pos[v], b2, pos[v], _mm512_set1_epi32(s));
  }
}

// Integer parts of n chunks from their limbs (arrays padded to a multiple
// of 32 entries).
ZELM_TARGET_AVX512VL void cdt_counts_avx512vl(const int32_t *l0,
                                                                          const int32_t *l1,
                                                                          const int32_t *l2,
                                                                          int n, int32_t *counts) {
  constexpr int LANES = 16 * SEARCH_VECTORS_512;
  for (int g = 0; g < n; g += LANES) {
    __m512i x0[SEARCH_VECTORS_512], x1[SEARCH_VECTORS_512], x2[SEARCH_VECTORS_512],
        pos[SEARCH_VECTORS_512];
    for (int v = 0; v < SEARCH_VECTORS_512; ++v) {
      x0[v] = _mm512_loadu_si512(l0 + g + 16 * v);
      x1[v] = _mm512_loadu_si512(l1 + g + 16 * v);
      x2[v] = _mm512_loadu_si512(l2 + g + 16 * v);
      pos[v] = _mm512_setzero_si512();
    }
    search_step512<0>(x0, x1, x2, pos);
    search_step512<1>(x0, x1, x2, pos);
    search_step512<2>(x0, x1, x2, pos);
    search_step512<3>(x0, x1, x2, pos);
    search_step512<4>(x0, x1, x2, pos);
    search_step512<5>(x0, x1, x2, pos);
    search_step512<6>(x0, x1, x2, pos);
    search_step512<7>(x0, x1, x2, pos);
    for (int v = 0; v < SEARCH_VECTORS_512; ++v) _mm512_storeu_si512(counts + g + 16 * v, pos[v]);
  }
}

}  // namespace

// The stream loop for AVX2 and BMI2: the integer parts of every whole chunk
// in the buffer first (a chunk past the last one needed is scanned and then
// ignored), the rest per chunk with mulx products.
ZELM_TARGET_AVX2_BMI2 void haetae_gauss_run_avx2(const uint8_t *buf,
                                                                 size_t *pos, size_t end,
                                                                 uint64_t *out, int stored,
                                                                 int count, int *accepted,
                                                                 haetae_fixed *sum) {
  int acc = *accepted;
  size_t p = *pos;
  uint64_t lo = sum->lo, hi = sum->hi;
  constexpr int BATCH = 256;
  int32_t ints[BATCH];
  zelm_wipe_scope wipe(ints);
  while (acc < count && end - p >= HAETAE_GAUSS_BYTES) {
    const size_t avail = (end - p) / HAETAE_GAUSS_BYTES;
    const int n = avail < size_t(BATCH) ? int(avail) : BATCH;
    cdt_counts_avx2(buf + p, n, ints);
    finish_chunks(buf, &p, ints, n, out, stored, count, &acc, &lo, &hi);
  }
  *accepted = acc;
  *pos = p;
  sum->lo = lo;
  sum->hi = hi;
}

namespace {

// The rest of the sampler for eight chunks per 512-bit vector, in 64-bit
// lanes: the 52-bit multiply-adds give the 104-bit products exactly.  In the
// exponential's Horner steps t (below 2^49 in absolute value) enters as
// t + 2^50, and the 2^50 r that adds is taken off again through the
// accumulators, which also add the rounding bias of ceil48.
constexpr uint64_t T_BIAS = uint64_t(1) << 50;

// The 52-bit multiply-adds on eight lanes, the low (High false) or the high
// half of each product.  The constant-time build takes them as two 256-bit
// halves, so that each half goes through the model of ct_vec.h.
template <bool High>
ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m512i madd52(__m512i acc, __m512i a, __m512i b) {
#ifdef ZELM_CT_MSAN
  const auto half = [](__m256i c, __m256i x, __m256i y) ZELM_TARGET_IFMA {
    return High ? zelm_madd52hi_epu64(c, x, y) : zelm_madd52lo_epu64(c, x, y);
  };
  return _mm512_inserti64x4(
      _mm512_castsi256_si512(half(_mm512_castsi512_si256(acc), _mm512_castsi512_si256(a),
                                  _mm512_castsi512_si256(b))),
      half(_mm512_extracti64x4_epi64(acc, 1), _mm512_extracti64x4_epi64(a, 1),
           _mm512_extracti64x4_epi64(b, 1)),
      1);
#else
  return High ? _mm512_madd52hi_epu64(acc, a, b) : _mm512_madd52lo_epu64(acc, a, b);
#endif
}
ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m512i madd52lo(__m512i acc, __m512i a, __m512i b) {
  return madd52<false>(acc, a, b);
}
ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m512i madd52hi(__m512i acc, __m512i a, __m512i b) {
  return madd52<true>(acc, a, b);
}

// Shifts by constants and the sign extension as generic vector operations
// (vpsllq, vpsrlq, vpsraq, vpmovsxdq): GCC 12's unmasked intrinsics for
// these (and for vpmuludq and vpandnq) warn of an uninitialised
// pass-through operand.
typedef uint64_t u64x8 __attribute__((vector_size(64)));
typedef int64_t i64x8 __attribute__((vector_size(64)));
typedef int32_t i32x8 __attribute__((vector_size(32)));
ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m512i shl(__m512i a, int n) {
  return __m512i(u64x8(a) << n);
}
ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m512i shr(__m512i a, int n) {
  return __m512i(u64x8(a) >> n);
}
ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m512i sar(__m512i a, int n) {
  return __m512i(i64x8(a) >> n);
}
ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m512i widen32(__m256i a) {
  return __m512i(__builtin_convertvector(i32x8(a), i64x8));
}

// The products of the low 32-bit halves (vpmuludq).
ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m512i mul32(__m512i a, __m512i b) {
  return _mm512_maskz_mul_epu32(__mmask8(0xFF), a, b);
}

// Eight chunks per 512-bit vector; n is at most BLOCK and the arrays hold
// BLOCK entries (the lanes past n compute values nobody reads).
constexpr int FINISH_VECS = 4, FINISH_BLOCK = 8 * FINISH_VECS;

ZELM_TARGET_IFMA void gauss_finish_ifma(
    const int32_t *counts, const uint64_t *rnd_in, const uint64_t *m48_in,
    const uint64_t *r24_in, uint64_t *xs, uint64_t *sq_lo, uint64_t *sq_hi, uint64_t *ok) {
  // Four vectors in flight hide the latency of the Horner steps.
  constexpr int VECS = FINISH_VECS;
  const __m512i mask48 = _mm512_set1_epi64(int64_t(MASK48));
  const __m512i zero = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi64(1);
  __m512i t[VECS], r[VECS], acc_lo[VECS], acc_hi[VECS], X[VECS], slo[VECS], shi[VECS],
      rnd[VECS];
  for (int v = 0; v < VECS; ++v) {
    const __m512i f = widen32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(counts + 8 * v)));
    const __m512i m48 = _mm512_loadu_si512(m48_in + 8 * v);
    const __m512i r24 = _mm512_loadu_si512(r24_in + 8 * v);
    rnd[v] = _mm512_loadu_si512(rnd_in + 8 * v);
    X[v] = _mm512_add_epi64(
        _mm512_add_epi64(shl(f, 56), shl(r24, 32)),
        shr(_mm512_add_epi64(shr(m48, 15), one), 1));
    // the square of (a0, a1) = (m48, f 2^24 + r24), as haetae_fixed_square
    const __m512i a1 = _mm512_add_epi64(shl(f, 24), r24);
    const __m512i aa_lo = madd52lo(zero, m48, m48);
    const __m512i aa_hi = madd52hi(zero, m48, m48);
    const __m512i tt = _mm512_add_epi64(shl(aa_hi, 4), shr(aa_lo, 48));
    const __m512i p_lo = madd52lo(zero, a1, m48);
    const __m512i p_hi = madd52hi(zero, a1, m48);
    const __m512i m = _mm512_add_epi64(shl(p_hi, 4), shr(p_lo, 48));
    const __m512i p11 = mul32(a1, a1);
    const __m512i p01 = _mm512_and_si512(p_lo, mask48);
    const __m512i s = _mm512_add_epi64(
        _mm512_add_epi64(shr(_mm512_add_epi64(_mm512_add_epi64(p01, p01), tt), 28),
                         _mm512_and_si512(shl(m, 21), mask48)),
        _mm512_and_si512(shl(p11, 20), mask48));
    slo[v] = _mm512_and_si512(s, mask48);
    shi[v] = _mm512_add_epi64(
        _mm512_add_epi64(shr(p11, 28), shr(_mm512_add_epi64(m, m), 28)),
        shr(s, 48));
    // r = (X^2 - f^2)/512 with 48 fraction bits
    const __m512i ff = shl(mul32(f, f), 20);
    r[v] = shr(
        _mm512_add_epi64(_mm512_add_epi64(shr(slo[v], 28),
                                          shl(_mm512_sub_epi64(shi[v], ff), 20)),
                         one),
        1);
    acc_lo[v] = _mm512_sub_epi64(mask48,
                                 shl(_mm512_and_si512(r[v], _mm512_set1_epi64(3)), 50));
    acc_hi[v] = _mm512_sub_epi64(zero, shr(r[v], 2));
    t[v] = _mm512_set1_epi64(int64_t(EXP_LEAD + int64_t(T_BIAS)));
  }
  __m512i P[VECS];
  for (int k = 0; k < 10; ++k) {
    for (int v = 0; v < VECS; ++v) {
      const __m512i lo = madd52lo(acc_lo[v], t[v], r[v]);
      const __m512i hi = madd52hi(acc_hi[v], t[v], r[v]);
      P[v] = _mm512_add_epi64(shl(hi, 4), sar(lo, 48));
      if (k < 9) t[v] = _mm512_add_epi64(P[v], _mm512_set1_epi64(EXP_COEFFS[k] + int64_t(T_BIAS)));
    }
  }
  for (int v = 0; v < VECS; ++v) {
    const __m512i diff = _mm512_sub_epi64(
        _mm512_sub_epi64(_mm512_and_si512(rnd[v], _mm512_set1_epi64(~int64_t(1))),
                         _mm512_set1_epi64(int64_t((uint64_t(1) << 48) + 1))),
        P[v]);
    const __m512i accept = shr(diff, 63);
    const __m512i nonzero =
        shr(_mm512_or_si512(X[v], _mm512_sub_epi64(zero, X[v])), 63);
    const __m512i ok_v =
        _mm512_and_si512(accept, _mm512_or_si512(nonzero, _mm512_and_si512(rnd[v], one)));
    _mm512_storeu_si512(xs + 8 * v, X[v]);
    _mm512_storeu_si512(sq_lo + 8 * v, slo[v]);
    _mm512_storeu_si512(sq_hi + 8 * v, shi[v]);
    _mm512_storeu_si512(ok + 8 * v, ok_v);
  }
}

// The fields of eight consecutive chunks (26 bytes each, starting at even
// offsets) in 64-bit lanes: word permutations gather, for lane j, the four
// 16-bit words from word 13 j + w of the chunks, out of a 128-byte window
// on chunks 0..3 and another on chunks 4..7.  The windows read FIELDS_READ
// bytes from c.  The indices are constants: no address depends on the
// stream.
constexpr size_t FIELDS_READ = 4 * HAETAE_GAUSS_BYTES + 128;

template <int W>
ZELM_TARGET_IFMA ZELM_ALWAYS_INLINE inline __m512i chunk_words(__m512i a0, __m512i a1,
                                                                __m512i b0, __m512i b1) {
  struct table {
    int16_t idx[32];
    constexpr table() : idx() {
      for (int l = 0; l < 32; ++l) idx[l] = int16_t(13 * ((l / 4) % 4) + W + l % 4);
    }
  };
  static constexpr table t{};
  const __m512i idx = _mm512_loadu_si512(t.idx);
  return _mm512_mask_blend_epi16(__mmask32(0xFFFF0000u), _mm512_permutex2var_epi16(a0, idx, a1),
                                 _mm512_permutex2var_epi16(b0, idx, b1));
}

ZELM_TARGET_IFMA inline void chunk_fields8(const uint8_t *c, int32_t *l0, int32_t *l1,
                                           int32_t *l2, uint64_t *rnd, uint64_t *m48,
                                           uint64_t *r24) {
  const __m512i a0 = _mm512_loadu_si512(c), a1 = _mm512_loadu_si512(c + 64);
  const __m512i b0 = _mm512_loadu_si512(c + 4 * HAETAE_GAUSS_BYTES),
                b1 = _mm512_loadu_si512(c + 4 * HAETAE_GAUSS_BYTES + 64);
  const __m512i m28 = _mm512_set1_epi64(M28);
  const __m512i mask48 = _mm512_set1_epi64(int64_t(MASK48));
  // bits 0..55: the first two limbs
  const __m512i q0 = chunk_words<0>(a0, a1, b0, b1);
  // from bit 48 (word 3): the third limb at bit 56, 27 bits
  const __m512i q3 = chunk_words<3>(a0, a1, b0, b1);
  // rand48 at bit 88, m48 at bit 136, r24 at bit 184: 8 bits into words 5, 8 and 11
  const __m512i q5 = chunk_words<5>(a0, a1, b0, b1);
  const __m512i q8 = chunk_words<8>(a0, a1, b0, b1);
  const __m512i q11 = chunk_words<11>(a0, a1, b0, b1);
  const __mmask8 all = 0xFF;
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(l0),
                      _mm512_maskz_cvtepi64_epi32(all, _mm512_and_si512(q0, m28)));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(l1),
                      _mm512_maskz_cvtepi64_epi32(all, _mm512_and_si512(shr(q0, 28), m28)));
  _mm256_storeu_si256(
      reinterpret_cast<__m256i *>(l2),
      _mm512_maskz_cvtepi64_epi32(all, _mm512_and_si512(shr(q3, 8), _mm512_set1_epi64((1 << 27) - 1))));
  _mm512_storeu_si512(rnd, _mm512_and_si512(shr(q5, 8), mask48));
  _mm512_storeu_si512(m48, _mm512_and_si512(shr(q8, 8), mask48));
  _mm512_storeu_si512(r24, _mm512_and_si512(shr(q11, 8), _mm512_set1_epi64(0xFFFFFF)));
}

}  // namespace

// The stream loop for AVX-512VL with the 52-bit multiply-adds: the integer
// parts as in the AVX2 loop, the rest of every chunk in the buffer in
// vectors, then the accepted samples taken in order.
ZELM_TARGET_IFMA_BMI2 void
haetae_gauss_run_ifma(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                          int stored, int count, int *accepted, haetae_fixed *sum) {
  int acc = *accepted;
  size_t p = *pos;
  uint64_t lo = sum->lo, hi = sum->hi;
  // Thirty-two chunks at a time (the search's width), so that the working
  // arrays stay small and in the first-level cache.
  constexpr int BATCH = FINISH_BLOCK;
  // The fields of every chunk, read once: the limbs of the 83-bit uniform
  // value, rand48, m48 and r24; eight chunks at a time where the buffer
  // holds all the bytes chunk_fields8 reads, else one by one.
  alignas(32) int32_t l0[BATCH], l1[BATCH], l2[BATCH], ints[BATCH];
  alignas(32) uint64_t rnd[BATCH], m48[BATCH], r24[BATCH];
  alignas(32) uint64_t xs[BATCH], sq_lo[BATCH], sq_hi[BATCH], ok[BATCH], lanes[8];
  zelm_wipe_scope wipe(l0, l1, l2, ints, rnd, m48, r24, xs, sq_lo, sq_hi, ok, lanes);
  while (acc < count && end - p >= HAETAE_GAUSS_BYTES) {
    const size_t avail = (end - p) / HAETAE_GAUSS_BYTES;
    const int n = avail < size_t(BATCH) ? int(avail) : BATCH;
    for (int g = 0; g < BATCH; g += 8) {
      if (g + 8 <= n && end - p - size_t(g) * HAETAE_GAUSS_BYTES >= FIELDS_READ) {
        chunk_fields8(buf + p + size_t(g) * HAETAE_GAUSS_BYTES, l0 + g, l1 + g, l2 + g, rnd + g,
                      m48 + g, r24 + g);
        continue;
      }
      for (int i = g; i < g + 8; ++i) {
        if (i < n) {
          const uint8_t *c = buf + p + size_t(i) * HAETAE_GAUSS_BYTES;
          const uint64_t w0 = load_le(c, 8), w1 = load_le(c + 8, 8), w2 = load_le(c + 16, 8);
          const uint64_t w3 = load_le(c + 24, 2);
          l0[i] = int32_t(w0 & M28);
          l1[i] = int32_t((w0 >> 28) & M28);
          l2[i] = int32_t((w0 >> 56) | ((w1 & 0x7FFFF) << 8));
          rnd[i] = (w1 >> 24) | ((w2 & 0xFF) << 40);
          m48[i] = (w2 >> 8) & MASK48;
          r24[i] = (w2 >> 56) | (w3 << 8);
        } else {
          l0[i] = l1[i] = l2[i] = 0;
          rnd[i] = m48[i] = r24[i] = 0;
        }
      }
    }
    cdt_counts_avx512vl(l0, l1, l2, n, ints);
    gauss_finish_ifma(ints, rnd, m48, r24, xs, sq_lo, sq_hi, ok);
    // Four chunks at a time while they cannot complete the count: the
    // accepted values packed to the front of a vector and stored at the next
    // free places (the zeros after them are overwritten by later samples,
    // all of them below the stored count), the squares added under the mask.
    int i = 0;
    __m256i sum_lo = _mm256_setzero_si256(), sum_hi = _mm256_setzero_si256();
    for (; i + 4 <= n && acc + 4 < count; i += 4) {
      const __m256i okv = _mm256_load_si256(reinterpret_cast<const __m256i *>(ok + i));
      const __mmask8 m = zelm_declassify_flag(
          _mm256_test_epi64_mask(okv, okv),
          "whether an attempt is rejected says nothing of the samples that are accepted");
      const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i *>(xs + i));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + acc), zelm_maskz_compress_epi64(m, x));
      sum_lo = _mm256_mask_add_epi64(sum_lo, m, sum_lo,
                                     _mm256_load_si256(reinterpret_cast<const __m256i *>(sq_lo + i)));
      sum_hi = _mm256_mask_add_epi64(sum_hi, m, sum_hi,
                                     _mm256_load_si256(reinterpret_cast<const __m256i *>(sq_hi + i)));
      acc += __builtin_popcount(m);
      p += 4 * HAETAE_GAUSS_BYTES;
    }
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), sum_lo);
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes + 4), sum_hi);
    lo += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    hi += lanes[4] + lanes[5] + lanes[6] + lanes[7];
    for (; i < n && acc < count; ++i) {
      const int accept = zelm_declassify_flag(
          int(ok[i]), "whether an attempt is rejected says nothing of the samples that are "
                      "accepted");
      p += HAETAE_GAUSS_BYTES;
      tally(accept, xs[i], haetae_fixed{sq_lo[i], sq_hi[i]}, out, stored, &acc, &lo, &hi);
    }
  }
  *accepted = acc;
  *pos = p;
  sum->lo = lo;
  sum->hi = hi;
}


// haetae_fixed_mul of eight samples at once with the 52-bit multiply-adds;
// only the high limb of the product is needed.  The operands fit: the
// sample limbs are below 2^48 and 2^32, the scale limbs below 2^48 and (its
// value being a few hundred) far below 2^52.
ZELM_TARGET_IFMA uint64_t
haetae_scale_samples_avx512vl(int32_t out[haetae::N], const uint64_t samples[haetae::N],
                              const uint8_t signs[haetae::N / 8], haetae_fixed scale) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i m48 = _mm512_set1_epi64(int64_t(MASK48));
  const __m512i b0 = _mm512_set1_epi64(int64_t(scale.lo));
  const __m512i b1 = _mm512_set1_epi64(int64_t(scale.hi));
  const u64x8 lane_shift = {0, 1, 2, 3, 4, 5, 6, 7};
  const __m512i one = _mm512_set1_epi64(1);
  __m512i norm = zero;
  for (int i = 0; i < haetae::N; i += 8) {
    const __m512i X = _mm512_loadu_si512(samples + i);
    const __m512i a0 = shl(_mm512_and_si512(X, _mm512_set1_epi64(0xFFFFFFFF)), 16);
    const __m512i a1 = shr(X, 32);
    const __m512i l00 = madd52lo(zero, a0, b0);
    const __m512i h00 = madd52hi(zero, a0, b0);
    const __m512i l01 = madd52lo(zero, a0, b1);
    const __m512i h01 = madd52hi(zero, a0, b1);
    const __m512i l10 = madd52lo(zero, a1, b0);
    const __m512i h10 = madd52hi(zero, a1, b0);
    const __m512i l11 = madd52lo(zero, a1, b1);
    const __m512i h11 = madd52hi(zero, a1, b1);
    // t = (a0 b0 >> 48) + bit 47 + the low 48 bits of both cross products
    __m512i t = _mm512_add_epi64(shl(h00, 4), shr(l00, 48));
    t = _mm512_add_epi64(t, _mm512_and_si512(shr(l00, 47), one));
    t = _mm512_add_epi64(t, _mm512_add_epi64(_mm512_and_si512(l01, m48), _mm512_and_si512(l10, m48)));
    // m = the cross products >> 48
    const __m512i m = _mm512_add_epi64(_mm512_add_epi64(shl(h01, 4), shr(l01, 48)),
                                       _mm512_add_epi64(shl(h10, 4), shr(l10, 48)));
    const __m512i sum = _mm512_add_epi64(
        _mm512_add_epi64(_mm512_and_si512(shl(m, 20), m48),
                         shl(_mm512_and_si512(l11, _mm512_set1_epi64((1 << 28) - 1)), 20)),
        shr(_mm512_add_epi64(t, _mm512_set1_epi64(1 << 27)), 28));
    // p11 >> 28 from its two 52-bit halves
    const __m512i p11_28 = _mm512_add_epi64(shl(h11, 24), shr(l11, 28));
    const __m512i hi = _mm512_add_epi64(_mm512_add_epi64(p11_28, shr(m, 28)), shr(sum, 48));
    const __m512i mag = shr(_mm512_add_epi64(hi, _mm512_set1_epi64(1 << 14)), 15);
    // bit j of the sign byte in lane j
    const __m512i neg = __m512i((u64x8(_mm512_set1_epi64(signs[i >> 3])) >> lane_shift) & 1);
    // (mag ^ -neg) + neg on the low 32 bits, sign-extended to 64 for the square
    const __m512i y32 = _mm512_add_epi32(_mm512_xor_si512(mag, _mm512_sub_epi64(zero, neg)), neg);
    const __m512i y = sar(shl(y32, 32), 32);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                        _mm512_maskz_cvtepi64_epi32(__mmask8(0xFF), y));
    norm = _mm512_add_epi64(norm, _mm512_maskz_mul_epi32(__mmask8(0xFF), y, y));
  }
  alignas(64) uint64_t lanes[8];
  _mm512_storeu_si512(lanes, norm);
  uint64_t total = 0;
  for (int j = 0; j < 8; ++j) total += lanes[j];
  return total;
}

#endif
