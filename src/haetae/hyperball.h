// Fixed-point sampler of the signing mask: a point uniform in the ball of
// radius B0 in dimension (K+L)*256, with 13 fraction bits per coefficient.
//
//   int haetae_sample_gauss(const uint8_t bytes[26], uint64_t *x, haetae_fixed *square);
//     one attempt at a half-Gaussian sample (sigma 16): 1 accepted, 0 rejected;
//     x (value * 2^56) and square (value^2 * 2^68) are written either way.
//   void haetae_sample_gauss_block(uint64_t *samples, uint8_t signs[32],
//                                  haetae_fixed *sum, const uint8_t seed[64],
//                                  uint16_t nonce, int count, int drop_last);
//     count (256 or 257) accepted samples from SHAKE256(seed || nonce); stores
//     count - drop_last of them, adds all count squares to *sum (normal form).
//   template <class P>
//   uint16_t haetae_sample_hyperball(haetae_poly *y1,   // P::L polynomials
//                                    haetae_poly *y2,   // P::K polynomials
//                                    uint8_t *b, const uint8_t seed[64],
//                                    uint16_t nonce,
//                                    haetae_hyperball_cache *cache = nullptr);
//     returns the next free nonce (nonce + (K+L) per draw, modulo 2^16).
#ifndef ZELM_HAETAE_HYPERBALL_H
#define ZELM_HAETAE_HYPERBALL_H

#include <cstddef>
#include <cstdint>

#include "common/cpu.h"
#include "haetae/fixed.h"
#include "haetae/params.h"
#include "haetae/poly.h"

constexpr int HAETAE_CDT_SIZE = 166;
constexpr int HAETAE_GAUSS_BYTES = 26;

// Cumulative table of the half discrete Gaussian (sigma 16), 83-bit entries
// scaled by 2^83 as a 19-bit high part and a 64-bit low part.
struct haetae_cdt_entry {
  uint32_t hi;
  uint64_t lo;
};
inline constexpr haetae_cdt_entry haetae_cdt[HAETAE_CDT_SIZE] = {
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

// One attempt of the sampler on one chunk (for tests): returns whether it
// is accepted; *x and *square are set either way.
int haetae_sample_gauss(const uint8_t bytes[HAETAE_GAUSS_BYTES], uint64_t *x,
                        haetae_fixed *square);

// One step of the block sampler: samples from buf[*pos, end) in 26-byte
// chunks until count are accepted (*accepted counts them) or fewer than 26
// bytes remain, storing the first `stored` accepted values in out and adding
// every accepted square to *sum (lo and hi apart, not normalised); *pos ends
// after the last chunk read.  The portable code, and the AVX2 twin that
// haetae_sample_hyperball takes instead on CPUs with AVX2 (and BMI2).
void haetae_gauss_run_portable(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                               int stored, int count, int *accepted, haetae_fixed *sum);
#if ZELM_X86_VECTOR
void haetae_gauss_run_avx2(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                           int stored, int count, int *accepted, haetae_fixed *sum);
// The twin for AVX-512VL with the 52-bit multiply-adds (IFMA): the CPU has
// them when zelm_cpu_has_avx512ifma holds, and the sampler takes them when
// zelm_use_avx512ifma does.
void haetae_gauss_run_ifma(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                           int stored, int count, int *accepted, haetae_fixed *sum);
#endif
#if ZELM_ARM64
// The NEON twin for arm64, which the sampler takes when zelm_use_neon holds.
void haetae_gauss_run_neon(const uint8_t *buf, size_t *pos, size_t end, uint64_t *out,
                           int stored, int count, int *accepted, haetae_fixed *sum);
#endif

// One polynomial of the mask from 256 stored samples, their 32 sign bytes
// and the scale of the draw: coefficient i is the rounded product of sample
// i and the scale, negated when its sign bit is set.  Returns the sum of the
// squares of the coefficients.  The portable code and its AVX-512VL twin
// (for CPUs where zelm_use_avx512ifma holds).
uint64_t haetae_scale_samples_portable(int32_t out[haetae::N], const uint64_t samples[haetae::N],
                                       const uint8_t signs[haetae::N / 8], haetae_fixed scale);
#if ZELM_X86_VECTOR
uint64_t haetae_scale_samples_avx512vl(int32_t out[haetae::N], const uint64_t samples[haetae::N],
                                       const uint8_t signs[haetae::N / 8], haetae_fixed scale);
#endif

// Blocks of the next draw's samples, drawn on the lanes of the four-way
// sponge that a draw leaves free: the blocks of nonces first .. first +
// count - 1, each as the block sampler leaves it (stored samples, sign
// bytes, normalised sum of squares).  A caller that draws one mask after
// another (signing) passes the same cache to every call, starting from
// count 0; the draws are the same with or without it.
struct haetae_hyperball_cache {
  int count;
  uint16_t first;
  uint64_t samples[3][haetae::N];
  uint8_t signs[3][haetae::N / 8];
  haetae_fixed sum[3];
};

template <class P>
uint16_t haetae_sample_hyperball(haetae_poly *y1, haetae_poly *y2, uint8_t *b,
                                 const uint8_t seed[64], uint16_t nonce,
                                 haetae_hyperball_cache *cache = nullptr);

#define HAETAE_DECLARE_HYPERBALL(prefix, P)                                                \
  extern template uint16_t haetae_sample_hyperball<P>(haetae_poly *, haetae_poly *, uint8_t *, \
                                                      const uint8_t *, uint16_t,               \
                                                      haetae_hyperball_cache *);
HAETAE_VARIANTS(HAETAE_DECLARE_HYPERBALL)
#undef HAETAE_DECLARE_HYPERBALL

#endif
