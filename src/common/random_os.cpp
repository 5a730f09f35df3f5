// The operating system's cryptographic random generator.  Native test builds
// link a deterministic generator in place of this file.
#include "randombytes.h"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#ifndef BCRYPT_USE_SYSTEM_PREFERRED_RNG
#define BCRYPT_USE_SYSTEM_PREFERRED_RNG 0x00000002
#endif
#elif defined(__linux__)
#include <errno.h>
#include <sys/random.h>
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || \
    defined(__NetBSD__) || defined(__DragonFly__)
#include <stdlib.h>
#define ZELM_HAVE_ARC4RANDOM 1
#else
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The largest count one platform call accepts.
constexpr size_t max_chunk = 4294967295u;

// Fills exactly n (at most max_chunk) bytes; 0 on success, -1 on failure.
int os_fill(uint8_t *buf, size_t n) {
#if defined(_WIN32)
  return BCryptGenRandom(nullptr, buf, static_cast<ULONG>(n),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0
             ? 0
             : -1;
#elif defined(__linux__)
  // getrandom may return fewer bytes than asked (large requests, signals);
  // an interrupted call is retried, not a failure.
  while (n > 0) {
    ssize_t got = getrandom(buf, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    buf += got;
    n -= static_cast<size_t>(got);
  }
  return 0;
#elif defined(ZELM_HAVE_ARC4RANDOM)
  arc4random_buf(buf, n);
  return 0;
#else
  int fd;
  do {
    fd = open("/dev/urandom", O_RDONLY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  while (n > 0) {
    ssize_t got = read(fd, buf, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(fd);
      return -1;
    }
    buf += got;
    n -= static_cast<size_t>(got);
  }
  close(fd);
  return 0;
#endif
}

}  // namespace

int random_bytes(uint8_t *buf, size_t len) {
  while (len > 0) {
    size_t chunk = len < max_chunk ? len : max_chunk;
    int rc = os_fill(buf, chunk);
    buf += chunk;
    len -= chunk;
    if (rc != 0) return -1;
  }
  return 0;
}
