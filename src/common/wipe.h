// Overwriting secrets with stores the compiler may not remove.
#ifndef ZELM_COMMON_WIPE_H
#define ZELM_COMMON_WIPE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void secure_wipe(void *p, size_t n) {
#if defined(__GNUC__) || defined(__clang__)
  // A full-width memset, then a barrier that claims to read the memory, so
  // the stores cannot be treated as dead.
  std::memset(p, 0, n);
  __asm__ __volatile__("" : : "r"(p) : "memory");
#else
  volatile uint8_t *v = static_cast<volatile uint8_t *>(p);
  while (n--) *v++ = 0;
#endif
}

#endif
