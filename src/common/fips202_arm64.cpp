// Keccak-f[1600] on one state with the Armv8.2 SHA3 instructions: each lane
// of the state sits in both halves of a NEON register (the upper half is
// computed alongside and dropped), so the round body is the two-state one
// of keccak_x4_arm64.cpp.  One EOR3, RAX1, XAR or BCAX replaces two or
// three scalar instructions, and the 25 lanes with theta's ten column
// values fit the 32 vector registers with few spills.  keccak_f1600 calls it
// only when the CPU has the SHA3 instructions.
#include "keccak_paths.h"

#if ZELM_ARM64_SHA3
#include "keccak_rounds_arm64.h"

#define KLANE uint64x2_t
#define KLOAD(i) vld1q_dup_u64(s + (i))
#define KSTORE(i, v) vst1_u64(s + (i), vget_low_u64(v))

ZELM_TARGET_SHA3 void keccak_f1600_sha3(uint64_t s[25])
#include "keccak_rounds.h"

#else

// Never chosen elsewhere; defined so that tests and benchmarks link.
void keccak_f1600_sha3(uint64_t s[25]) { keccak_f1600_generic(s); }

#endif
