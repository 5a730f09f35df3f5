// The SMAUG-T variants and TiMER: entry points and sizes of each, for the
// registry.
#ifndef ZELM_SMAUG_VARIANTS_H
#define ZELM_SMAUG_VARIANTS_H

#include "common/variant.h"
#include "smaug/params.h"

ZELM_KEM_VARIANT(smaugt128, smaug_sizes<smaug_t128_params>)
ZELM_KEM_VARIANT(smaugt192, smaug_sizes<smaug_t192_params>)
ZELM_KEM_VARIANT(smaugt256, smaug_sizes<smaug_t256_params>)
ZELM_KEM_VARIANT(timer, smaug_sizes<timer_params>)

// Defines the entry points of one variant over its parameter struct.
#define SMAUG_ENTRY_POINTS(prefix, P) \
  ZELM_KEM_ENTRY_POINTS(prefix, smaug_keypair<P>, smaug_encapsulate<P>, smaug_decapsulate<P>)

#endif
