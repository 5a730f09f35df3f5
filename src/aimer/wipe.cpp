// Zeroing of AIMer's working storage before it is released.
#include "aimer/alloc.h"

#include <cstring>

namespace {
// Called through a volatile pointer so that the zeroing cannot be dropped as
// a dead store before the release.
void *(*const volatile aimer_memset)(void *, int, size_t) = std::memset;
}  // namespace

void aimer_wipe(void *p, size_t n) { aimer_memset(p, 0, n); }

void aimer_free_wiped(void *p, size_t n) {
  if (p != nullptr) aimer_memset(p, 0, n);
  aimer_free(p);
}
