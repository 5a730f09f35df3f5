// Entry points of "SMAUG-T256".
#include "smaug/kem.h"
#include "smaug/variants.h"

SMAUG_ENTRY_POINTS(smaugt256, smaug_t256_params)
