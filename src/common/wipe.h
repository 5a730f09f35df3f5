// Overwriting secrets with stores the compiler may not remove.
#ifndef ZELM_COMMON_WIPE_H
#define ZELM_COMMON_WIPE_H

#include <cstddef>
#include <cstdint>

inline void secure_wipe(void *p, size_t n) {
  volatile uint8_t *v = static_cast<volatile uint8_t *>(p);
  while (n--) *v++ = 0;
}

#endif
