// The one place where AIMer touches the heap.  aimer_alloc and aimer_free are
// weak so that a test program can put an allocator in their place that fails
// on a chosen call and so drive every out-of-memory path.
#include "aimer/alloc.h"

#include <cstdlib>
#include <cstring>

__attribute__((weak)) void *aimer_alloc(size_t n) { return std::malloc(n); }

__attribute__((weak)) void aimer_free(void *p) { std::free(p); }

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
