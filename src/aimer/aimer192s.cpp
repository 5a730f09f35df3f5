// Entry points of "aimer-192s".
#include "aimer/sign.h"
#include "aimer/variants.h"

AIMER_ENTRY_POINTS(aimer192s, aimer_params_192s)
