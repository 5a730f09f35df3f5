// Entry points of "aimer-256f".
#include "aimer/sign.h"
#include "aimer/variants.h"

AIMER_ENTRY_POINTS(aimer256f, aimer_params_256f)
