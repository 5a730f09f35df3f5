// zelm-kat ALGORITHM COUNT: prints the known-answer records of one variant
// for counts 0..COUNT-1, checking every verification and decapsulation.
// zelm-kat --dispatch: prints which code paths this build compiled in and
// which ones the calls take on this machine (after the forcing switches), so
// that a run under an emulator shows what it exercised.
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "../../src/binding/registry.h"
#include "../../src/common/cpu.h"
#include "../../tests/native/support/kat.h"

namespace {

void print_dispatch() {
  std::printf("compiled: x86=%d vector=%d x86_64=%d gfni=%d\n", ZELM_X86, ZELM_X86_VECTOR,
              ZELM_X86_64, ZELM_X86_GFNI);
  std::printf("used: bmi2=%d avx2=%d avx512vl=%d avx512ifma=%d pclmul=%d gfni=%d\n",
              zelm_use_bmi2(), zelm_use_avx2(), zelm_use_avx512vl(), zelm_use_avx512ifma(),
              zelm_use_pclmul(), zelm_use_gfni());
#if ZELM_ARM64
  std::printf("compiled: arm64=%d arm64_sha3=%d\n", ZELM_ARM64, ZELM_ARM64_SHA3);
  std::printf("cpu: sha3=%d pmull=%d\n", zelm_cpu_has_sha3(), zelm_cpu_has_pmull());
  std::printf("used: neon=%d sha3=%d pmull=%d\n", zelm_use_neon(), zelm_use_sha3(),
              zelm_use_pmull());
#endif
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::string(argv[1]) == "--dispatch") {
    print_dispatch();
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: zelm-kat ALGORITHM COUNT | zelm-kat --dispatch\n");
    return 2;
  }
  char *end = nullptr;
  long count = std::strtol(argv[2], &end, 10);
  if (*argv[2] == '\0' || *end != '\0' || count < 0 || count > 100000) {
    std::fprintf(stderr, "zelm-kat: COUNT must be a number from 0 to 100000\n");
    return 2;
  }
  std::string error, text;
  if (const sig_scheme *s = find_sig_scheme(argv[1])) {
    text = kat_sig_records(*s, static_cast<int>(count), &error);
  } else if (const kem_scheme *k = find_kem_scheme(argv[1])) {
    text = kat_kem_records(*k, static_cast<int>(count), &error);
  } else {
    std::fprintf(stderr, "zelm-kat: unknown algorithm id: %s\n", argv[1]);
    return 2;
  }
#if defined(_WIN32)
  // The records end their lines with "\n" alone; Windows would write "\r\n"
  // in text mode.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!error.empty()) {
    std::fprintf(stderr, "zelm-kat: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
