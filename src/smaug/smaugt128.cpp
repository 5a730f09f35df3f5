// Entry points of "SMAUG-T128".
#include "smaug/kem.h"
#include "smaug/variants.h"

SMAUG_ENTRY_POINTS(smaugt128, smaug_t128_params)
