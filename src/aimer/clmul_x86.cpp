// Field products with the x86-64 carry-less multiply instruction, compiled
// for that instruction alone; callers check zelm_cpu_has_pclmul() first.
#include "aimer/clmul.h"

#include <cstring>

#include "aimer/field.h"

#include "common/cpu.h"

#if ZELM_X86_64
#include <emmintrin.h>
#include <wmmintrin.h>

namespace {

// Schoolbook product of W-word operands: W^2 instructions, each result
// XORed into words i + j and i + j + 1.
template <unsigned W>
ZELM_TARGET_PCLMUL inline void mul_wide(
    uint64_t *p, const uint64_t *a, const uint64_t *b) {
  __m128i acc[2 * W - 1];
  __m128i bv[W];
  for (unsigned j = 0; j < W; ++j) bv[j] = _mm_cvtsi64_si128(static_cast<long long>(b[j]));
  for (unsigned k = 0; k < 2 * W - 1; ++k) acc[k] = _mm_setzero_si128();
  for (unsigned i = 0; i < W; ++i) {
    const __m128i av = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
    for (unsigned j = 0; j < W; ++j)
      acc[i + j] = _mm_xor_si128(acc[i + j], _mm_clmulepi64_si128(av, bv[j], 0x00));
  }
  // acc[k] holds the 128-bit coefficient of x^(64k).
  uint64_t carry = 0;
  for (unsigned k = 0; k < 2 * W - 1; ++k) {
    p[k] = static_cast<uint64_t>(_mm_cvtsi128_si64(acc[k])) ^ carry;
    carry = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc[k], acc[k])));
  }
  p[2 * W - 1] = carry;
}

// k squarings: each word squared by the instruction, then reduced.
template <unsigned W>
ZELM_TARGET_PCLMUL inline void sqr_n(uint64_t *out, const uint64_t *a,
                                                         unsigned k) {
  aimer_gf<W> t;
  std::memcpy(t.w, a, sizeof t.w);
  for (unsigned i = 0; i < k; ++i) {
    uint64_t p[2 * W];
    for (unsigned j = 0; j < W; ++j) {
      const __m128i v = _mm_cvtsi64_si128(static_cast<long long>(t.w[j]));
      const __m128i sq = _mm_clmulepi64_si128(v, v, 0x00);
      p[2 * j] = static_cast<uint64_t>(_mm_cvtsi128_si64(sq));
      p[2 * j + 1] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sq, sq)));
    }
    aimer_gf_reduce<W>(t, p);
  }
  std::memcpy(out, t.w, sizeof t.w);
}

}  // namespace

ZELM_TARGET_PCLMUL void aimer_sqr_n_pclmul2(uint64_t *out, const uint64_t *a,
                                                               unsigned k) {
  sqr_n<2>(out, a, k);
}
ZELM_TARGET_PCLMUL void aimer_sqr_n_pclmul3(uint64_t *out, const uint64_t *a,
                                                               unsigned k) {
  sqr_n<3>(out, a, k);
}
ZELM_TARGET_PCLMUL void aimer_sqr_n_pclmul4(uint64_t *out, const uint64_t *a,
                                                               unsigned k) {
  sqr_n<4>(out, a, k);
}

ZELM_TARGET_PCLMUL void aimer_mul_wide_pclmul2(uint64_t *p, const uint64_t *a,
                                                                  const uint64_t *b) {
  mul_wide<2>(p, a, b);
}
ZELM_TARGET_PCLMUL void aimer_mul_wide_pclmul3(uint64_t *p, const uint64_t *a,
                                                                  const uint64_t *b) {
  mul_wide<3>(p, a, b);
}
ZELM_TARGET_PCLMUL void aimer_mul_wide_pclmul4(uint64_t *p, const uint64_t *a,
                                                                  const uint64_t *b) {
  mul_wide<4>(p, a, b);
}

#endif

#if ZELM_X86_GFNI
#include <immintrin.h>

#include "common/ct_vec.h"

namespace {

// Byte transpose of an 8 by 8 block: out[c] byte k = in[k] byte c.
ZELM_TARGET_AVX2 inline void transpose8(uint64_t *out, const uint64_t *in) {
  const __m128i r0 = _mm_cvtsi64_si128(static_cast<long long>(in[0]));
  const __m128i r1 = _mm_cvtsi64_si128(static_cast<long long>(in[1]));
  const __m128i r2 = _mm_cvtsi64_si128(static_cast<long long>(in[2]));
  const __m128i r3 = _mm_cvtsi64_si128(static_cast<long long>(in[3]));
  const __m128i r4 = _mm_cvtsi64_si128(static_cast<long long>(in[4]));
  const __m128i r5 = _mm_cvtsi64_si128(static_cast<long long>(in[5]));
  const __m128i r6 = _mm_cvtsi64_si128(static_cast<long long>(in[6]));
  const __m128i r7 = _mm_cvtsi64_si128(static_cast<long long>(in[7]));
  const __m128i a = _mm_unpacklo_epi8(r0, r1), b = _mm_unpacklo_epi8(r2, r3);
  const __m128i c = _mm_unpacklo_epi8(r4, r5), d = _mm_unpacklo_epi8(r6, r7);
  const __m128i e0 = _mm_unpacklo_epi16(a, b), e1 = _mm_unpackhi_epi16(a, b);
  const __m128i f0 = _mm_unpacklo_epi16(c, d), f1 = _mm_unpackhi_epi16(c, d);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi32(e0, f0));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2), _mm_unpackhi_epi32(e0, f0));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), _mm_unpacklo_epi32(e1, f1));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 6), _mm_unpackhi_epi32(e1, f1));
}

// Block (i, o) has byte 7 - b, bit c equal to bit 8o + b of row 8i + c.
// Gathering byte o of rows 8i + 7 .. 8i into one word q, the instruction
// applied to q with the input bytes 1 << (7 - j) produces exactly that
// bit transpose.
template <unsigned W>
ZELM_TARGET_GFNI inline void gfni_blocks(uint64_t *blocks,
                                                             const uint64_t *rows) {
  const __m256i unit = _mm256_set1_epi64x(0x0102040810204080ll);
  for (unsigned i = 0; i < 8 * W; ++i) {
    uint64_t q[8 * W];
    for (unsigned w = 0; w < W; ++w) {
      uint64_t in[8];
      for (unsigned c = 0; c < 8; ++c) in[c] = rows[(8 * i + 7 - c) * W + w];
      transpose8(q + 8 * w, in);
    }
    for (unsigned o = 0; o < 8 * W; o += 4) {
      const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + o));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(blocks + i * 8 * W + o),
                          zelm_gf2p8affine_epi64_epi8<0>(unit, m));
    }
  }
}

template <unsigned W>
ZELM_TARGET_GFNI inline void gfni_apply8(uint64_t *const *out,
                                                             const uint64_t *const *in,
                                                             const uint64_t *const *blocks,
                                                             unsigned K, unsigned in_bytes) {
  __m256i acc[2 * W];
  for (unsigned g = 0; g < 2 * W; ++g) acc[g] = _mm256_setzero_si256();
  for (unsigned k = 0; k < K; ++k) {
    // t[i]: byte i of each of the eight vectors, vector p in byte p.
    alignas(32) uint64_t t[8 * W];
    for (unsigned w = 0; w < W; ++w) {
      uint64_t rows[8];
      for (unsigned p = 0; p < 8; ++p) rows[p] = in[p][k * W + w];
      transpose8(t + 8 * w, rows);
    }
    const uint64_t *blk = blocks[k];
    for (unsigned i = 0; i < in_bytes; ++i) {
      const __m256i x = _mm256_set1_epi64x(static_cast<long long>(t[i]));
      for (unsigned g = 0; g < 2 * W; ++g) {
        const __m256i m =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(blk + i * 8 * W + 4 * g));
        acc[g] = _mm256_xor_si256(acc[g], zelm_gf2p8affine_epi64_epi8<0>(x, m));
      }
    }
  }
  alignas(32) uint64_t y[8 * W];
  for (unsigned g = 0; g < 2 * W; ++g)
    _mm256_store_si256(reinterpret_cast<__m256i *>(y + 4 * g), acc[g]);
  for (unsigned w = 0; w < W; ++w) {
    uint64_t cols[8];
    transpose8(cols, y + 8 * w);
    for (unsigned p = 0; p < 8; ++p) out[p][w] = cols[p];
  }
}

// The matrix of a -> a^(2^k), in the block form of gfni_blocks, computed
// at compile time.  Row r is (x^r)^(2^k) = g^r for g = x^(2^k): even rows
// are squares of earlier rows, odd rows the row before times g, four bits
// of it at a time through the products of g by every polynomial of degree
// below 4.
template <unsigned W>
struct frobenius_table {
  uint64_t blocks[64 * W * W];
};

template <unsigned W>
constexpr frobenius_table<W> make_frobenius_table(unsigned k) {
  constexpr unsigned n = 64 * W;
  aimer_gf<W> g{};
  g.w[0] = 2;
  for (unsigned i = 0; i < k; ++i) aimer_gf_sqr_portable<W>(g, g);
  aimer_gf<W> gv[16] = {};  // gv[v] = g v(x)
  aimer_gf<W> gx = g;  // g x^b
  for (unsigned b = 0; b < 4; ++b) {
    for (unsigned v = 0; v < 16; ++v)
      if ((v >> b) & 1)
        for (unsigned q = 0; q < W; ++q) gv[v].w[q] ^= gx.w[q];
    aimer_gf_mul_x<W>(gx, gx);
  }
  aimer_gf<W> rows[n] = {};
  rows[0].w[0] = 1;
  for (unsigned r = 1; r < n; ++r) {
    if (r % 2 == 0) {
      aimer_gf_sqr_portable<W>(rows[r], rows[r / 2]);
      continue;
    }
    aimer_gf<W> acc{};
    for (unsigned j = n / 4; j-- > 0;) {
      for (unsigned b = 0; b < 4; ++b) aimer_gf_mul_x<W>(acc, acc);
      const aimer_gf<W> &e = gv[(rows[r - 1].w[j / 16] >> (4 * (j % 16))) & 15];
      for (unsigned q = 0; q < W; ++q) acc.w[q] ^= e.w[q];
    }
    rows[r] = acc;
  }
  // Block (i, o), byte 7 - b, bit c: bit 8o + b of row 8i + c.
  frobenius_table<W> t{};
  for (unsigned r = 0; r < n; ++r)
    for (unsigned o = 0; o < 8 * W; ++o) {
      const uint64_t byte = (rows[r].w[o / 8] >> (8 * (o % 8))) & 0xFF;
      for (unsigned b = 0; b < 8; ++b)
        t.blocks[(r / 8) * 8 * W + o] |= ((byte >> b) & 1) << (8 * (7 - b) + r % 8);
    }
  return t;
}

constexpr frobenius_table<2> frobenius2 = make_frobenius_table<2>(aimer_gfni_frobenius_k<2>);
constexpr frobenius_table<3> frobenius3 = make_frobenius_table<3>(aimer_gfni_frobenius_k<3>);
constexpr frobenius_table<4> frobenius4 = make_frobenius_table<4>(aimer_gfni_frobenius_k<4>);

// One vector through a matrix in block form: every byte of the vector is
// broadcast and meets the 8W blocks of its row of blocks, so that lane o
// of the accumulators collects output byte o (in each of its eight bytes).
template <unsigned W>
ZELM_TARGET_GFNI inline void gfni_apply1(uint64_t *out, const uint64_t *a,
                                                             const uint64_t *blocks) {
  __m256i acc[2 * W];
  for (unsigned g = 0; g < 2 * W; ++g) acc[g] = _mm256_setzero_si256();
  for (unsigned i = 0; i < 8 * W; ++i) {
    const __m256i x = _mm256_set1_epi8(static_cast<char>(a[i / 8] >> (8 * (i % 8))));
    for (unsigned g = 0; g < 2 * W; ++g) {
      const __m256i m =
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(blocks + i * 8 * W + 4 * g));
      acc[g] = _mm256_xor_si256(acc[g], zelm_gf2p8affine_epi64_epi8<0>(x, m));
    }
  }
  // Byte o of output word w sits in lane o % 4 of acc[2w + o / 4]: keep
  // byte o % 8 of each lane and fold the lanes together.
  const __m256i lo = _mm256_set_epi64x(0xFF000000ll, 0xFF0000ll, 0xFF00ll, 0xFFll);
  const __m256i hi = _mm256_slli_epi64(lo, 32);
  for (unsigned w = 0; w < W; ++w) {
    const __m256i v = _mm256_or_si256(_mm256_and_si256(acc[2 * w], lo),
                                      _mm256_and_si256(acc[2 * w + 1], hi));
    __m128i h = _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    h = _mm_or_si128(h, _mm_unpackhi_epi64(h, h));
    out[w] = static_cast<uint64_t>(_mm_cvtsi128_si64(h));
  }
}

}  // namespace

ZELM_TARGET_GFNI void aimer_gfni_frobenius2(uint64_t *out, const uint64_t *a) {
  gfni_apply1<2>(out, a, frobenius2.blocks);
}
ZELM_TARGET_GFNI void aimer_gfni_frobenius3(uint64_t *out, const uint64_t *a) {
  gfni_apply1<3>(out, a, frobenius3.blocks);
}
ZELM_TARGET_GFNI void aimer_gfni_frobenius4(uint64_t *out, const uint64_t *a) {
  gfni_apply1<4>(out, a, frobenius4.blocks);
}

ZELM_TARGET_GFNI void aimer_gfni_blocks2(uint64_t *blocks, const uint64_t *rows) {
  gfni_blocks<2>(blocks, rows);
}
ZELM_TARGET_GFNI void aimer_gfni_apply8_2(uint64_t *const *out,
                                                              const uint64_t *const *in,
                                                              const uint64_t *const *blocks,
                                                              unsigned K, unsigned in_bytes) {
  gfni_apply8<2>(out, in, blocks, K, in_bytes);
}
ZELM_TARGET_GFNI void aimer_gfni_blocks3(uint64_t *blocks, const uint64_t *rows) {
  gfni_blocks<3>(blocks, rows);
}
ZELM_TARGET_GFNI void aimer_gfni_apply8_3(uint64_t *const *out,
                                                              const uint64_t *const *in,
                                                              const uint64_t *const *blocks,
                                                              unsigned K, unsigned in_bytes) {
  gfni_apply8<3>(out, in, blocks, K, in_bytes);
}
ZELM_TARGET_GFNI void aimer_gfni_blocks4(uint64_t *blocks, const uint64_t *rows) {
  gfni_blocks<4>(blocks, rows);
}
ZELM_TARGET_GFNI void aimer_gfni_apply8_4(uint64_t *const *out,
                                                              const uint64_t *const *in,
                                                              const uint64_t *const *blocks,
                                                              unsigned K, unsigned in_bytes) {
  gfni_apply8<4>(out, in, blocks, K, in_bytes);
}

#endif
