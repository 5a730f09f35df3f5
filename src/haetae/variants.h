// The HAETAE modes: entry points and sizes of each, for the registry.
#ifndef ZELM_HAETAE_VARIANTS_H
#define ZELM_HAETAE_VARIANTS_H

#include "common/variant.h"
#include "haetae/params.h"

#define HAETAE_DECLARE_VARIANT(prefix, P) ZELM_SIG_VARIANT(prefix, haetae_sizes<P>)
HAETAE_VARIANTS(HAETAE_DECLARE_VARIANT)
#undef HAETAE_DECLARE_VARIANT

#endif
