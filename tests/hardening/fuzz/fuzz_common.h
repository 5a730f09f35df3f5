// Shared set-up of the fuzz targets.  One binary per operation serves every
// variant: the variant comes from the environment variable ZELM_FUZZ_ID
// (an algorithm id of the registry).  Every piece of input is copied into its
// own heap block of exactly its size, so AddressSanitizer sees any read past
// an input.
#ifndef ZELM_HARDENING_FUZZ_COMMON_H
#define ZELM_HARDENING_FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "binding/registry.h"

// An exactly sized heap copy of data[0..n) (n may be 0), zero-padded to `size`
// when size > n.
struct fuzz_block {
  std::unique_ptr<uint8_t[]> p;
  size_t n;
  fuzz_block(const uint8_t *data, size_t avail, size_t size)
      : p(new uint8_t[size == 0 ? 1 : size]), n(size) {
    std::memset(p.get(), 0, size == 0 ? 1 : size);
    if (avail > size) avail = size;
    if (avail) std::memcpy(p.get(), data, avail);
  }
  uint8_t *get() { return p.get(); }
};

inline const char *fuzz_id() {
  const char *id = std::getenv("ZELM_FUZZ_ID");
  if (id == nullptr || *id == '\0') {
    std::fprintf(stderr, "set ZELM_FUZZ_ID to an algorithm id\n");
    std::exit(2);
  }
  return id;
}

inline const sig_scheme *fuzz_sig() {
  const sig_scheme *s = find_sig_scheme(fuzz_id());
  if (s == nullptr) {
    std::fprintf(stderr, "%s is not a signature id\n", fuzz_id());
    std::exit(2);
  }
  return s;
}

inline const kem_scheme *fuzz_kem() {
  const kem_scheme *s = find_kem_scheme(fuzz_id());
  if (s == nullptr) {
    std::fprintf(stderr, "%s is not a KEM id\n", fuzz_id());
    std::exit(2);
  }
  return s;
}

// The key pair a target works with must exist: a failing key generation is a
// finding, not a reason to stop quietly.
inline void fuzz_require_keypair(int keypair_status, const char *id) {
  if (keypair_status != 0) {
    std::fprintf(stderr, "%s: key generation failed with status %d\n", id, keypair_status);
    std::abort();
  }
}

#endif
