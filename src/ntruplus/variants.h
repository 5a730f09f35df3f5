// The three NTRU+ variants: entry points and sizes of each, for the registry.
#ifndef ZELM_NTRUPLUS_VARIANTS_H
#define ZELM_NTRUPLUS_VARIANTS_H

#include "common/variant.h"
#include "ntruplus/params1152.h"
#include "ntruplus/params768.h"
#include "ntruplus/params864.h"
#include "ntruplus/sizes.h"

ZELM_KEM_VARIANT(ntrup768, ntrup_sizes<ntrup_params_768>)
ZELM_KEM_VARIANT(ntrup864, ntrup_sizes<ntrup_params_864>)
ZELM_KEM_VARIANT(ntrup1152, ntrup_sizes<ntrup_params_1152>)

// Defines the entry points of one variant over its parameter struct.
#define NTRUP_ENTRY_POINTS(prefix, P) \
  ZELM_KEM_ENTRY_POINTS(prefix, ntrup_keypair<P>, ntrup_encapsulate<P>, ntrup_decapsulate<P>)

#endif
