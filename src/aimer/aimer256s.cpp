// Entry points of "aimer-256s".
#include "aimer/sign.h"
#include "aimer/variants.h"

AIMER_ENTRY_POINTS(aimer256s, aimer_params_256s)
