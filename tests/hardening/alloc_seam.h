// A counting allocator in place of AIMer's aimer_alloc/aimer_free (the
// library's own definitions sit alone in src/aimer/alloc.cpp, which the
// native build links last from a static library of its own, so a program
// that links this file gets these instead).  The programs that inject
// allocation failures use it: it fails the k-th allocation from arming on
// (and every later one) and tracks what is live.  Counts are per thread.
#ifndef ZELM_HARDENING_ALLOC_SEAM_H
#define ZELM_HARDENING_ALLOC_SEAM_H

namespace alloc_seam {

extern thread_local unsigned long calls;    // allocations since arm()
extern thread_local unsigned long fail_at;  // 0: none fails
extern thread_local long live;              // allocated and not yet freed

// Restarts the count; allocation k (1-based) and later ones fail, none when
// k is 0.
void arm(unsigned long k);

}  // namespace alloc_seam

#endif
