// Entry points of every AIMer variant, one set per line of AIMER_VARIANTS.
#include "aimer/sign.h"
#include "aimer/variants.h"

#define AIMER_ENTRY_POINTS(prefix, P) \
  ZELM_SIG_ENTRY_POINTS(prefix, aimer_keypair<P>, aimer_sign<P>, aimer_verify<P>)
AIMER_VARIANTS(AIMER_ENTRY_POINTS)
