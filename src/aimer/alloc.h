// Heap storage of AIMer's working buffers.  Allocation reports failure by a
// null pointer, never by an exception; callers turn it into status -2.
#ifndef ZELM_AIMER_ALLOC_H
#define ZELM_AIMER_ALLOC_H

#include <cstddef>

// n bytes of uninitialised storage, or null.
void *aimer_alloc(size_t n);
// Releases storage from aimer_alloc; null is allowed.
void aimer_free(void *p);

#endif
