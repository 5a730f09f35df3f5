// The SMAUG-T variants and TiMER: entry points and sizes of each, for the
// registry.
#ifndef ZELM_SMAUG_VARIANTS_H
#define ZELM_SMAUG_VARIANTS_H

#include "common/variant.h"
#include "smaug/params.h"

#define SMAUG_DECLARE_VARIANT(prefix, P) ZELM_KEM_VARIANT(prefix, smaug_sizes<P>)
SMAUG_VARIANTS(SMAUG_DECLARE_VARIANT)
#undef SMAUG_DECLARE_VARIANT

#endif
