#include "registry.h"

#include <cstring>

#include "entry_points.h"

#define ZELM_SIG_ROW(id, pk, sk, sig, prefix) \
  {id, pk, sk, sig, prefix##_keypair, prefix##_sign, prefix##_verify}
#define ZELM_KEM_ROW(id, pk, sk, ct, ss, prefix)                  \
  {id, pk, sk, ct, ss, prefix##_keypair, prefix##_encapsulate, \
   prefix##_decapsulate}

const sig_scheme sig_scheme_table[sig_scheme_count] = {
    ZELM_SIG_ROW("aimer-128f", 32, 48, 6944, aimer128f),
    ZELM_SIG_ROW("aimer-128s", 32, 48, 4704, aimer128s),
    ZELM_SIG_ROW("aimer-192f", 48, 72, 15408, aimer192f),
    ZELM_SIG_ROW("aimer-192s", 48, 72, 10320, aimer192s),
    ZELM_SIG_ROW("aimer-256f", 64, 96, 31360, aimer256f),
    ZELM_SIG_ROW("aimer-256s", 64, 96, 20224, aimer256s),
    ZELM_SIG_ROW("haetae-mode2", 992, 1408, 1474, haetae2),
    ZELM_SIG_ROW("haetae-mode3", 1472, 2112, 2349, haetae3),
    ZELM_SIG_ROW("haetae-mode5", 2080, 2752, 2948, haetae5),
};

const kem_scheme kem_scheme_table[kem_scheme_count] = {
    ZELM_KEM_ROW("NTRU+768", 1152, 2336, 1152, 32, ntrup768),
    ZELM_KEM_ROW("NTRU+864", 1296, 2624, 1296, 32, ntrup864),
    ZELM_KEM_ROW("NTRU+1152", 1728, 3488, 1728, 32, ntrup1152),
    ZELM_KEM_ROW("SMAUG-T128", 672, 832, 672, 32, smaugt128),
    ZELM_KEM_ROW("SMAUG-T192", 1088, 1312, 992, 32, smaugt192),
    ZELM_KEM_ROW("SMAUG-T256", 1440, 1728, 1376, 32, smaugt256),
    ZELM_KEM_ROW("TiMER", 672, 832, 608, 32, timer),
};

const sig_scheme *find_sig_scheme(const char *id) {
  for (size_t i = 0; i < sig_scheme_count; i++)
    if (std::strcmp(sig_scheme_table[i].id, id) == 0) return &sig_scheme_table[i];
  return nullptr;
}

const kem_scheme *find_kem_scheme(const char *id) {
  for (size_t i = 0; i < kem_scheme_count; i++)
    if (std::strcmp(kem_scheme_table[i].id, id) == 0) return &kem_scheme_table[i];
  return nullptr;
}
