// Helpers shared by HAETAE's native tests.
#ifndef ZELM_TESTS_HAETAE_TEST_UTIL_H
#define ZELM_TESTS_HAETAE_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "haetae/fft.h"
#include "haetae/hyperball.h"

// A fixed sequence of 32-bit test words from a seed: the high halves of a
// 64-bit linear congruential generator.
struct haetae_test_words {
  uint64_t state;
  uint32_t operator()() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return uint32_t(state >> 32);
  }
};

// A stream of 600 chunks (at offset 7 of the buffer) for the Gaussian stream
// loops: random chunks, and chunks whose 83-bit value sits on, just below and
// just above table entries (where the limb borrows decide the count), and
// chunks at the edges of the rest of the sampler: the largest 83-bit value
// (past every entry), fraction fields all zero and all ones, and a zero sample
// with either value of the bit that keeps one half of zero.
inline std::vector<uint8_t> haetae_edge_stream() {
  std::vector<uint8_t> buf(26 * 600);
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (uint8_t &v : buf) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    v = uint8_t(state >> 56);
  }
  for (int i = 0; i < 3 * HAETAE_CDT_SIZE; ++i) {
    const haetae_cdt_entry &e = haetae_cdt[i / 3];
    const uint64_t delta = uint64_t(i % 3) - 1;  // -1, 0, +1
    const uint64_t lo = e.lo + delta;
    const uint64_t carry = (i % 3 == 2 && lo == 0) ? 1 : 0;
    const uint64_t borrow = (i % 3 == 0 && e.lo == 0) ? 1 : 0;
    const uint64_t hi = e.hi + carry - borrow;
    uint8_t *c = buf.data() + 7 + 26 * (100 + i);  // chunk 100 + i
    for (int b = 0; b < 8; ++b) c[b] = uint8_t(lo >> (8 * b));
    c[8] = uint8_t(hi);
    c[9] = uint8_t(hi >> 8);
    c[10] = uint8_t((c[10] & 0xF8) | ((hi >> 16) & 7));
  }
  for (int i = 0; i < 8; ++i) {
    uint8_t *c = buf.data() + 7 + 26 * (600 - 9 + i);
    std::memset(c, (i & 1) ? 0xFF : 0x00, 26);
    if (i >= 2) std::memset(c, (i & 2) ? 0xFF : 0x00, 11);
    if (i >= 4) c[11] = uint8_t(i & 1);
  }
  return buf;
}

// The transform as its definition states it, one stage per pass: every
// partial product rounded on its own in 64 bits, sums wrapping in 32 bits.
inline void haetae_fft_by_stages(haetae_complex v[256]) {
  const auto round16 = [](int64_t x) { return (x + 32768) >> 16; };
  for (int s = 1; s <= 8; ++s) {
    const int half = 1 << (s - 1);
    for (int b = 0; b < 256; b += 2 * half)
      for (int j = 0; j < half; ++j) {
        const haetae_complex w = haetae_fft_twist[j << (9 - s)];
        const haetae_complex x = v[b + j], y = v[b + j + half];
        const int32_t tre = int32_t(round16(int64_t(w.re) * y.re) - round16(int64_t(w.im) * y.im));
        const int32_t tim = int32_t(round16(int64_t(w.re) * y.im) + round16(int64_t(w.im) * y.re));
        v[b + j] = {int32_t(uint32_t(x.re) + uint32_t(tre)), int32_t(uint32_t(x.im) + uint32_t(tim))};
        v[b + j + half] = {int32_t(uint32_t(x.re) - uint32_t(tre)),
                           int32_t(uint32_t(x.im) - uint32_t(tim))};
      }
  }
}

// The accumulation of squared magnitudes as defined: twist into bit-reversed
// positions, the stage-by-stage transform, rounded squares added in 32 bits.
inline void haetae_spectral_add_by_stages(int32_t acc[256], const int32_t c[256]) {
  haetae_complex v[256];
  for (int i = 0; i < 256; ++i)
    v[haetae_brv8[i]] = {int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].re)),
                         int32_t(uint32_t(c[i]) * uint32_t(haetae_fft_twist[i].im))};
  haetae_fft_by_stages(v);
  for (int k = 0; k < 256; ++k) {
    const int64_t sq = ((int64_t(v[k].re) * v[k].re + 32768) >> 16) +
                       ((int64_t(v[k].im) * v[k].im + 32768) >> 16);
    acc[k] = int32_t(uint32_t(acc[k]) + uint32_t(uint64_t(sq)));
  }
}

#endif
