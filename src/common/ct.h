// Marking secret and public memory for the constant-time check.
//
// In an ordinary build both calls compile to nothing.  Built with
// ZELM_CT_VALGRIND and run under valgrind's memcheck, zelm_ct_poison makes
// memory "undefined", so that memcheck reports every branch and every memory
// index that depends on it; zelm_ct_unpoison declares a value public again
// where the scheme reveals it by design (a rejection outcome, a published
// seed).  Each unpoison in scheme code carries a one-line reason.
//
// Built with ZELM_CT_MSAN (clang -fsanitize=memory, tests/hardening/
// ct_msan.cpp) the same calls poison and unpoison MemorySanitizer's shadow,
// which follows AVX-512, IFMA and GFNI code that valgrind cannot run; the
// few instructions it does not follow are modelled in common/ct_vec.h.
// There the environment variable ZELM_CT_NO_DECLASSIFY=1 turns every
// declassification into a no-op, to show that the check sees the decisions
// the schemes reveal.
#ifndef ZELM_COMMON_CT_H
#define ZELM_COMMON_CT_H

#include <cstddef>

#if defined(ZELM_CT_VALGRIND) && defined(ZELM_CT_MSAN)
#error "ZELM_CT_VALGRIND and ZELM_CT_MSAN exclude each other"
#endif

#ifdef ZELM_CT_VALGRIND
#include <valgrind/memcheck.h>
#endif
#ifdef ZELM_CT_MSAN
#include <cstdlib>

#include <sanitizer/msan_interface.h>
#endif

inline void zelm_ct_poison(const volatile void *p, size_t n) {
#if defined(ZELM_CT_VALGRIND)
  (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#elif defined(ZELM_CT_MSAN)
  __msan_poison(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void zelm_ct_unpoison(const volatile void *p, size_t n) {
#if defined(ZELM_CT_VALGRIND)
  (void)VALGRIND_MAKE_MEM_DEFINED(p, n);
#elif defined(ZELM_CT_MSAN)
  __msan_unpoison(p, n);
#else
  (void)p;
  (void)n;
#endif
}

// A declassification in scheme code: zelm_ct_unpoison, except in a
// ZELM_CT_MSAN build run with ZELM_CT_NO_DECLASSIFY=1.
inline void zelm_ct_declassify(const volatile void *p, size_t n) {
#ifdef ZELM_CT_MSAN
  static const bool off = [] {
    const char *e = std::getenv("ZELM_CT_NO_DECLASSIFY");
    return e != nullptr && e[0] == '1';
  }();
  if (off) return;
#endif
  zelm_ct_unpoison(p, n);
}

#endif
