// The three HAETAE modes: entry points and sizes of each, for the registry.
#ifndef ZELM_HAETAE_VARIANTS_H
#define ZELM_HAETAE_VARIANTS_H

#include "common/variant.h"
#include "haetae/params.h"

ZELM_SIG_VARIANT(haetae2, haetae_sizes<haetae::mode2>)
ZELM_SIG_VARIANT(haetae3, haetae_sizes<haetae::mode3>)
ZELM_SIG_VARIANT(haetae5, haetae_sizes<haetae::mode5>)

#endif
