// Entry points of "aimer-128s".
#include "aimer/sign.h"
#include "aimer/variants.h"

AIMER_ENTRY_POINTS(aimer128s, aimer_params_128s)
