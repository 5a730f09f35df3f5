// Entry points of "NTRU+1152".
#include "ntruplus/kem.h"
#include "ntruplus/variants.h"

NTRUP_ENTRY_POINTS(ntrup1152, ntrup_params_1152)
