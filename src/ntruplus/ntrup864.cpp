// Entry points of "NTRU+864".
#include "ntruplus/kem.h"
#include "ntruplus/variants.h"

NTRUP_ENTRY_POINTS(ntrup864, ntrup_params_864)
