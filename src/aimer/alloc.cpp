// The one place where AIMer takes memory from the heap.  These two functions
// sit alone in this file on purpose: a test program that wants to fail a
// chosen allocation links its own aimer_alloc and aimer_free instead of this
// object (the native build keeps it in a static library of its own, which the
// linker opens only when nothing else defines them).  The package links it
// like any other source: the definitions are ordinary, never weak, so every
// platform's linker resolves them.
#include "aimer/alloc.h"

#include <cstdlib>

void *aimer_alloc(size_t n) { return std::malloc(n); }

void aimer_free(void *p) { std::free(p); }
