// Parameter sets of the three HAETAE modes.  Scheme code is written once as
// templates over one of these structs.
#ifndef ZELM_HAETAE_PARAMS_H
#define ZELM_HAETAE_PARAMS_H

#include <cstddef>
#include <cstdint>

namespace haetae {

constexpr int N = 256;
constexpr int32_t Q = 64513;
constexpr int32_t DQ = 2 * Q;

}  // namespace haetae

// Key-generation candidates before giving up with -1, in every mode: a
// candidate passes the spectral test with probability 0.1037, 0.0989 and
// 0.1000 in modes 2, 3 and 5 (3,000 keys each: 28,935, 30,340 and 29,999
// candidates); 1024 candidates all fail with probability below 2^-139 even
// five standard errors below those rates.
constexpr int haetae_keygen_attempts = 1024;

struct haetae_params_mode2 {
  static constexpr int K = 2;
  static constexpr int L = 4;
  static constexpr int M = L - 1;  // polynomials of the secret s1
  static constexpr int ETA = 1;
  static constexpr int TAU = 58;
  static constexpr int SPECTRAL_TAU = TAU;  // weight of the larger spectral values
  static constexpr int32_t ALPHA_H = 512;
  static constexpr int32_t HIGHBITS_MOD = (haetae::DQ - 2) / ALPHA_H;  // 252
  static constexpr int KEYGEN_NONCE_STEP = 5;
  static constexpr double KEYGEN_BOUND = 611098.665984;
  static constexpr int SPECTRAL_M = 5;
  static constexpr int SPECTRAL_SMALL_WEIGHT = 24;
  static constexpr int HYPERBALL_NONCE_STEP = 6;
  // Signing attempts (hyperball samples) before signing gives up with -1.  An attempt of an
  // honest key is accepted with probability 0.1687 (10,000 signatures, 59,262 attempts),
  // at least 0.161 five standard errors below; 640 attempts all fail with probability
  // below 2^-162 (505 would reach 2^-128).
  static constexpr int SIGN_ATTEMPTS = 640;
  static constexpr uint64_t S0 = 80658615;
  static constexpr uint64_t INVSQRT_C_HI = 0x9CAA55;
  static constexpr uint64_t INVSQRT_C_LO = 0x693861AD937B;
  static constexpr uint64_t INVSQRT_K_LO = 0x770077E2E41A;
  static constexpr uint64_t INVSQRT_K_HI = 0x1162;
  static constexpr uint64_t B0SQ = 96944109;
  static constexpr uint64_t B1SQ = 96805527;
  static constexpr uint64_t B2SQ = 163265017;
  static constexpr size_t CHALLENGE_HASH_INPUT = K * 288 + 32;  // 608
  static constexpr int Z1_ALPHABET = 6;   // coded high bits of z1 in -6..6
  static constexpr int HINT_ALPHABET = 6; // coded hint in -6..6
  static constexpr size_t Z1_BASE_LENGTH = 132;
  static constexpr size_t HINT_BASE_LENGTH = 7;
  static constexpr size_t SIGNATURE_BYTES = 1474;
  // b-hat (NTT domain, 16 bits) in the public key instead of b1 (15 bits)
  static constexpr bool PUBLIC_B_HAT = false;
  static constexpr int E_BITS = 3;  // bits per packed coefficient of e
  static constexpr size_t CODE_ROOM = SIGNATURE_BYTES - 32 - 256 * L - 2;
  // rANS frequency tables (sum 1024) of the coded high bits of z1 and hint.
  static constexpr int32_t Z1_VALUES[13] = {-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6};
  static constexpr uint32_t Z1_FREQ[13] = {1, 1, 1, 5, 58, 246, 398, 247, 59, 5, 1, 1, 1};
  static constexpr int32_t HINT_VALUES[13] = {0,   1,   2,   3,   4,   5,  6,
                                              246, 247, 248, 249, 250, 251};
  static constexpr uint32_t HINT_FREQ[13] = {382, 246, 65, 7, 1, 1, 1,
                                             1,   1,   1,  7, 65, 246};
};

struct haetae_params_mode3 {
  static constexpr int K = 3;
  static constexpr int L = 6;
  static constexpr int M = L - 1;
  static constexpr int ETA = 1;
  static constexpr int TAU = 80;
  static constexpr int SPECTRAL_TAU = TAU;
  static constexpr int32_t ALPHA_H = 512;
  static constexpr int32_t HIGHBITS_MOD = (haetae::DQ - 2) / ALPHA_H;  // 252
  static constexpr int KEYGEN_NONCE_STEP = 8;
  static constexpr double KEYGEN_BOUND = 852505.049344;
  static constexpr int SPECTRAL_M = 4;
  static constexpr int SPECTRAL_SMALL_WEIGHT = 16;
  static constexpr int HYPERBALL_NONCE_STEP = 9;
  // Signing attempts (hyperball samples) before signing gives up with -1.  An attempt of an
  // honest key is accepted with probability 0.2019 (10,000 signatures, 49,520 attempts),
  // at least 0.193 five standard errors below; 576 attempts all fail with probability
  // below 2^-178 (414 would reach 2^-128).
  static constexpr int SIGN_ATTEMPTS = 576;
  static constexpr uint64_t S0 = 150036340;
  static constexpr uint64_t INVSQRT_C_HI = 0x7FF1C8;
  static constexpr uint64_t INVSQRT_C_LO = 0x7AD215218533;
  static constexpr uint64_t INVSQRT_K_LO = 0x1A2935CFAE68;
  static constexpr uint64_t INVSQRT_K_HI = 0x978;
  static constexpr uint64_t B0SQ = 335438492;
  static constexpr uint64_t B1SQ = 335171879;
  static constexpr uint64_t B2SQ = 479901314;
  static constexpr size_t CHALLENGE_HASH_INPUT = K * 288 + 32;  // 896
  static constexpr int Z1_ALPHABET = 8;
  static constexpr int HINT_ALPHABET = 8;
  static constexpr size_t Z1_BASE_LENGTH = 376;
  static constexpr size_t HINT_BASE_LENGTH = 127;
  static constexpr size_t SIGNATURE_BYTES = 2349;
  // b-hat (NTT domain, 16 bits) in the public key instead of b1 (15 bits)
  static constexpr bool PUBLIC_B_HAT = false;
  static constexpr int E_BITS = 3;  // bits per packed coefficient of e
  static constexpr size_t CODE_ROOM = SIGNATURE_BYTES - 32 - 256 * L - 2;
  // rANS frequency tables (sum 1024) of the coded high bits of z1 and hint.
  static constexpr int32_t Z1_VALUES[17] = {-8, -7, -6, -5, -4, -3, -2, -1, 0,
                                            1,  2,  3,  4,  5,  6,  7,  8};
  static constexpr uint32_t Z1_FREQ[17] = {1,   1,   1,  1, 8, 37, 112, 216, 269,
                                           216, 112, 38, 8, 1, 1,  1,   1};
  static constexpr int32_t HINT_VALUES[17] = {0,   1,   2,   3,   4,   5,   6,   7,  8,
                                              244, 245, 246, 247, 248, 249, 250, 251};
  static constexpr uint32_t HINT_FREQ[17] = {266, 213, 113, 40, 9, 1,  1,   1,  1,
                                             1,   1,   1,   1,  9, 40, 113, 213};
};

struct haetae_params_mode5 {
  static constexpr int K = 4;
  static constexpr int L = 7;
  static constexpr int M = L - 1;
  static constexpr int ETA = 1;
  static constexpr int TAU = 0;  // balanced challenge: weight at most 128
  static constexpr int32_t ALPHA_H = 256;
  static constexpr int32_t HIGHBITS_MOD = (haetae::DQ - 2) / ALPHA_H;  // 504
  static constexpr int KEYGEN_NONCE_STEP = 10;
  static constexpr double KEYGEN_BOUND = 778065.1264000001;
  static constexpr int SPECTRAL_M = 3;
  static constexpr int SPECTRAL_TAU = 128;  // weight of the larger spectral values
  static constexpr int SPECTRAL_SMALL_WEIGHT = 0;
  static constexpr int HYPERBALL_NONCE_STEP = 11;
  // Signing attempts (hyperball samples) before signing gives up with -1.  An attempt of an
  // honest key is accepted with probability 0.1651 (10,000 signatures, 60,583 attempts),
  // at least 0.157 five standard errors below; 704 attempts all fail with probability
  // below 2^-174 (518 would reach 2^-128).
  static constexpr int SIGN_ATTEMPTS = 704;
  static constexpr uint64_t S0 = 183039289;
  static constexpr uint64_t INVSQRT_C_HI = 0x73BD3F;
  static constexpr uint64_t INVSQRT_C_LO = 0x5768588EED31;
  static constexpr uint64_t INVSQRT_K_LO = 0x700FF3E8890D;
  static constexpr uint64_t INVSQRT_K_HI = 0x702;
  static constexpr uint64_t B0SQ = 499239142;
  static constexpr uint64_t B1SQ = 498849991;
  static constexpr uint64_t B2SQ = 597386433;
  static constexpr size_t CHALLENGE_HASH_INPUT = K * 288 + 32;  // 1184
  static constexpr int Z1_ALPHABET = 9;
  static constexpr int HINT_ALPHABET = 16;
  static constexpr size_t Z1_BASE_LENGTH = 501;
  static constexpr size_t HINT_BASE_LENGTH = 358;
  static constexpr size_t SIGNATURE_BYTES = 2948;
  // b-hat (NTT domain, 16 bits) in the public key instead of b1 (15 bits)
  static constexpr bool PUBLIC_B_HAT = true;
  static constexpr int E_BITS = 2;  // bits per packed coefficient of e
  static constexpr size_t CODE_ROOM = SIGNATURE_BYTES - 32 - 256 * L - 2;
  // rANS frequency tables (sum 1024) of the coded high bits of z1 and hint.
  static constexpr int32_t Z1_VALUES[19] = {-9, -8, -7, -6, -5, -4, -3, -2, -1, 0,
                                            1,  2,  3,  4,  5,  6,  7,  8,  9};
  static constexpr uint32_t Z1_FREQ[19] = {1,   1,   1,  1,  2, 13, 48, 118, 204, 245,
                                           204, 118, 48, 14, 2, 1,  1,  1,   1};
  static constexpr int32_t HINT_VALUES[33] = {
      0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15, 16,
      488, 489, 490, 491, 492, 493, 494, 495, 496, 497, 498, 499, 500, 501, 502, 503};
  static constexpr uint32_t HINT_FREQ[33] = {122, 117, 102, 81, 59, 39, 23, 13, 6, 3,  1,
                                             1,   1,   1,   1,  1,  1,  1,  1,  1, 1,  1,
                                             1,   1,   3,   6,  13, 24, 39, 59, 81, 102, 118};
};

// Every mode, as X(prefix of its entry points, parameter struct): the
// registry's rows and the entry points are generated from this list.
#define HAETAE_VARIANTS(X) \
  X(haetae2, haetae_params_mode2)  \
  X(haetae3, haetae_params_mode3)  \
  X(haetae5, haetae_params_mode5)

// Sizes that follow from a mode.  Public key: seed, then b1 (15 bits) or
// b-hat (16 bits); secret key: public key, s1 (2 bits), e (E_BITS bits) and
// the 32-byte signing key.  Signatures have the mode's fixed length.
template <class P>
struct haetae_sizes {
  static constexpr size_t public_key_bytes = 32 + P::K * 32 * (P::PUBLIC_B_HAT ? 16 : 15);
  static constexpr size_t secret_key_bytes =
      public_key_bytes + P::M * 64 + P::K * 32 * P::E_BITS + 32;
  static constexpr size_t signature_bytes = P::SIGNATURE_BYTES;
};

#endif
