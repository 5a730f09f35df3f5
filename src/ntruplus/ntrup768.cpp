// Entry points of "NTRU+768".
#include "ntruplus/kem.h"
#include "ntruplus/variants.h"

NTRUP_ENTRY_POINTS(ntrup768, ntrup_params_768)
