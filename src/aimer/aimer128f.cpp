// Entry points of "aimer-128f".
#include "aimer/sign.h"
#include "aimer/variants.h"

AIMER_ENTRY_POINTS(aimer128f, aimer_params_128f)
