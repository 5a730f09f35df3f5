// os-random-check: draws from the real OS random source of the package
// (src/common/random_os.cpp; BCryptGenRandom on Windows) and checks that it
// answers: a draw of 0 bytes returns 0 and leaves the buffer alone, draws of
// 1, 64 and 1 MiB return 0, and two 64-byte draws are neither all zero nor
// equal.  Prints "ok" and exits 0, or names the failing check and exits 1.
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/randombytes.h"

int main() {
  int failed = 0;
  auto check = [&failed](bool ok, const char *what) {
    if (!ok) {
      std::printf("os-random-check: %s\n", what);
      failed = 1;
    }
  };

  uint8_t untouched[16];
  std::memset(untouched, 0xA5, sizeof untouched);
  check(random_bytes(untouched, 0) == 0, "a draw of 0 bytes did not return 0");
  bool kept = true;
  for (uint8_t b : untouched) kept = kept && b == 0xA5;
  check(kept, "a draw of 0 bytes wrote to the buffer");

  uint8_t one = 0;
  check(random_bytes(&one, 1) == 0, "a draw of 1 byte failed");

  uint8_t a[64] = {0}, b[64] = {0};
  check(random_bytes(a, sizeof a) == 0 && random_bytes(b, sizeof b) == 0,
        "a draw of 64 bytes failed");
  bool a_zero = true;
  for (uint8_t x : a) a_zero = a_zero && x == 0;
  check(!a_zero, "64 random bytes were all zero");
  check(std::memcmp(a, b, sizeof a) != 0, "two draws of 64 bytes were equal");

  std::vector<uint8_t> big(1u << 20, 0);
  check(random_bytes(big.data(), big.size()) == 0, "a draw of 1 MiB failed");
  size_t zeros = 0;
  for (uint8_t x : big) zeros += x == 0;
  // About 4096 zero bytes are expected; far more means the buffer was not
  // filled.
  check(zeros < 8192, "a draw of 1 MiB left the buffer mostly unfilled");

  if (failed == 0) std::printf("ok\n");
  return failed;
}
