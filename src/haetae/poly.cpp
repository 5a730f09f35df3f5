#include "haetae/poly.h"

#include "common/cpu.h"

using haetae::N;
using haetae::Q;

// 426^brv(k) * 2^32 mod q, centered, where 426 is a primitive 512-th root of
// unity and brv reverses 8 bits; entry 0 is unused.
const int32_t haetae_zetas[N] = {
    0, 26964, -16505, 22229, 30746, 20243, 19064, -31218,
    9395, -30985, 22859, -8851, 32144, 13744, 21408, 17599,
    -16039, -22946, 6241, -19553, 10681, 22935, 22431, -29104,
    28147, -27527, -29133, -20035, 20143, -11361, 30820, 25252,
    -22562, -6789, -10049, 9383, 16304, -12296, 16446, 18239,
    -1296, -19725, -32076, 11782, -17941, 29643, -8577, 7893,
    -21464, -19646, -15130, -2391, 30608, -23970, -16608, 19616,
    -7941, 26533, -19129, 27690, 7597, -11459, 10615, -9430,
    11591, 7814, 12697, 32114, -3761, -9604, 19813, 20353,
    17456, -16267, -19555, 598, -29942, 4538, 835, 15546,
    3970, -27685, 1488, 8311, -12442, 31352, -17631, 1806,
    -5342, 9790, 29068, 16507, -29051, 22131, 6759, 15510,
    -14941, 28710, 1160, -31327, 24985, 11261, -10623, -27727,
    21502, 18731, -16186, -4127, -18832, 12050, -14501, 7929,
    29563, -31064, 5913, 5322, -16405, 2844, 29439, 5876,
    -9522, -18586, -9874, 23844, 30362, -21442, 9560, 17671,
    -27989, 3350, 787, -13857, 1657, -21224, -7374, -9190,
    2464, 25555, -3529, -28772, 16588, -15739, 23475, 13666,
    5764, 30980, 13633, -7401, -30317, 28847, 7682, -11808,
    -8796, 14864, -24162, -19194, 689, -1311, -31332, -16319,
    1025, 10971, -23016, -2648, -21900, -12543, -25921, 28254,
    28521, -16160, 12380, -12882, -30332, -16630, 23439, 7742,
    17182, 17494, 5920, 13642, 7382, -18166, 21422, -30274,
    -28190, 13283, -20316, -9939, 10672, 21454, 6080, -17374,
    -29735, -25912, -10170, 3808, 10639, -26985, -10865, 25636,
    17261, -26851, -8253, -3304, 18282, -2202, -31368, -22243,
    13882, 12069, -11242, -7729, -10226, 1761, -27298, -4800,
    -17737, -22805, -3528, 65, 10770, 8908, -23751, 26934,
    21921, -27010, -21944, 8889, -1035, 23224, -9488, -5823,
    -994, -20206, 7655, -16251, -22820, -27740, 15822, 23078,
    13803, -8099, 2931, 9217, -21126, -14203, 25492, -12831,
    7947, 17463, -12979, 29003, 31612, 26554, 8241, -20175,};

void haetae_reduce_mod_q(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] = haetae_mod_q(a->coeffs[i]);
}

void haetae_reduce_mod_2q(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] = haetae_mod_2q(a->coeffs[i]);
}

void haetae_center_mod_2q(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] = haetae_center_2q(a->coeffs[i]);
}

void haetae_caddq(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] += haetae_sign_mask(a->coeffs[i]) & Q;
}

namespace {

// The transforms are written once and compiled twice: portable, and for AVX2
// (where the butterflies of the longer layers run as vectors).
__attribute__((always_inline)) inline void ntt_body(haetae_poly *p) {
  int32_t *a = p->coeffs;
  int k = 0;
  for (int len = 128; len > 0; len >>= 1) {
    for (int start = 0; start < N; start += 2 * len) {
      const int64_t zeta = haetae_zetas[++k];
      for (int j = start; j < start + len; ++j) {
        const int32_t t = haetae_montgomery_reduce(zeta * a[j + len]);
        a[j + len] = a[j] - t;
        a[j] = a[j] + t;
      }
    }
  }
}

__attribute__((always_inline)) inline void invntt_body(haetae_poly *p) {
  int32_t *a = p->coeffs;
  int k = N;
  for (int len = 1; len < N; len <<= 1) {
    for (int start = 0; start < N; start += 2 * len) {
      const int64_t zeta = -haetae_zetas[--k];
      for (int j = start; j < start + len; ++j) {
        const int32_t t = a[j];
        a[j] = t + a[j + len];
        a[j + len] = haetae_montgomery_reduce(zeta * (t - a[j + len]));
      }
    }
  }
  for (int j = 0; j < N; ++j)
    a[j] = haetae_montgomery_reduce(static_cast<int64_t>(haetae::INVNTT_SCALE) * a[j]);
}

}  // namespace

void haetae_ntt_portable(haetae_poly *p) { ntt_body(p); }
void haetae_invntt_portable(haetae_poly *p) { invntt_body(p); }

#if ZELM_X86_VECTOR
__attribute__((target("avx2"))) void haetae_ntt_avx2(haetae_poly *p) { ntt_body(p); }
__attribute__((target("avx2"))) void haetae_invntt_avx2(haetae_poly *p) { invntt_body(p); }
#endif

void haetae_ntt(haetae_poly *p) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_ntt_avx2(p);
#endif
  haetae_ntt_portable(p);
}

void haetae_invntt(haetae_poly *p) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx2()) return haetae_invntt_avx2(p);
#endif
  haetae_invntt_portable(p);
}

void haetae_pointwise_montgomery(haetae_poly *out, const haetae_poly *a,
                                 const haetae_poly *b) {
  for (int i = 0; i < N; ++i)
    out->coeffs[i] = haetae_montgomery_reduce(static_cast<int64_t>(a->coeffs[i]) *
                                              b->coeffs[i]);
}

void haetae_matrix_row_product(haetae_poly *out, const haetae_poly *row,
                               const haetae_poly *vec, int count) {
  haetae_pointwise_montgomery(out, &row[0], &vec[0]);
  for (int j = 1; j < count; ++j)
    for (int i = 0; i < N; ++i)
      out->coeffs[i] += haetae_montgomery_reduce(
          static_cast<int64_t>(row[j].coeffs[i]) * vec[j].coeffs[i]);
}

void haetae_round13(haetae_poly *a) {
  for (int i = 0; i < N; ++i) a->coeffs[i] = (a->coeffs[i] + 4096) >> 13;
}

void haetae_lsb_decompose(haetae_poly *b1, haetae_poly *b0, const haetae_poly *a) {
  for (int i = 0; i < N; ++i) {
    const int32_t v = a->coeffs[i];
    const int32_t lsb = v & 1;
    const int32_t low = lsb - 2 * (lsb & (v >> 1));
    b0->coeffs[i] = low;
    b1->coeffs[i] = (v - low) >> 1;
  }
}

void haetae_lift_mod_2q(haetae_poly *out, const haetae_poly *v,
                        const haetae_poly *parity) {
  for (int i = 0; i < N; ++i) {
    const int32_t x = v->coeffs[i];
    const int32_t p = parity ? parity->coeffs[i] : 0;
    out->coeffs[i] = haetae_mod_2q(x + Q * ((x ^ p) & 1));
  }
}

void haetae_split_z1(haetae_poly *low, haetae_poly *high, const haetae_poly *z) {
  for (int i = 0; i < N; ++i) {
    const int32_t v = z->coeffs[i];
    int32_t lo = v & 255;
    lo -= 256 & haetae_sign_mask(127 - lo);
    low->coeffs[i] = lo;
    high->coeffs[i] = (v + 128) >> 8;
  }
}
