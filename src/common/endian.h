// Little-endian 64-bit loads and stores at any alignment.  On little-endian
// hosts a plain copy is the load; elsewhere the bytes are assembled one by one.
#ifndef ZELM_COMMON_ENDIAN_H
#define ZELM_COMMON_ENDIAN_H

#include <cstdint>
#include <cstring>

inline uint64_t load64_le(const uint8_t *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint64_t r;
  std::memcpy(&r, p, 8);
  return r;
#else
  uint64_t r = 0;
  for (int i = 7; i >= 0; i--) r = (r << 8) | p[i];
  return r;
#endif
}

inline void store64_le(uint8_t *p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &v, 8);
#else
  for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
#endif
}

#endif
