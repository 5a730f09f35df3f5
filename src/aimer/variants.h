// The AIMer variants: entry points and sizes of each, for the registry.
#ifndef ZELM_AIMER_VARIANTS_H
#define ZELM_AIMER_VARIANTS_H

#include "aimer/params.h"
#include "common/variant.h"

#define AIMER_DECLARE_VARIANT(prefix, P) ZELM_SIG_VARIANT(prefix, aimer_sizes<P>)
AIMER_VARIANTS(AIMER_DECLARE_VARIANT)
#undef AIMER_DECLARE_VARIANT

#endif
