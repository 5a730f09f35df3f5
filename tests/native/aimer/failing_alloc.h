// A test allocator in place of AIMer's heap seam: counts calls and can be
// told to fail on the k-th one from now.
#ifndef ZELM_TEST_AIMER_FAILING_ALLOC_H
#define ZELM_TEST_AIMER_FAILING_ALLOC_H

#include <cstddef>

// The k-th aimer_alloc call from now (1-based) returns null; 0 disarms.
void failing_alloc_arm(unsigned long k);
// aimer_alloc calls since the last arming.
unsigned long failing_alloc_calls();
// Blocks obtained and not yet released.
long failing_alloc_live();

#endif
