// Entry points of "SMAUG-T192".
#include "smaug/kem.h"
#include "smaug/variants.h"

SMAUG_ENTRY_POINTS(smaugt192, smaug_t192_params)
