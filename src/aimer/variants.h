// The six AIMer variants: entry points and sizes of each, for the registry.
#ifndef ZELM_AIMER_VARIANTS_H
#define ZELM_AIMER_VARIANTS_H

#include "aimer/layout.h"
#include "aimer/params_128f.h"
#include "aimer/params_128s.h"
#include "aimer/params_192f.h"
#include "aimer/params_192s.h"
#include "aimer/params_256f.h"
#include "aimer/params_256s.h"
#include "common/variant.h"

ZELM_SIG_VARIANT(aimer128f, aimer_sizes<aimer_params_128f>)
ZELM_SIG_VARIANT(aimer128s, aimer_sizes<aimer_params_128s>)
ZELM_SIG_VARIANT(aimer192f, aimer_sizes<aimer_params_192f>)
ZELM_SIG_VARIANT(aimer192s, aimer_sizes<aimer_params_192s>)
ZELM_SIG_VARIANT(aimer256f, aimer_sizes<aimer_params_256f>)
ZELM_SIG_VARIANT(aimer256s, aimer_sizes<aimer_params_256s>)

// Defines the entry points of one variant over its parameter struct.
#define AIMER_ENTRY_POINTS(prefix, P) \
  ZELM_SIG_ENTRY_POINTS(prefix, aimer_keypair<P>, aimer_sign<P>, aimer_verify<P>)

#endif
