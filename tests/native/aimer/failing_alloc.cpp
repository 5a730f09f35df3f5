// Strong definitions of the AIMer heap seam for this test program.
#include "aimer/failing_alloc.h"

#include <cstdlib>

#include "aimer/alloc.h"

namespace {
// The counters are thread_local, so arming only affects allocations made by the same thread.
thread_local unsigned long fail_at = 0;
thread_local unsigned long calls = 0;
thread_local long live = 0;
}  // namespace

void failing_alloc_arm(unsigned long k) {
  fail_at = k;
  calls = 0;
}
unsigned long failing_alloc_calls() { return calls; }
long failing_alloc_live() { return live; }

void *aimer_alloc(size_t n) {
  ++calls;
  // The refused call still counts, and live rises only for a real block; for example, after arm(2)
  // the first call mallocs and the second returns null.
  if (fail_at != 0 && calls == fail_at) return nullptr;
  void *p = std::malloc(n);
  if (p != nullptr) ++live;
  return p;
}

void aimer_free(void *p) {
  if (p != nullptr) --live;
  std::free(p);
}
