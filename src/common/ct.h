// Marking secret and public memory for the constant-time check.
//
// In an ordinary build both calls compile to nothing.  Built with
// ZELM_CT_VALGRIND and run under valgrind's memcheck, zelm_ct_poison makes
// memory "undefined", so that memcheck reports every branch and every memory
// index that depends on it; zelm_ct_unpoison declares a value public again
// where the scheme reveals it by design (a rejection outcome, a published
// seed).  Each unpoison in scheme code carries a one-line reason.
#ifndef ZELM_COMMON_CT_H
#define ZELM_COMMON_CT_H

#include <cstddef>

#ifdef ZELM_CT_VALGRIND
#include <valgrind/memcheck.h>
#endif

inline void zelm_ct_poison(const volatile void *p, size_t n) {
#ifdef ZELM_CT_VALGRIND
  (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void zelm_ct_unpoison(const volatile void *p, size_t n) {
#ifdef ZELM_CT_VALGRIND
  (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#else
  (void)p;
  (void)n;
#endif
}

#endif
