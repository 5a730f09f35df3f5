// Deterministic random source for native builds: AES-256 CTR_DRBG as used by
// post-quantum known-answer tests.  It stands in for the OS random source, so
// every entry point draws from it through random_bytes.
#ifndef ZELM_TEST_RNG_H
#define ZELM_TEST_RNG_H

#include <cstddef>
#include <cstdint>

struct ctr_drbg {
  uint8_t key[32];
  uint8_t v[16];
};

void ctr_drbg_init(ctr_drbg *d, const uint8_t entropy[48]);
void ctr_drbg_randombytes(ctr_drbg *d, uint8_t *out, size_t n);

// The generator behind random_bytes (one per thread).  Built with
// ZELM_CT_VALGRIND, every byte it hands out is marked undefined for memcheck
// (common/ct.h), so that secret-dependent branches and indices show up.
void test_rng_seed(const uint8_t seed[48]);
// Makes the k-th random_bytes call from now (1-based) and every later one fail
// with -1; 0 turns failures off.  Returns nothing; counts per thread.
void test_rng_fail_at(unsigned long k);
// Number of random_bytes calls since the last seed.
unsigned long test_rng_calls();
// A stuck source: with a non-null pattern, every later random_bytes call
// fills its buffer with the 32 pattern bytes repeated from the start, the
// same bytes on every call (calls are still counted and test_rng_fail_at
// still applies).  nullptr, or the next test_rng_seed, restores the
// generator.  Per thread, like the rest.
void test_rng_stuck(const uint8_t *pattern);

#endif
