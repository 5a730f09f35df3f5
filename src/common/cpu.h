// The one place that knows the platform: which instruction-set paths are
// compiled in, what the CPU offers, and which path each call takes.
//
// Scheme code writes its vector twins inside `#if ZELM_X86_VECTOR` (or
// ZELM_X86_64 for the carry-less multiply, ZELM_ARM64 for NEON and
// ZELM_ARM64_SHA3 for the Armv8.2 SHA3 instructions) and picks one with the
// zelm_use_* functions at the start of the routine it specialises.  Native
// test builds compile this module with ZELM_PATH_SWITCHES, which lets the
// environment force slower paths so one machine checks every path:
// ZELM_FORCE_PORTABLE=1 keeps every routine on its portable code, and
// ZELM_FORCE_AVX2=1 keeps the routines that have an AVX-512VL or GFNI path on
// their AVX2 or plain code.  The R package never reads the environment.
#ifndef ZELM_COMMON_CPU_H
#define ZELM_COMMON_CPU_H

#include <atomic>

// Run-time feature tests and per-function target attributes need GCC or
// Clang on x86.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define ZELM_X86 1
#else
#define ZELM_X86 0
#endif

// The 256-bit paths spill __m256i registers to the stack.  MinGW's GCC
// assumes 32-byte stack alignment for those spills without providing it on
// 64-bit Windows, and an aligned vector move to such a slot faults.  The
// Windows build assembles with -Wa,-muse-unaligned-vector-move, which encodes
// every aligned vector move as its unaligned twin, and says so with
// ZELM_WIN_UNALIGNED_VECTOR_MOVES (src/Makevars.win; configure.win drops
// both where the assembler lacks the option).  Without that promise MinGW's
// GCC gets the portable code.  Clang realigns such frames itself.
#if ZELM_X86 && (!(defined(_WIN32) && !defined(__clang__)) || \
                 (defined(ZELM_WIN_UNALIGNED_VECTOR_MOVES) && ZELM_WIN_UNALIGNED_VECTOR_MOVES))
#define ZELM_X86_VECTOR 1
#else
#define ZELM_X86_VECTOR 0
#endif

// The carry-less multiply code works on 64-bit words in 64-bit registers.
#if ZELM_X86 && defined(__x86_64__)
#define ZELM_X86_64 1
#else
#define ZELM_X86_64 0
#endif

// The GFNI code works on 256-bit registers and 64-bit words.
#if ZELM_X86_VECTOR && ZELM_X86_64
#define ZELM_X86_GFNI 1
#else
#define ZELM_X86_GFNI 0
#endif

// 64-bit Arm (Apple silicon, Linux arm64 servers) with GCC or Clang.  NEON
// (Advanced SIMD) is part of the base architecture there; the SHA3 and
// PMULL instructions are optional and tested at run time.
#if defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define ZELM_ARM64 1
#else
#define ZELM_ARM64 0
#endif

// Whether this compiler can build the SHA3-instruction code for a single
// function (with ZELM_TARGET_SHA3) while the rest of the file stays on the
// base architecture.  GCC's <arm_neon.h> declares the intrinsics for such
// functions from GCC 8 on; Clang up to 15 declares them only when the whole
// file targets SHA3 (__ARM_FEATURE_SHA3, as with -mcpu=apple-m1), and
// otherwise the code reaches the same instructions through Clang's NEON
// builtins, which a function compiled for SHA3 may call.
#if ZELM_ARM64 && (defined(__ARM_FEATURE_SHA3) || (!defined(__clang__) && __GNUC__ >= 8))
#define ZELM_ARM64_SHA3 1
#elif ZELM_ARM64 && defined(__has_builtin)
#if __has_builtin(__builtin_neon_veor3q_v) && __has_builtin(__builtin_neon_vxarq_v)
#define ZELM_ARM64_SHA3 1
#else
#define ZELM_ARM64_SHA3 0
#endif
#else
#define ZELM_ARM64_SHA3 0
#endif

// What the CPU (and the OS, for vector state) supports; false where the
// path is not compiled in.
bool zelm_cpu_has_bmi2();
bool zelm_cpu_has_avx2();
bool zelm_cpu_has_avx512vl();
bool zelm_cpu_has_avx512ifma();  // the 52-bit multiply-adds, with AVX-512VL
bool zelm_cpu_has_pclmul();
bool zelm_cpu_has_gfni();  // GFNI with AVX2
bool zelm_cpu_has_sha3();   // Armv8.2 EOR3, RAX1, XAR, BCAX
bool zelm_cpu_has_pmull();  // Armv8 64-bit carry-less multiply

// The forcing switches (always false outside native test builds).
bool zelm_force_portable();
bool zelm_force_avx2();

// Helpers that must melt into their caller, and twins whose whole call tree
// is to be inlined (compiled once more for a wider target).
#if defined(__GNUC__) || defined(__clang__)
#define ZELM_ALWAYS_INLINE __attribute__((always_inline))
#define ZELM_FLATTEN __attribute__((flatten))
#define ZELM_COLD __attribute__((cold, noinline))
#else
#define ZELM_ALWAYS_INLINE
#define ZELM_FLATTEN
#define ZELM_COLD
#endif

// The dispatch decisions: the CPU has the feature and no switch forbids it.
// All of them are worked out together by the first query, one bit each in
// zelm_path_bits, so that a query costs one relaxed load and a bit test and
// even a field product may ask.  Threads that race on the first query work
// out and store the same word (the CPU and the environment do not change
// while the library runs), so the atomic word needs no ordering.
enum : unsigned {
  zelm_path_known = 1u << 0,  // the word has been worked out
  zelm_path_bmi2 = 1u << 1,
  zelm_path_avx2 = 1u << 2,
  zelm_path_avx512vl = 1u << 3,
  zelm_path_avx512ifma = 1u << 4,
  zelm_path_pclmul = 1u << 5,
  zelm_path_gfni = 1u << 6,
  zelm_path_neon = 1u << 7,
  zelm_path_sha3 = 1u << 8,
  zelm_path_pmull = 1u << 9,
};
extern std::atomic<unsigned> zelm_path_bits;  // 0 until the first query
// Works the word out, stores and returns it (out of line: it runs once).
ZELM_COLD unsigned zelm_path_bits_init();

ZELM_ALWAYS_INLINE inline bool zelm_use_path(unsigned bit) {
  unsigned bits = zelm_path_bits.load(std::memory_order_relaxed);
  if (bits == 0) bits = zelm_path_bits_init();
  return (bits & bit) != 0;
}
ZELM_ALWAYS_INLINE inline bool zelm_use_bmi2() { return zelm_use_path(zelm_path_bmi2); }
ZELM_ALWAYS_INLINE inline bool zelm_use_avx2() { return zelm_use_path(zelm_path_avx2); }
ZELM_ALWAYS_INLINE inline bool zelm_use_avx512vl() { return zelm_use_path(zelm_path_avx512vl); }
ZELM_ALWAYS_INLINE inline bool zelm_use_avx512ifma() { return zelm_use_path(zelm_path_avx512ifma); }
ZELM_ALWAYS_INLINE inline bool zelm_use_pclmul() { return zelm_use_path(zelm_path_pclmul); }
ZELM_ALWAYS_INLINE inline bool zelm_use_gfni() { return zelm_use_path(zelm_path_gfni); }
// NEON needs no test on arm64; only the portable switch turns it off.
ZELM_ALWAYS_INLINE inline bool zelm_use_neon() {
  return ZELM_ARM64 && zelm_use_path(zelm_path_neon);
}
ZELM_ALWAYS_INLINE inline bool zelm_use_sha3() { return zelm_use_path(zelm_path_sha3); }
ZELM_ALWAYS_INLINE inline bool zelm_use_pmull() { return zelm_use_path(zelm_path_pmull); }

// The one spelling of the instruction sets a vector twin is compiled for.
// Each names everything its code uses, so a twin runs only where the
// matching zelm_use_* test passed: AVX2 (zelm_use_avx2), BMI2
// (zelm_use_bmi2), AVX2 with BMI2, AVX-512VL (zelm_use_avx512vl; the 256-bit
// EVEX forms, byte and word operations included), the AVX-512 52-bit
// multiply-adds (zelm_use_avx512ifma, which implies AVX-512VL), with BMI2,
// PCLMUL (zelm_use_pclmul) and GFNI with AVX2 (zelm_use_gfni).
#if ZELM_X86
#define ZELM_TARGET_SSE2 __attribute__((target("sse2")))
#define ZELM_TARGET_AVX2 __attribute__((target("avx2")))
#define ZELM_TARGET_BMI2 __attribute__((target("bmi,bmi2")))
#define ZELM_TARGET_AVX2_BMI2 __attribute__((target("avx2,bmi,bmi2")))
#define ZELM_TARGET_AVX512VL __attribute__((target("avx2,avx512f,avx512vl,avx512bw")))
#define ZELM_TARGET_IFMA __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512ifma")))
#define ZELM_TARGET_IFMA_BMI2 \
  __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512ifma,bmi,bmi2")))
#define ZELM_TARGET_PCLMUL __attribute__((target("pclmul,sse2")))
#define ZELM_TARGET_GFNI __attribute__((target("gfni,avx2")))
#endif
// On arm64: the SHA3 instructions (zelm_use_sha3) and the 64-bit carry-less
// multiply (zelm_use_pmull, part of the AES extension).  A function can use
// GCC's intrinsics only when compiled for what <arm_neon.h> compiles them
// for: Armv8.2-A with SHA3, and the crypto extension (AES with SHA-2) for
// the carry-less multiply.  Clang takes the feature names.
#if ZELM_ARM64 && defined(__clang__)
#define ZELM_TARGET_SHA3 __attribute__((target("sha3")))
#define ZELM_TARGET_PMULL __attribute__((target("aes")))
#elif ZELM_ARM64
#define ZELM_TARGET_SHA3 __attribute__((target("arch=armv8.2-a+sha3")))
#define ZELM_TARGET_PMULL __attribute__((target("+crypto")))
#endif

#endif
