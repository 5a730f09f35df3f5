// zelm-ct-msan [ID...]: the constant-time check under MemorySanitizer, for
// the code paths valgrind cannot run (AVX-512VL, IFMA, GFNI).  Built with
// clang -fsanitize=memory -fsanitize-recover=memory -DZELM_CT_MSAN
// (tools/hardening.sh msan); every object it links is instrumented, and the
// deterministic source uses the AES of tests/native/support, not OpenSSL.
//
// Secrecy is MemorySanitizer's "uninitialised": every random byte the
// source hands out is poisoned, public outputs are unpoisoned as they leave
// an entry point, and the library unpoisons what it declassifies.  A branch
// or a memory index that depends on a poisoned value is reported; the first
// report ends the program with a non-zero status.
//
// Before the schemes run, three checks show that the tracking works:
//   - the shadow reading of common/ct_vec.h matches the sanitizer's own;
//   - for each family of vector instructions the library uses, a secret
//     input gives a secret result (secret survival), a branch on it and a
//     load indexed by it are reported (__msan_set_expect_umr), and the
//     instruction itself reports nothing;
//   - after every operation its secret outputs (secret key, shared secrets)
//     are still secret, so no case passes because the secret was lost.
// ZELM_CT_NO_DECLASSIFY=1 turns the library's declassifications off and
// lets the program go on after a report; tools/hardening.sh then expects
// reports at the declassification points.
#include <immintrin.h>
#include <sanitizer/msan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cpu.h"
#include "common/ct.h"
#include "common/ct_vec.h"
#include "ct_driver.h"
#include "harness.h"

#ifndef ZELM_CT_MSAN
#error "zelm-ct-msan needs -DZELM_CT_MSAN and -fsanitize=memory"
#endif

namespace {

// Number of bytes among the n at p with no secret bit.
size_t public_bytes(const void *p, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; i++)
    if (__msan_test_shadow(static_cast<const uint8_t *>(p) + i, 1) < 0) count++;
  return count;
}

// ---------------------------------------------------------------- canaries

volatile int sink;
// Whether a report outside the canaries lets the program go on.
bool keep_going = false;
volatile uint8_t table[256];

// Inside the region a report is expected and does not stop the program;
// __msan_set_expect_umr(0) ends the program when none came.
template <class F>
void expect_report(F &&f) {
  __msan_set_keep_going(1);
  __msan_set_expect_umr(1);
  f();
  __msan_set_expect_umr(0);
  __msan_set_keep_going(keep_going);
}

// Each canary applies one instruction family to a secret vector s (and a
// public one p) and leaves a result whose first byte depends on s.
typedef void (*canary_fn)(const __m256i *s, const __m256i *p, __m256i *out);

#define CANARY(name, features, expr)                                                   \
  __attribute__((target(features), noinline)) void canary_##name(                    \
      const __m256i *s_, const __m256i *p_, __m256i *out) {                            \
    const __m256i s = _mm256_loadu_si256(s_), p = _mm256_loadu_si256(p_);            \
    (void)p;                                                                           \
    _mm256_storeu_si256(out, (expr));                                                  \
  }

#define AVX512 "avx2,avx512f,avx512vl,avx512bw"
// Modelled instructions (common/ct_vec.h).
CANARY(ternlog, AVX512, zelm_ternlog_epi64<0xD2>(p, p, s))
CANARY(gf2p8affine_x, "gfni,avx2", zelm_gf2p8affine_epi64_epi8<0>(s, p))
CANARY(gf2p8affine_m, "gfni,avx2", zelm_gf2p8affine_epi64_epi8<0>(p, s))
CANARY(compress, AVX512, zelm_maskz_compress_epi64(0x6, s))
CANARY(compress_mask, AVX512,
       zelm_maskz_compress_epi64(_mm256_cmpgt_epi64_mask(s, p), p))
CANARY(testz, "avx2", _mm256_set1_epi32(zelm_testz_si256(s, p)))
// A byte divided by 3 as multiply and shift.
CANARY(mullo_shift, "avx2",
       _mm256_castsi128_si256(_mm_srli_epi16(
           zelm_mullo_epi16_128(_mm_and_si128(_mm256_castsi256_si128(s), _mm_set1_epi16(0xFF)),
                                _mm_set1_epi16(171)),
           9)))
// Instructions the sanitizer follows by itself.
CANARY(rol_srai, AVX512, _mm256_srai_epi64(_mm256_rol_epi64(s, 13), 40))
CANARY(test_mask, AVX512,
       _mm256_maskz_mov_epi64(_mm256_test_epi64_mask(s, s) | _mm256_test_epi32_mask(s, s), p))
CANARY(mask_add, AVX512, _mm256_mask_add_epi64(p, _mm256_test_epi64_mask(s, p), p, p))
CANARY(mask_blend, AVX512, _mm256_mask_blend_epi32(_mm256_test_epi32_mask(s, p), p, _mm256_xor_si256(p, p)))
CANARY(permutex2var, AVX512, _mm256_permutex2var_epi32(s, p, s))
CANARY(ifma_lo, AVX512 ",avx512ifma", zelm_madd52lo_epu64(p, s, p))
// The high half of a product of 48-bit secrets, its top bits.
CANARY(ifma_hi, AVX512 ",avx512ifma",
       _mm256_srli_epi64(zelm_madd52hi_epu64(p, _mm256_srli_epi64(s, 16), _mm256_srli_epi64(s, 16)), 48))
CANARY(pclmul, "pclmul,avx2",
       _mm256_castsi128_si256(_mm_clmulepi64_si128(_mm256_castsi256_si128(s), _mm256_castsi256_si128(p), 0x10)))
CANARY(permute_avx2, "avx2",
       _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(_mm256_permute4x64_epi64(s, 0x1B), p), p))
CANARY(compare_movemask, "avx2",
       _mm256_set1_epi32(_mm256_movemask_epi8(_mm256_cmpgt_epi16(s, p)) ^
                         _mm256_movemask_epi8(_mm256_cmpeq_epi16(s, p))))
CANARY(multiply_avx2, "avx2",
       _mm256_mulhrs_epi16(_mm256_madd_epi16(_mm256_mullo_epi16(s, p), p), _mm256_mul_epi32(s, p)))
CANARY(blend_pack_avx2, "avx2",
       _mm256_packs_epi32(_mm256_blendv_epi8(p, _mm256_sign_epi16(p, s), s), _mm256_srlv_epi64(p, s)))

__attribute__((target("avx2"), noinline)) void canary_gather(const __m256i *s_, const __m256i *,
                                                            __m256i *out) {
  alignas(32) int32_t data[16];
  for (int i = 0; i < 16; i++) data[i] = i;
  std::memcpy(data + 8, s_, 32);  // secret values at public places
  *out = zelm_i32gather_epi32<4>(data, _mm256_setr_epi32(8, 3, 9, 10, 11, 12, 13, 14));
}

__attribute__((target("avx2"), noinline)) int gather_secret_index() {
  alignas(32) int32_t data[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  alignas(32) int32_t idx[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  __msan_poison(idx + 2, 4);
  alignas(32) int32_t r[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(r),
                     zelm_i32gather_epi32<4>(data, _mm256_load_si256(reinterpret_cast<__m256i *>(idx))));
  __msan_unpoison(r, sizeof r);
  return r[0];
}

struct canary {
  const char *name;
  canary_fn fn;
  bool avx512;  // needs AVX-512VL (and IFMA or GFNI where named)
};

#define C(name, wide) {#name, canary_##name, wide}
const canary canaries[] = {
    C(ternlog, true),        C(gf2p8affine_x, true),    C(gf2p8affine_m, true),
    C(compress, true),       C(compress_mask, true),    C(testz, false),
    C(mullo_shift, false),
    C(rol_srai, true),       C(test_mask, true),        C(mask_add, true),
    C(mask_blend, true),     C(permutex2var, true),     C(ifma_lo, true),
    C(ifma_hi, true),        C(pclmul, false),          C(permute_avx2, false),
    C(compare_movemask, false), C(multiply_avx2, false), C(blend_pack_avx2, false),
    C(gather, false),
};
#undef C

// The shadow reading that the models rely on agrees with the sanitizer.
bool shadow_mapping_ok() {
  alignas(8) uint8_t buf[16] = {0};
  __msan_poison(buf + 3, 1);
  __msan_poison(buf + 9, 2);
  uint8_t sh[16];
  zelm_ct_model::shadow_of(sh, buf, sizeof buf);
  for (int i = 0; i < 16; i++)
    if ((sh[i] != 0) != (__msan_test_shadow(buf + i, 1) == 0)) return false;
  return true;
}

bool has_wide_paths() {
  return zelm_cpu_has_avx512vl() && zelm_cpu_has_avx512ifma() && zelm_cpu_has_gfni();
}

void run_canaries() {
  if (!shadow_mapping_ok()) return ct_fail("canary", "the shadow mapping of common/ct_vec.h is wrong", 0);
  if (!zelm_cpu_has_avx2() || !zelm_cpu_has_pclmul()) {
    std::printf("zelm-ct-msan: no AVX2, the canaries are left out\n");
    return;
  }
  const bool wide = has_wide_paths();
  if (!wide) std::printf("zelm-ct-msan: no AVX-512VL/IFMA/GFNI, those canaries are left out\n");
  int run = 0;
  for (const canary &c : canaries) {
    if (c.avx512 && !wide) continue;
    alignas(32) uint8_t s[32], p[32], out[32];
    for (int i = 0; i < 32; i++) {
      s[i] = static_cast<uint8_t>(0x9D * i + 0x35);
      p[i] = static_cast<uint8_t>(0x3B * i + 0x81);
    }
    __msan_poison(s, sizeof s);
    // The instruction and its model report nothing (a report here ends the
    // program) ...
    c.fn(reinterpret_cast<const __m256i *>(s), reinterpret_cast<const __m256i *>(p),
         reinterpret_cast<__m256i *>(out));
    // ... keep the secret ...
    if (__msan_test_shadow(out, 4) != 0) ct_fail(c.name, "canary result lost the secret", 0);
    // ... and a branch on the result and a load indexed by it are reported.
    expect_report([&] {
      if (out[0] & 1) sink = 1;
    });
    expect_report([&] { sink = table[out[0]]; });
    run++;
  }
  // A secret index of the gather is a secret-indexed load.
  expect_report([] { sink = gather_secret_index(); });
  std::printf("zelm-ct-msan: %d canaries reported as expected\n", run + 1);
  std::fflush(stdout);
}

// ---------------------------------------------------------------- schemes

// The secret key leaves key generation secret except for the public key
// copy in it, which is public from here on.
void check_secret_key(const char *id, bytes &sk, const bytes &pk) {
  bytes pub_sk = sk;
  __msan_unpoison(pub_sk.data(), pub_sk.size());
  const size_t at = ct_public_key_copy(pub_sk, pk);
  size_t lost = public_bytes(sk.data(), sk.size());
  if (at < sk.size()) {
    lost -= public_bytes(sk.data() + at, pk.size());
    zelm_ct_unpoison(sk.data() + at, pk.size());
  }
  if (lost != 0) {
    std::printf("%s: %zu secret-key bytes are not secret\n", id, lost);
    ct_fail(id, "key generation lost the secret", 0);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const char *off = std::getenv("ZELM_CT_NO_DECLASSIFY");
  keep_going = off != nullptr && off[0] == '1';
  __msan_set_keep_going(keep_going);
  run_canaries();
  const ct_hooks hooks = {"zelm-ct-msan", check_secret_key, public_bytes};
  return ct_run(hooks, argc, argv);
}
