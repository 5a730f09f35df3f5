// Entry points of SMAUG-T and TiMER, one set per line of SMAUG_VARIANTS.
#include "smaug/kem.h"
#include "smaug/variants.h"

#define SMAUG_ENTRY_POINTS(prefix, P) \
  ZELM_KEM_ENTRY_POINTS(prefix, smaug_keypair<P>, smaug_encapsulate<P>, smaug_decapsulate<P>)
SMAUG_VARIANTS(SMAUG_ENTRY_POINTS)
