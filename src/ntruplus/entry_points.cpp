// Entry points of every NTRU+ variant, one set per line of NTRUP_VARIANTS.
#include "ntruplus/kem.h"
#include "ntruplus/variants.h"

#define NTRUP_ENTRY_POINTS(prefix, P) \
  ZELM_KEM_ENTRY_POINTS(prefix, ntrup_keypair<P>, ntrup_encapsulate<P>, ntrup_decapsulate<P>)
NTRUP_VARIANTS(NTRUP_ENTRY_POINTS)
