// Four-way Keccak: the portable implementation, the run-time choice of the
// fastest one, and the four-way SHAKE functions on the sponge engine.
#include "keccak_x4.h"

#include "fips202.h"
#include "keccak_paths.h"
#include "sponge_x4.h"

namespace {

void shake_x4(unsigned rate, uint8_t *const out[4], size_t outlen, const uint8_t *const in[4],
              size_t inlen) {
  sponge_x4_job jobs[4];
  for (unsigned j = 0; j < 4; j++)
    jobs[j] = sponge_x4_fixed(rate, sponge_shake_domain, out[j], outlen, in[j], inlen);
  sponge_x4_run(jobs, 4);
}

}  // namespace

void keccak_f1600_x4_portable_lanes(uint64_t s[100], unsigned lanes) {
  // The generic rounds read and write the interleaved lanes where they are.
  // Where a faster single permutation is chosen (BMI2 on x86, the SHA3
  // instructions on arm64), each state is copied out to it and back.
#if ZELM_X86
  const bool faster_single = zelm_use_bmi2();
#elif ZELM_ARM64_SHA3
  const bool faster_single = zelm_use_sha3();
#else
  const bool faster_single = false;
#endif
  if (!faster_single) {
    keccak_f1600_generic_x4_lanes(s, lanes);
    return;
  }
  uint64_t one[25];
  for (unsigned j = 0; j < 4; j++) {
    if (!(lanes & (1u << j))) continue;
    for (unsigned i = 0; i < 25; i++) one[i] = s[4 * i + j];
    keccak_f1600(one);
    for (unsigned i = 0; i < 25; i++) s[4 * i + j] = one[i];
  }
}

void keccak_f1600_x4_portable(uint64_t s[100]) { keccak_f1600_x4_portable_lanes(s, 0xF); }

const char *keccak_x4_path() {
  if (zelm_use_avx512vl()) return "avx512vl";
  if (zelm_use_avx2()) return "avx2";
  if (zelm_use_sha3()) return "sha3";
  return "portable";
}

void keccak_f1600_x4(uint64_t s[100]) {
#if ZELM_X86_VECTOR
  if (zelm_use_avx512vl()) {
    keccak_f1600_x4_avx512vl(s);
    return;
  }
  if (zelm_use_avx2()) {
    keccak_f1600_x4_avx2(s);
    return;
  }
#endif
#if ZELM_ARM64_SHA3
  if (zelm_use_sha3()) {
    keccak_f1600_x4_sha3(s);
    return;
  }
#endif
  keccak_f1600_x4_portable(s);
}

void keccak_f1600_x4_lanes(uint64_t s[100], unsigned lanes) {
  // Only the portable permutation can skip idle states: the vector paths
  // permute all four in the time of one.
  if (zelm_use_avx512vl() || zelm_use_avx2() || zelm_use_sha3()) {
    keccak_f1600_x4(s);
    return;
  }
  keccak_f1600_x4_portable_lanes(s, lanes);
}

void shake128x4(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                size_t outlen, const uint8_t *in0, const uint8_t *in1,
                const uint8_t *in2, const uint8_t *in3, size_t inlen) {
  uint8_t *out[4] = {out0, out1, out2, out3};
  const uint8_t *in[4] = {in0, in1, in2, in3};
  shake_x4(SHAKE128_RATE, out, outlen, in, inlen);
}

void shake256x4(uint8_t *out0, uint8_t *out1, uint8_t *out2, uint8_t *out3,
                size_t outlen, const uint8_t *in0, const uint8_t *in1,
                const uint8_t *in2, const uint8_t *in3, size_t inlen) {
  uint8_t *out[4] = {out0, out1, out2, out3};
  const uint8_t *in[4] = {in0, in1, in2, in3};
  shake_x4(SHAKE256_RATE, out, outlen, in, inlen);
}
