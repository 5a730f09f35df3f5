// Entry points of "TiMER".
#include "smaug/kem.h"
#include "smaug/variants.h"

SMAUG_ENTRY_POINTS(timer, timer_params)
