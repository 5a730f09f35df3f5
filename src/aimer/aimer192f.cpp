// Entry points of "aimer-192f".
#include "aimer/sign.h"
#include "aimer/variants.h"

AIMER_ENTRY_POINTS(aimer192f, aimer_params_192f)
