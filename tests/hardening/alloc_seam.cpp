#include "alloc_seam.h"

#include <cstdlib>

#include "aimer/alloc.h"

namespace alloc_seam {

thread_local unsigned long calls = 0, fail_at = 0;
thread_local long live = 0;

void arm(unsigned long k) {
  calls = 0;
  fail_at = k;
}

}  // namespace alloc_seam

void *aimer_alloc(size_t n) {
  using namespace alloc_seam;
  calls++;
  // Counted before the check, so failed calls also advance the count.
  if (fail_at != 0 && calls >= fail_at) return nullptr;
  // Zero-byte requests take one byte, so a success is never null.
  void *p = std::malloc(n == 0 ? 1 : n);
  if (p != nullptr) live++;
  return p;
}

void aimer_free(void *p) {
  if (p == nullptr) return;
  alloc_seam::live--;
  std::free(p);
}
