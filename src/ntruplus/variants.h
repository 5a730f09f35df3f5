// The NTRU+ variants: entry points and sizes of each, for the registry.
#ifndef ZELM_NTRUPLUS_VARIANTS_H
#define ZELM_NTRUPLUS_VARIANTS_H

#include "common/variant.h"
#include "ntruplus/params.h"

#define NTRUP_DECLARE_VARIANT(prefix, P) ZELM_KEM_VARIANT(prefix, ntrup_sizes<P>)
NTRUP_VARIANTS(NTRUP_DECLARE_VARIANT)
#undef NTRUP_DECLARE_VARIANT

#endif
