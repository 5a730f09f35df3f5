// Fixed-point hyperball sampler of the signing mask.
#include "haetae/hyperball.h"

#include <cstring>

#include "common/cpu.h"
#include "common/fips202.h"
#include "common/secret.h"
#include "common/sponge_x4.h"

#if ZELM_X86_VECTOR
#include <immintrin.h>

#include "common/ct_vec.h"
#endif

constexpr haetae_cdt_entry haetae_cdt[HAETAE_CDT_SIZE] = {
    {0x063A5U, 0x0AA572BC88DB1E28ULL}, {0x0C718U, 0x4F3820E69064B2EEULL},
    {0x129F6U, 0xD68DC44DD1418704ULL}, {0x18BDFU, 0x6587A04D9B97B1DDULL},
    {0x1EC73U, 0x9B843CE0A65D0050ULL}, {0x24B59U, 0x02B62CB869003E7DULL},
    {0x2A83AU, 0x0D44F194F8BF43C6ULL}, {0x302C6U, 0xFAA0C7ACB211B4DBULL},
    {0x35AB6U, 0xA11387F7F524BE80ULL}, {0x3AFC7U, 0x18526CA6F2CEB77FULL},
    {0x401BEU, 0x42A01A906B7DAD17ULL}, {0x4506AU, 0x32E5337A1966B9A7ULL},
    {0x49BA1U, 0x6F00F7AC9735F58AULL}, {0x4E343U, 0x0E6C48F40642BA60ULL},
    {0x52736U, 0xB6192FA1AFB5E4ECULL}, {0x5676CU, 0x7339DBA8FFC2FCF5ULL},
    {0x5A3DCU, 0x7746CBE1AC90C9EBULL}, {0x5DC86U, 0xB83004341D78466FULL},
    {0x61172U, 0x781DCCA572BB3D8AULL}, {0x642ADU, 0xB880376CC82A5384ULL},
    {0x6704CU, 0x9C68A5C477DFECB9ULL}, {0x69A68U, 0xBE45CEB02A25FEF3ULL},
    {0x6C120U, 0x7D1A8CCD208DBAA1ULL}, {0x6E496U, 0x452C002B9085E7DBULL},
    {0x704EFU, 0xD7EF361C5551378DULL}, {0x72255U, 0x96B4FF49D9E5A8BBULL},
    {0x73CF1U, 0xD337C94EDE732D83ULL}, {0x754F0U, 0x28C75B8D3FE83C38ULL},
    {0x76A7CU, 0xE05D7BD130FE20E0ULL}, {0x77DC4U, 0x6170E60B76D85108ULL},
    {0x78EF2U, 0xB0E59892414901FFULL}, {0x79E32U, 0xFF05CF70B911F3DEULL},
    {0x7ABAFU, 0x4501460FDFD508C9ULL}, {0x7B78FU, 0xF20B1303A2A54906ULL},
    {0x7C1FBU, 0xA7D3BADBEB04B20CULL}, {0x7CB17U, 0x05CE666B741B666DULL},
    {0x7D304U, 0x826E689FDED20430ULL}, {0x7D9E4U, 0x5155D1354FCF6FF6ULL},
    {0x7DFD4U, 0x55469226A1D318F6ULL}, {0x7E4F0U, 0x1C8D3820CFA9CABCULL},
    {0x7E950U, 0xE68D83BBF700FC40ULL}, {0x7ED0DU, 0xB1152D8944042803ULL},
    {0x7F03BU, 0x4C1E741AABE53700ULL}, {0x7F2ECU, 0x72B94C56E0F9A967ULL},
    {0x7F531U, 0xE7E5A80A79E4539CULL}, {0x7F71AU, 0x9641C5D11FEB4D12ULL},
    {0x7F8B3U, 0xB18B71598B73DDE0ULL}, {0x7FA08U, 0xD9112FB5A7904D7EULL},
    {0x7FB24U, 0x3A4F57CBEFABC820ULL}, {0x7FC0EU, 0xB314025FD5022976ULL},
    {0x7FCCFU, 0xF2A2B228AAB1981BULL}, {0x7FD6EU, 0x996CE1E60378CD98ULL},
    {0x7FDF0U, 0x570EC64B38E3CA90ULL}, {0x7FE5AU, 0x0657269615DCD7C6ULL},
    {0x7FEAFU, 0xC7360038BDC85312ULL}, {0x7FEF5U, 0x167FA02A57A8AE1AULL},
    {0x7FF2CU, 0xE380FAB2EA9B2BEFULL}, {0x7FF59U, 0xA36E6ABD6509B5A2ULL},
    {0x7FF7DU, 0x62BFCF1D6BA81C37ULL}, {0x7FF99U, 0xD4946E8BF96CAA93ULL},
    {0x7FFB0U, 0x603E6262EA8CDA2DULL}, {0x7FFC2U, 0x2D18C8B333AE9203ULL},
    {0x7FFD0U, 0x2CCDEDB5A7718D61ULL}, {0x7FFDBU, 0x24333ECAB8497C0AULL},
    {0x7FFE3U, 0xB2E06EB33BF2B7D9ULL}, {0x7FFEAU, 0x59A5F6C550DFE7E2ULL},
    {0x7FFEFU, 0x800548F3927F906EULL}, {0x7FFF3U, 0x78CAC146B573BC40ULL},
    {0x7FFF6U, 0x85E6DADEC4B6AFF1ULL}, {0x7FFF8U, 0xDBA17DFA17DEF8ECULL},
    {0x7FFFAU, 0xA33F84D06CE20A93ULL}, {0x7FFFBU, 0xFD2FE967C5186746ULL},
    {0x7FFFDU, 0x02D37ECD7E9B180FULL}, {0x7FFFDU, 0xC7EFAFA8BD33F0BBULL},
    {0x7FFFEU, 0x5BDA826341E791CCULL}, {0x7FFFEU, 0xCA6C1C6CE045599FULL},
    {0x7FFFFU, 0x1CC02C0FAA9A526EULL}, {0x7FFFFU, 0x59D002901A4A4E52ULL},
    {0x7FFFFU, 0x86ECBD139CE07540ULL}, {0x7FFFFU, 0xA81F9F15FFB47F4CULL},
    {0x7FFFFU, 0xC075B17481687AF0ULL}, {0x7FFFFU, 0xD23AD13E68301C65ULL},
    {0x7FFFFU, 0xDF27955FAE1C84CBULL}, {0x7FFFFU, 0xE884CDB07368C266ULL},
    {0x7FFFFU, 0xEF46D4F897FC83F6ULL}, {0x7FFFFU, 0xF4227E46663EC049ULL},
    {0x7FFFFU, 0xF79D091C1B5AFF07ULL}, {0x7FFFFU, 0xFA183C533C3890A6ULL},
    {0x7FFFFU, 0xFBDB8A602066B0F2ULL}, {0x7FFFFU, 0xFD1AF06DF3DB86B7ULL},
    {0x7FFFFU, 0xFDFC1A818587E2AAULL}, {0x7FFFFU, 0xFE9A37A348AC2A93ULL},
    {0x7FFFFU, 0xFF08D0797970DBFEULL}, {0x7FFFFU, 0xFF55DF73FD7A00BCULL},
    {0x7FFFFU, 0xFF8B5AA573BCA5CEULL}, {0x7FFFFU, 0xFFB053C109F51681ULL},
    {0x7FFFFU, 0xFFC9C9BD39A036ECULL}, {0x7FFFFU, 0xFFDB40BD4EE1F846ULL},
    {0x7FFFFU, 0xFFE72FA859B20A4AULL}, {0x7FFFFU, 0xFFEF4EDDA93D266DULL},
    {0x7FFFFU, 0xFFF4D07A9FB0D4E0ULL}, {0x7FFFFU, 0xFFF88868EF31B1CCULL},
    {0x7FFFFU, 0xFFFB08C16A3F5F0CULL}, {0x7FFFFU, 0xFFFCB5D30BE5CABFULL},
    {0x7FFFFU, 0xFFFDD43465D95FE6ULL}, {0x7FFFFU, 0xFFFE929A538AD2FAULL},
    {0x7FFFFU, 0xFFFF10B1C2119732ULL}, {0x7FFFFU, 0xFFFF63DF8795A2C9ULL},
    {0x7FFFFU, 0xFFFF9A87A0A9F2AFULL}, {0x7FFFFU, 0xFFFFBE4DF6F0F4A9ULL},
    {0x7FFFFU, 0xFFFFD5A10F204910ULL}, {0x7FFFFU, 0xFFFFE4C6F1668B32ULL},
    {0x7FFFFU, 0xFFFFEE939680BFAFULL}, {0x7FFFFU, 0xFFFFF4E4216290DBULL},
    {0x7FFFFU, 0xFFFFF8F1C044613EULL}, {0x7FFFFU, 0xFFFFFB892DC2B174ULL},
    {0x7FFFFU, 0xFFFFFD2FB4188608ULL}, {0x7FFFFU, 0xFFFFFE3BC0A56EBAULL},
    {0x7FFFFU, 0xFFFFFEE523B218C6ULL}, {0x7FFFFU, 0xFFFFFF4FC31097E3ULL},
    {0x7FFFFU, 0xFFFFFF929D76DBEBULL}, {0x7FFFFU, 0xFFFFFFBC5E7C0350ULL},
    {0x7FFFFU, 0xFFFFFFD6586C6684ULL}, {0x7FFFFU, 0xFFFFFFE6716865F7ULL},
    {0x7FFFFU, 0xFFFFFFF0613C76E2ULL}, {0x7FFFFU, 0xFFFFFFF67D62AB64ULL},
    {0x7FFFFU, 0xFFFFFFFA3B6664C0ULL}, {0x7FFFFU, 0xFFFFFFFC83E13D66ULL},
    {0x7FFFFU, 0xFFFFFFFDE713EF71ULL}, {0x7FFFFU, 0xFFFFFFFEBE18936FULL},
    {0x7FFFFU, 0xFFFFFFFF3FBFC997ULL}, {0x7FFFFU, 0xFFFFFFFF8D9FA29AULL},
    {0x7FFFFU, 0xFFFFFFFFBC372590ULL}, {0x7FFFFU, 0xFFFFFFFFD7FB7DFDULL},
    {0x7FFFFU, 0xFFFFFFFFE87747F9ULL}, {0x7FFFFU, 0xFFFFFFFFF2368B89ULL},
    {0x7FFFFU, 0xFFFFFFFFF7F44D88ULL}, {0x7FFFFU, 0xFFFFFFFFFB52A49BULL},
    {0x7FFFFU, 0xFFFFFFFFFD4A9FFBULL}, {0x7FFFFU, 0xFFFFFFFFFE700579ULL},
    {0x7FFFFU, 0xFFFFFFFFFF1A287FULL}, {0x7FFFFU, 0xFFFFFFFFFF7C6F06ULL},
    {0x7FFFFU, 0xFFFFFFFFFFB4FA99ULL}, {0x7FFFFU, 0xFFFFFFFFFFD56300ULL},
    {0x7FFFFU, 0xFFFFFFFFFFE7E364ULL}, {0x7FFFFU, 0xFFFFFFFFFFF268D7ULL},
    {0x7FFFFU, 0xFFFFFFFFFFF85E8EULL}, {0x7FFFFU, 0xFFFFFFFFFFFBBB6FULL},
    {0x7FFFFU, 0xFFFFFFFFFFFD9F49ULL}, {0x7FFFFU, 0xFFFFFFFFFFFEAE2CULL},
    {0x7FFFFU, 0xFFFFFFFFFFFF453DULL}, {0x7FFFFU, 0xFFFFFFFFFFFF9928ULL},
    {0x7FFFFU, 0xFFFFFFFFFFFFC797ULL}, {0x7FFFFU, 0xFFFFFFFFFFFFE12FULL},
    {0x7FFFFU, 0xFFFFFFFFFFFFEF3CULL}, {0x7FFFFU, 0xFFFFFFFFFFFFF6EBULL},
    {0x7FFFFU, 0xFFFFFFFFFFFFFB1BULL}, {0x7FFFFU, 0xFFFFFFFFFFFFFD60ULL},
    {0x7FFFFU, 0xFFFFFFFFFFFFFE9AULL}, {0x7FFFFU, 0xFFFFFFFFFFFFFF43ULL},
    {0x7FFFFU, 0xFFFFFFFFFFFFFF9EULL}, {0x7FFFFU, 0xFFFFFFFFFFFFFFCEULL},
    {0x7FFFFU, 0xFFFFFFFFFFFFFFE7ULL}, {0x7FFFFU, 0xFFFFFFFFFFFFFFF4ULL},
    {0x7FFFFU, 0xFFFFFFFFFFFFFFFBULL}, {0x7FFFFU, 0xFFFFFFFFFFFFFFFEULL},
};

namespace {

using haetae::wide::MASK48;

// Little-endian load of n bytes, written so that the compiler merges it into
// one wide load.
inline uint64_t load_le(const uint8_t *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// ceil(t*r / 2^48) of the exact signed 128-bit product, reduced modulo 2^64.
inline int64_t ceil48_product(int64_t t, uint64_t r) {
  using namespace haetae::wide;
  u128 p = mul64(uint64_t(t), r);
  p.hi -= r & (0 - (uint64_t(t) >> 63));  // t read as signed
  const u128 bias = {MASK48, 0};
  return int64_t(shr_low(add(p, bias), 48));
}

// The table again as three limbs of 28, 28 and 27 bits in separate arrays, so
// that the scan is a borrow chain over 32-bit lanes that vectorises.  Two
// padding entries at the maximum value are never below a sample.
constexpr int CDT_LANES = 168;
constexpr int32_t M28 = (1 << 28) - 1;

struct cdt_limbs {
  int32_t l0[CDT_LANES], l1[CDT_LANES], l2[CDT_LANES];
};

constexpr cdt_limbs make_cdt_limbs() {
  cdt_limbs t{};
  for (int i = 0; i < CDT_LANES; ++i) {
    if (i < HAETAE_CDT_SIZE) {
      const uint64_t lo = haetae_cdt[i].lo;
      t.l0[i] = int32_t(lo & M28);
      t.l1[i] = int32_t((lo >> 28) & M28);
      t.l2[i] = int32_t((lo >> 56) | (uint64_t(haetae_cdt[i].hi) << 8));
    } else {
      t.l0[i] = M28;
      t.l1[i] = M28;
      t.l2[i] = (1 << 27) - 1;
    }
  }
  return t;
}

constexpr cdt_limbs kCdtLimbs = make_cdt_limbs();

constexpr int STREAM_BLOCKS = 49;
constexpr size_t STREAM_BYTES = STREAM_BLOCKS * SHAKE256_RATE;

// Coefficients of the polynomial approximation of exp(-r) - 1 after the
// leading one, highest degree first.
constexpr int64_t EXP_LEAD = 55868746;
constexpr int64_t EXP_COEFFS[9] = {-743564434LL,         6953427278LL,
                                   -55833338892LL,       390932311155LL,
                                   -2345623661771LL,     11728123872951LL,
                                   -46912496106200LL,    140737488354861LL,
                                   -281474976710650LL};

}  // namespace

namespace {

// One attempt of the sampler, as the portable stream loop runs it (the AVX2
// loop scans the table for many chunks at once, then calls gauss_finish).
// The 83-bit uniform value of a chunk as limbs of 28, 28 and 27 bits.
inline void chunk_limbs(const uint8_t *bytes, int32_t *x0, int32_t *x1, int32_t *x2) {
  const uint64_t u_lo = load_le(bytes, 8);
  const uint64_t u_hi = load_le(bytes + 8, 3) & 0x7FFFF;
  *x0 = int32_t(u_lo & M28);
  *x1 = int32_t((u_lo >> 28) & M28);
  *x2 = int32_t((u_lo >> 56) | (u_hi << 8));
}

// Everything after the integer part f (the number of table entries below the
// chunk's uniform value).
ZELM_ALWAYS_INLINE inline int gauss_finish(const uint8_t *bytes, uint64_t f,
                                                       uint64_t *x, haetae_fixed *square);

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

ZELM_ALWAYS_INLINE inline int gauss_finish(const uint8_t *bytes, uint64_t f,
                                                       uint64_t *x, haetae_fixed *square) {
  const uint64_t rand48 = load_le(bytes + 11, 6);
  const uint64_t m48 = load_le(bytes + 17, 6);
  const uint64_t r24 = load_le(bytes + 23, 3);

  // The sample f + (r24*2^48 + m48)/2^72, kept with 56 fraction bits.
  const uint64_t X = (f << 56) + (r24 << 32) + (((m48 >> 15) + 1) >> 1);
  const haetae_fixed sq = haetae_fixed_square(haetae_fixed{m48, (f << 24) + r24});

  // r = (X^2 - f^2)/512 with 48 fraction bits.
  const uint64_t r = ((sq.lo >> 28) + ((sq.hi - ((f * f) << 20)) << 20) + 1) >> 1;
  int64_t t = EXP_LEAD;
  for (int i = 0; i < 9; ++i) t = ceil48_product(t, r) + EXP_COEFFS[i];
  const int64_t P = ceil48_product(t, r);

  const uint64_t diff = (rand48 & ~uint64_t(1)) - ((uint64_t(1) << 48) + 1) - uint64_t(P);
  const uint64_t accept = diff >> 63;
  // Zero is reachable from two halves of the line; bit 0 of rand48 keeps one.
  const uint64_t nonzero = (X | (0 - X)) >> 63;
  *x = X;
  *square = sq;
  return zelm_declassify_flag(int(accept & (nonzero | (bytes[11] & 1))),
                              "whether an attempt is rejected says nothing of the "
                              "samples that are accepted");
}

// Counts one sample: its value goes to the slot the next accepted sample
// takes (a rejected one is overwritten later), its square joins the sum only
// when it is accepted.
ZELM_ALWAYS_INLINE inline void tally(int ok, uint64_t x, const haetae_fixed &sq,
                                                 uint64_t *out, int stored, int *acc,
                                                 uint64_t *lo, uint64_t *hi) {
  if (*acc < stored) out[*acc] = x;
  const uint64_t mask = 0 - uint64_t(ok);
  *lo += sq.lo & mask;
  *hi += sq.hi & mask;
  *acc += ok;
}

// Samples from buf[*pos, end) in 26-byte chunks until count are accepted or
// fewer than 26 bytes remain; the first `stored` accepted values go to out,
// every accepted square into the running sum.
ZELM_ALWAYS_INLINE inline void gauss_run(const uint8_t *buf, size_t *pos,
                                                     size_t end, uint64_t *out, int stored,
                                                     int count, int *accepted,
                                                     haetae_fixed *sum) {
  int acc = *accepted;
  size_t p = *pos;
  uint64_t lo = sum->lo, hi = sum->hi;
  while (acc < count && end - p >= HAETAE_GAUSS_BYTES) {
    uint64_t x;
    haetae_fixed sq;
    const int ok = gauss_core(buf + p, &x, &sq);
    p += HAETAE_GAUSS_BYTES;
    tally(ok, x, sq, out, stored, &acc, &lo, &hi);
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

#if ZELM_X86_VECTOR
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
    // entry < x: the borrow out of entry - x, limb by limb (-1 for a borrow)
    const __m256i b0 = _mm256_cmpgt_epi32(x0[v], e0);
    const __m256i b1 = _mm256_cmpgt_epi32(x1[v], _mm256_add_epi32(e1, b0));
    const __m256i b2 = _mm256_cmpgt_epi32(x2[v], _mm256_add_epi32(e2, b1));
    pos[v] = _mm256_add_epi32(pos[v], _mm256_and_si256(b2, _mm256_set1_epi32(s)));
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


// The same search with AVX-512VL: a two-table permutation picks among
// sixteen candidates, the selections between halves take mask registers,
// and the 32 vector registers hold four vectors of chunks in flight.
template <int J>
ZELM_TARGET_AVX512VL ZELM_ALWAYS_INLINE inline __m256i search_pick512(
    const int32_t *tab, __m256i k, const __mmask8 *bit) {
  if constexpr (J <= 3) {
    return _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tab)), k);
  } else {
    constexpr int n = (1 << J) / 16;
    __m256i v[n];
    for (int i = 0; i < n; ++i)
      v[i] = _mm256_permutex2var_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tab + 16 * i)), k,
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tab + 16 * i + 8)));
    for (int b = 0, w = n; w > 1; ++b, w /= 2)
      for (int i = 0; i < w / 2; ++i) v[i] = _mm256_mask_blend_epi32(bit[b], v[2 * i], v[2 * i + 1]);
    return v[0];
  }
}

constexpr int SEARCH_VECTORS_512 = 4;

template <int J>
ZELM_TARGET_AVX512VL ZELM_ALWAYS_INLINE inline void search_step512(
    const __m256i *x0, const __m256i *x1, const __m256i *x2, __m256i *pos) {
  constexpr int s = 128 >> J;
  constexpr int shift = 8 - J;
  for (int v = 0; v < SEARCH_VECTORS_512; ++v) {
    const __m256i k = _mm256_srli_epi32(pos[v], shift);
    // bit b + 4 of k, for the selections between halves
    __mmask8 bit[3] = {0, 0, 0};
    for (int b = 0; b + 4 < J; ++b)
      bit[b] = _mm256_test_epi32_mask(k, _mm256_set1_epi32(1 << (b + 4)));
    const int off = search_offset(J);
    const __m256i e0 = search_pick512<J>(kCdtSearch.limb[0] + off, k, bit);
    const __m256i e1 = search_pick512<J>(kCdtSearch.limb[1] + off, k, bit);
    const __m256i e2 = search_pick512<J>(kCdtSearch.limb[2] + off, k, bit);
    const __m256i b0 = _mm256_cmpgt_epi32(x0[v], e0);
    const __m256i b1 = _mm256_cmpgt_epi32(x1[v], _mm256_add_epi32(e1, b0));
    const __m256i b2 = _mm256_cmpgt_epi32(x2[v], _mm256_add_epi32(e2, b1));
    pos[v] = _mm256_add_epi32(pos[v], _mm256_and_si256(b2, _mm256_set1_epi32(s)));
  }
}

// Integer parts of n chunks from their limbs (arrays padded to a multiple
// of 32 entries).
ZELM_TARGET_AVX512VL void cdt_counts_avx512vl(const int32_t *l0,
                                                                          const int32_t *l1,
                                                                          const int32_t *l2,
                                                                          int n, int32_t *counts) {
  constexpr int LANES = 8 * SEARCH_VECTORS_512;
  for (int g = 0; g < n; g += LANES) {
    __m256i x0[SEARCH_VECTORS_512], x1[SEARCH_VECTORS_512], x2[SEARCH_VECTORS_512],
        pos[SEARCH_VECTORS_512];
    for (int v = 0; v < SEARCH_VECTORS_512; ++v) {
      x0[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(l0 + g + 8 * v));
      x1[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(l1 + g + 8 * v));
      x2[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(l2 + g + 8 * v));
      pos[v] = _mm256_setzero_si256();
    }
    search_step512<0>(x0, x1, x2, pos);
    search_step512<1>(x0, x1, x2, pos);
    search_step512<2>(x0, x1, x2, pos);
    search_step512<3>(x0, x1, x2, pos);
    search_step512<4>(x0, x1, x2, pos);
    search_step512<5>(x0, x1, x2, pos);
    search_step512<6>(x0, x1, x2, pos);
    search_step512<7>(x0, x1, x2, pos);
    for (int v = 0; v < SEARCH_VECTORS_512; ++v)
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(counts + g + 8 * v), pos[v]);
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
    for (int i = 0; i < n && acc < count; ++i) {
      uint64_t x;
      haetae_fixed sq;
      const int ok = gauss_finish(buf + p, uint64_t(ints[i]), &x, &sq);
      p += HAETAE_GAUSS_BYTES;
      tally(ok, x, sq, out, stored, &acc, &lo, &hi);
    }
  }
  *accepted = acc;
  *pos = p;
  sum->lo = lo;
  sum->hi = hi;
}

namespace {

// The rest of the sampler for four chunks per vector, in 64-bit lanes: the
// 52-bit multiply-adds give the 104-bit products exactly.  In the
// exponential's Horner steps t (below 2^49 in absolute value) enters as
// t + 2^50, and the 2^50 r that adds is taken off again through the
// accumulators, which also add the rounding bias of ceil48.
constexpr uint64_t T_BIAS = uint64_t(1) << 50;

ZELM_TARGET_IFMA void gauss_finish_ifma(
    const int32_t *counts, const uint64_t *rnd_in, const uint64_t *m48_in,
    const uint64_t *r24_in, int n, uint64_t *xs, uint64_t *sq_lo, uint64_t *sq_hi, uint64_t *ok) {
  // Four vectors in flight hide the latency of the Horner steps.
  constexpr int VECS = 4, BLOCK = 4 * VECS;
  const __m256i mask48 = _mm256_set1_epi64x(int64_t(MASK48));
  const __m256i zero = _mm256_setzero_si256();
  for (int g = 0; g < n; g += BLOCK) {
    __m256i t[VECS], r[VECS], acc_lo[VECS], acc_hi[VECS], X[VECS], slo[VECS], shi[VECS],
        rnd[VECS];
    for (int v = 0; v < VECS; ++v) {
      const __m256i f = _mm256_cvtepi32_epi64(
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(counts + g + 4 * v)));
      const __m256i m48 = _mm256_load_si256(reinterpret_cast<const __m256i *>(m48_in + g + 4 * v));
      const __m256i r24 = _mm256_load_si256(reinterpret_cast<const __m256i *>(r24_in + g + 4 * v));
      rnd[v] = _mm256_load_si256(reinterpret_cast<const __m256i *>(rnd_in + g + 4 * v));
      X[v] = _mm256_add_epi64(
          _mm256_add_epi64(_mm256_slli_epi64(f, 56), _mm256_slli_epi64(r24, 32)),
          _mm256_srli_epi64(_mm256_add_epi64(_mm256_srli_epi64(m48, 15), _mm256_set1_epi64x(1)),
                            1));
      // the square of (a0, a1) = (m48, f 2^24 + r24), as haetae_fixed_square
      const __m256i a1 = _mm256_add_epi64(_mm256_slli_epi64(f, 24), r24);
      const __m256i aa_lo = zelm_madd52lo_epu64(zero, m48, m48);
      const __m256i aa_hi = zelm_madd52hi_epu64(zero, m48, m48);
      const __m256i tt = _mm256_add_epi64(_mm256_slli_epi64(aa_hi, 4), _mm256_srli_epi64(aa_lo, 48));
      const __m256i p_lo = zelm_madd52lo_epu64(zero, a1, m48);
      const __m256i p_hi = zelm_madd52hi_epu64(zero, a1, m48);
      const __m256i m = _mm256_add_epi64(_mm256_slli_epi64(p_hi, 4), _mm256_srli_epi64(p_lo, 48));
      const __m256i p11 = _mm256_mul_epu32(a1, a1);
      const __m256i p01 = _mm256_and_si256(p_lo, mask48);
      const __m256i s = _mm256_add_epi64(
          _mm256_add_epi64(_mm256_srli_epi64(_mm256_add_epi64(_mm256_add_epi64(p01, p01), tt), 28),
                           _mm256_and_si256(_mm256_slli_epi64(m, 21), mask48)),
          _mm256_and_si256(_mm256_slli_epi64(p11, 20), mask48));
      slo[v] = _mm256_and_si256(s, mask48);
      shi[v] = _mm256_add_epi64(
          _mm256_add_epi64(_mm256_srli_epi64(p11, 28), _mm256_srli_epi64(_mm256_add_epi64(m, m), 28)),
          _mm256_srli_epi64(s, 48));
      // r = (X^2 - f^2)/512 with 48 fraction bits
      const __m256i ff = _mm256_slli_epi64(_mm256_mul_epu32(f, f), 20);
      r[v] = _mm256_srli_epi64(
          _mm256_add_epi64(_mm256_add_epi64(_mm256_srli_epi64(slo[v], 28),
                                            _mm256_slli_epi64(_mm256_sub_epi64(shi[v], ff), 20)),
                           _mm256_set1_epi64x(1)),
          1);
      acc_lo[v] = _mm256_sub_epi64(_mm256_set1_epi64x(int64_t(MASK48)),
                                   _mm256_slli_epi64(_mm256_and_si256(r[v], _mm256_set1_epi64x(3)), 50));
      acc_hi[v] = _mm256_sub_epi64(zero, _mm256_srli_epi64(r[v], 2));
      t[v] = _mm256_set1_epi64x(int64_t(EXP_LEAD + int64_t(T_BIAS)));
    }
    __m256i P[VECS];
    for (int k = 0; k < 10; ++k) {
      for (int v = 0; v < VECS; ++v) {
        const __m256i lo = zelm_madd52lo_epu64(acc_lo[v], t[v], r[v]);
        const __m256i hi = zelm_madd52hi_epu64(acc_hi[v], t[v], r[v]);
        P[v] = _mm256_add_epi64(_mm256_slli_epi64(hi, 4), _mm256_srai_epi64(lo, 48));
        if (k < 9)
          t[v] = _mm256_add_epi64(P[v], _mm256_set1_epi64x(EXP_COEFFS[k] + int64_t(T_BIAS)));
      }
    }
    for (int v = 0; v < VECS; ++v) {
      const __m256i diff = _mm256_sub_epi64(
          _mm256_sub_epi64(_mm256_andnot_si256(_mm256_set1_epi64x(1), rnd[v]),
                           _mm256_set1_epi64x(int64_t((uint64_t(1) << 48) + 1))),
          P[v]);
      const __m256i accept = _mm256_srli_epi64(diff, 63);
      const __m256i nonzero = _mm256_srli_epi64(_mm256_or_si256(X[v], _mm256_sub_epi64(zero, X[v])), 63);
      const __m256i ok_v =
          _mm256_and_si256(accept, _mm256_or_si256(nonzero, _mm256_and_si256(rnd[v], _mm256_set1_epi64x(1))));
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(xs + g + 4 * v), X[v]);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(sq_lo + g + 4 * v), slo[v]);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(sq_hi + g + 4 * v), shi[v]);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(ok + g + 4 * v), ok_v);
    }
  }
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
  constexpr int BATCH = 32;
  // The fields of every chunk, read once: the limbs of the 83-bit uniform
  // value, rand48, m48 and r24.
  alignas(32) int32_t l0[BATCH], l1[BATCH], l2[BATCH], ints[BATCH];
  alignas(32) uint64_t rnd[BATCH], m48[BATCH], r24[BATCH];
  alignas(32) uint64_t xs[BATCH], sq_lo[BATCH], sq_hi[BATCH], ok[BATCH], lanes[8];
  zelm_wipe_scope wipe(l0, l1, l2, ints, rnd, m48, r24, xs, sq_lo, sq_hi, ok, lanes);
  while (acc < count && end - p >= HAETAE_GAUSS_BYTES) {
    const size_t avail = (end - p) / HAETAE_GAUSS_BYTES;
    const int n = avail < size_t(BATCH) ? int(avail) : BATCH;
    for (int i = 0; i < BATCH; ++i) {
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
    cdt_counts_avx512vl(l0, l1, l2, n, ints);
    gauss_finish_ifma(ints, rnd, m48, r24, n, xs, sq_lo, sq_hi, ok);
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

#endif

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

#if ZELM_X86_VECTOR
// haetae_fixed_mul of four samples at once with the 52-bit multiply-adds;
// only the high limb of the product is needed.  The operands fit: the
// sample limbs are below 2^48 and 2^32, the scale limbs below 2^48 and (its
// value being a few hundred) far below 2^52.
ZELM_TARGET_IFMA uint64_t
haetae_scale_samples_avx512vl(int32_t out[haetae::N], const uint64_t samples[haetae::N],
                              const uint8_t signs[haetae::N / 8], haetae_fixed scale) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i m48 = _mm256_set1_epi64x(int64_t(MASK48));
  const __m256i b0 = _mm256_set1_epi64x(int64_t(scale.lo));
  const __m256i b1 = _mm256_set1_epi64x(int64_t(scale.hi));
  const __m256i lane_shift = _mm256_setr_epi64x(0, 1, 2, 3);
  const __m256i one = _mm256_set1_epi64x(1);
  __m256i norm = zero;
  for (int i = 0; i < haetae::N; i += 4) {
    const __m256i X = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(samples + i));
    const __m256i a0 = _mm256_slli_epi64(_mm256_and_si256(X, _mm256_set1_epi64x(0xFFFFFFFF)), 16);
    const __m256i a1 = _mm256_srli_epi64(X, 32);
    const __m256i l00 = zelm_madd52lo_epu64(zero, a0, b0);
    const __m256i h00 = zelm_madd52hi_epu64(zero, a0, b0);
    const __m256i l01 = zelm_madd52lo_epu64(zero, a0, b1);
    const __m256i h01 = zelm_madd52hi_epu64(zero, a0, b1);
    const __m256i l10 = zelm_madd52lo_epu64(zero, a1, b0);
    const __m256i h10 = zelm_madd52hi_epu64(zero, a1, b0);
    const __m256i l11 = zelm_madd52lo_epu64(zero, a1, b1);
    const __m256i h11 = zelm_madd52hi_epu64(zero, a1, b1);
    // t = (a0 b0 >> 48) + bit 47 + the low 48 bits of both cross products
    __m256i t = _mm256_add_epi64(_mm256_slli_epi64(h00, 4), _mm256_srli_epi64(l00, 48));
    t = _mm256_add_epi64(t, _mm256_and_si256(_mm256_srli_epi64(l00, 47), one));
    t = _mm256_add_epi64(t, _mm256_add_epi64(_mm256_and_si256(l01, m48), _mm256_and_si256(l10, m48)));
    // m = the cross products >> 48
    const __m256i m = _mm256_add_epi64(
        _mm256_add_epi64(_mm256_slli_epi64(h01, 4), _mm256_srli_epi64(l01, 48)),
        _mm256_add_epi64(_mm256_slli_epi64(h10, 4), _mm256_srli_epi64(l10, 48)));
    const __m256i sum = _mm256_add_epi64(
        _mm256_add_epi64(_mm256_and_si256(_mm256_slli_epi64(m, 20), m48),
                         _mm256_slli_epi64(_mm256_and_si256(l11, _mm256_set1_epi64x((1 << 28) - 1)), 20)),
        _mm256_srli_epi64(_mm256_add_epi64(t, _mm256_set1_epi64x(1 << 27)), 28));
    // p11 >> 28 from its two 52-bit halves
    const __m256i p11_28 = _mm256_add_epi64(_mm256_slli_epi64(h11, 24), _mm256_srli_epi64(l11, 28));
    const __m256i hi = _mm256_add_epi64(_mm256_add_epi64(p11_28, _mm256_srli_epi64(m, 28)),
                                        _mm256_srli_epi64(sum, 48));
    const __m256i mag = _mm256_srli_epi64(_mm256_add_epi64(hi, _mm256_set1_epi64x(1 << 14)), 15);
    const __m256i neg = _mm256_and_si256(
        _mm256_srlv_epi64(_mm256_set1_epi64x((signs[i >> 3] >> (i & 7)) & 0xF), lane_shift), one);
    // (mag ^ -neg) + neg on the low 32 bits, sign-extended to 64 for the square
    const __m256i y32 = _mm256_add_epi32(_mm256_xor_si256(mag, _mm256_sub_epi64(zero, neg)), neg);
    const __m256i y = _mm256_srai_epi64(_mm256_slli_epi64(y32, 32), 32);
    const __m256i low_halves =
        _mm256_permutevar8x32_epi32(y32, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm256_castsi256_si128(low_halves));
    norm = _mm256_add_epi64(norm, _mm256_mul_epi32(y, y));
  }
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), norm);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
#endif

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
