#include "cpu.h"

#include "keccak_paths.h"

bool zelm_use_avx2() { return keccak_has_avx2() && !keccak_force_portable(); }
