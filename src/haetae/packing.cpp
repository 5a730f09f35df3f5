/*
 * Packs each of the 256 coefficients into bits bits, lowest first, through a 64-bit accumulator,
 * and unpacks them as unsigned values below 2^bits.
 */
#include "haetae/packing.h"

void haetae_pack_bits(uint8_t *out, const haetae_poly *a, int bits) {
  const uint32_t mask = (1u << bits) - 1;
  uint64_t acc = 0;
  int have = 0;
  size_t pos = 0;
  for (int i = 0; i < haetae::N; ++i) {
    acc |= static_cast<uint64_t>(static_cast<uint32_t>(a->coeffs[i]) & mask) << have;
    have += bits;
    // 256*bits is a multiple of eight, so no bits are left unwritten.
    while (have >= 8) {
      out[pos++] = static_cast<uint8_t>(acc);
      acc >>= 8;
      have -= 8;
    }
  }
}

void haetae_unpack_bits(haetae_poly *a, const uint8_t *in, int bits) {
  const uint32_t mask = (1u << bits) - 1;
  uint64_t acc = 0;
  int have = 0;
  size_t pos = 0;
  for (int i = 0; i < haetae::N; ++i) {
    // Exactly 32*bits bytes are read in all.
    while (have < bits) {
      acc |= static_cast<uint64_t>(in[pos++]) << have;
      have += 8;
    }
    a->coeffs[i] = static_cast<int32_t>(acc & mask);
    acc >>= bits;
    have -= bits;
  }
}
