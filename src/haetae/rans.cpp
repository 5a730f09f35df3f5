#include "haetae/rans.h"

#include <cstring>

size_t haetae_rans_encode(uint8_t *out, size_t capacity, const haetae_poly *v, size_t n,
                          const haetae_rans_table &table) {
  // Every code ends in a 4-byte state; with at least 4 free bytes at the top of
  // each step, the (at most two) renormalisation bytes always stay inside out.
  if (capacity < 4) return 0;
  size_t front = capacity;  // bytes are written towards the start of out
  uint32_t x = HAETAE_RANS_LOW;
  for (size_t i = n; i-- > 0;) {
    const int64_t off =
        static_cast<int64_t>(v[i / haetae::N].coeffs[i % haetae::N]) - table.vmin;
    if (off < 0 || off >= 512 || table.index_of[off] < 0) return 0;
    const int s = table.index_of[off];
    const uint32_t f = table.freq[s];
    // At most two bytes: x < 2^31 and f << 21 >= 2^21.
    while (x >= (f << 21)) {
      out[--front] = static_cast<uint8_t>(x);
      x >>= 8;
    }
    if (front < 4) return 0;
    x = (x / f) * 1024 + (x % f) + table.start[s];
  }
  for (int k = 3; k >= 0; --k) out[--front] = static_cast<uint8_t>(x >> (8 * k));
  const size_t len = capacity - front;
  std::memmove(out, out + front, len);
  return len;
}

int haetae_rans_decode(haetae_poly *v, size_t n, const haetae_rans_table &table,
                       const uint8_t *code, size_t len) {
  if (len < 4) return 1;
  uint32_t x = static_cast<uint32_t>(code[0]) | (static_cast<uint32_t>(code[1]) << 8) |
               (static_cast<uint32_t>(code[2]) << 16) |
               (static_cast<uint32_t>(code[3]) << 24);
  if (x < HAETAE_RANS_LOW || x >= (1u << 31)) return 1;
  size_t pos = 4;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t slot = x & 1023;
    const int s = table.symbol[slot];
    v[i / haetae::N].coeffs[i % haetae::N] = table.value[s];
    x = table.freq[s] * (x >> 10) + slot - table.start[s];
    // Bounded by the code length: every pass consumes one byte.
    while (x < HAETAE_RANS_LOW && pos < len) x = (x << 8) | code[pos++];
  }
  return (x == HAETAE_RANS_LOW && pos == len) ? 0 : 1;
}
