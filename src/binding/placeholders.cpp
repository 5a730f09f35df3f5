// Placeholders for variants whose scheme is not built yet: they fail with -1
// and write nothing.  A scheme's own definitions replace them at link time.
#include "entry_points.h"

// GCC and Clang mark each definition below as a weak symbol. When another object in the link
// defines the same name normally, the linker keeps that definition and drops this one; the
// placeholder remains only when no such definition exists. Two normal definitions of one name
// still clash.
#define ZELM_PLACEHOLDER __attribute__((weak))

extern "C" {

// The parameters are unnamed because nothing is read or written, and every placeholder returns -1
// at once. For keypair this leaves both key buffers holding whatever the caller put there, so the
// result must be checked before the keys are used.
ZELM_PLACEHOLDER int aimer128f_keypair(uint8_t *, uint8_t *) { return -1; }
// signature_length is not set either, so its earlier value survives a failed call, and callers
// must check the result before reading it.
ZELM_PLACEHOLDER int aimer128f_sign(uint8_t *, size_t *, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
// Returns -1 like the others, so no signature is reported as valid while only this placeholder is
// linked.
ZELM_PLACEHOLDER int aimer128f_verify(const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer128s_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer128s_sign(uint8_t *, size_t *, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer128s_verify(const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer192f_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer192f_sign(uint8_t *, size_t *, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer192f_verify(const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer192s_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer192s_sign(uint8_t *, size_t *, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer192s_verify(const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer256f_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer256f_sign(uint8_t *, size_t *, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer256f_verify(const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer256s_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer256s_sign(uint8_t *, size_t *, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int aimer256s_verify(const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
// Each parameter list must match its declaration in entry_points.h exactly. That header is
// included here and C linkage allows one function per name, so any mismatch stops compilation
// instead of linking quietly.
ZELM_PLACEHOLDER int haetae2_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int haetae2_sign(uint8_t *, size_t *, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int haetae2_verify(const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int haetae3_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int haetae3_sign(uint8_t *, size_t *, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int haetae3_verify(const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int haetae5_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int haetae5_sign(uint8_t *, size_t *, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int haetae5_verify(const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *, size_t, const uint8_t *) { return -1; }
// The KEM placeholders likewise fail without writing, so after a failed decapsulate the
// shared_secret buffer keeps its prior contents.
ZELM_PLACEHOLDER int ntrup768_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int ntrup768_encapsulate(uint8_t *, uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int ntrup768_decapsulate(uint8_t *, const uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int ntrup864_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int ntrup864_encapsulate(uint8_t *, uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int ntrup864_decapsulate(uint8_t *, const uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int ntrup1152_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int ntrup1152_encapsulate(uint8_t *, uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int ntrup1152_decapsulate(uint8_t *, const uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int smaugt128_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int smaugt128_encapsulate(uint8_t *, uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int smaugt128_decapsulate(uint8_t *, const uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int smaugt192_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int smaugt192_encapsulate(uint8_t *, uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int smaugt192_decapsulate(uint8_t *, const uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int smaugt256_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int smaugt256_encapsulate(uint8_t *, uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int smaugt256_decapsulate(uint8_t *, const uint8_t *, const uint8_t *) { return -1; }
// A variant declared in entry_points.h but missing from this list leaves its name undefined at
// link time unless its scheme provides a definition.
ZELM_PLACEHOLDER int timer_keypair(uint8_t *, uint8_t *) { return -1; }
ZELM_PLACEHOLDER int timer_encapsulate(uint8_t *, uint8_t *, const uint8_t *) { return -1; }
ZELM_PLACEHOLDER int timer_decapsulate(uint8_t *, const uint8_t *, const uint8_t *) { return -1; }

}  // extern "C"
