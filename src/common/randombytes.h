// The operating system's cryptographic random generator.
#ifndef ZELM_COMMON_RANDOMBYTES_H
#define ZELM_COMMON_RANDOMBYTES_H

#include <cstddef>
#include <cstdint>

// Fills buf with len random bytes.  Returns 0 on success and -1 when the
// operating system refused; the buffer's contents are then unspecified.
int random_bytes(uint8_t *buf, size_t len);

#endif
