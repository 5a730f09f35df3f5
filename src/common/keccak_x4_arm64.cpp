// Four Keccak-f[1600] permutations with the Armv8.2 SHA3 instructions, two
// states at a time: in the interleaved layout (lane i of state j at
// s[4i + j]) lane i of states j and j + 1 are neighbours, one 128-bit load.
// Two passes over the state pairs (0, 1) and (2, 3) keep all lanes of one
// pass in the 32 vector registers; keccak_f1600_x4 calls this only when the
// CPU has the SHA3 instructions.
#include "keccak_paths.h"

#if ZELM_ARM64_SHA3
#include "keccak_rounds_arm64.h"

namespace {

#define KLANE uint64x2_t
#define KLOAD(i) vld1q_u64(s + 4 * (i))
#define KSTORE(i, v) vst1q_u64(s + 4 * (i), (v))

// The two states whose lanes start at s[0] and s[1], with stride 4.
ZELM_TARGET_SHA3 void keccak_f1600_x2_sha3(uint64_t *s)
#include "keccak_rounds.h"

}  // namespace

ZELM_TARGET_SHA3 void keccak_f1600_x4_sha3(uint64_t s[100]) {
  keccak_f1600_x2_sha3(s);
  keccak_f1600_x2_sha3(s + 2);
}

#else

void keccak_f1600_x4_sha3(uint64_t s[100]) { keccak_f1600_x4_portable(s); }

#endif
