/*
 * Builds the constant tables of signature and KEM schemes that the R routines look algorithms up
 * in. Each row copies one variant's sizes and entry points and adds its string id. sig_row and
 * kem_row check at compile time that the sizes written in the table equal the variant's own.
 * find_sig_scheme and find_kem_scheme scan their table by exact string match and return a pointer
 * into it, or nullptr.
 */
#include "registry.h"

#include <cstring>

#include "aimer/variants.h"
#include "haetae/variants.h"
#include "ntruplus/variants.h"
#include "smaug/variants.h"

namespace {

// A row under its id, with the sizes R code and the known-answer records
// rely on; the build stops when the variant's parameter set gives others.
template <const sig_variant &v, size_t public_key, size_t secret_key, size_t signature>
constexpr sig_scheme sig_row(const char *id) {
  // Each assertion compares the variant's own size field with the number written in the table. For
  // example, aimer-128f needs aimer128f_variant.signature_bytes to be 6944, so a change on either
  // side stops the build.
  static_assert(v.public_key_bytes == public_key, "public key size of the variant");
  static_assert(v.secret_key_bytes == secret_key, "secret key size of the variant");
  static_assert(v.signature_bytes == signature, "signature size of the variant");
  // The variant's fields fill the base part of the row and the id fills the added field; because v
  // is a template argument and the function is constexpr, the tables are constant-initialized.
  return {v, id};
}

template <const kem_variant &v, size_t public_key, size_t secret_key, size_t ciphertext,
          size_t shared_secret>
constexpr kem_scheme kem_row(const char *id) {
  static_assert(v.public_key_bytes == public_key, "public key size of the variant");
  static_assert(v.secret_key_bytes == secret_key, "secret key size of the variant");
  static_assert(v.ciphertext_bytes == ciphertext, "ciphertext size of the variant");
  static_assert(v.shared_secret_bytes == shared_secret, "shared secret size of the variant");
  return {v, id};
}

}  // namespace

// Token pasting turns the last argument into a variant name, so haetae2 refers to haetae2_variant.
#define ZELM_SIG_ROW(id, pk, sk, sig, prefix) sig_row<prefix##_variant, pk, sk, sig>(id)
#define ZELM_KEM_ROW(id, pk, sk, ct, ss, prefix) kem_row<prefix##_variant, pk, sk, ct, ss>(id)

// The row order is the order find_sig_scheme scans, so if two rows shared an id, the earlier one
// would win.
constexpr sig_scheme sig_scheme_table[sig_scheme_count] = {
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

constexpr kem_scheme kem_scheme_table[kem_scheme_count] = {
    ZELM_KEM_ROW("NTRU+768", 1152, 2336, 1152, 32, ntrup768),
    ZELM_KEM_ROW("NTRU+864", 1296, 2624, 1296, 32, ntrup864),
    ZELM_KEM_ROW("NTRU+1152", 1728, 3488, 1728, 32, ntrup1152),
    ZELM_KEM_ROW("SMAUG-T128", 672, 832, 672, 32, smaugt128),
    ZELM_KEM_ROW("SMAUG-T192", 1088, 1312, 992, 32, smaugt192),
    ZELM_KEM_ROW("SMAUG-T256", 1440, 1728, 1376, 32, smaugt256),
    ZELM_KEM_ROW("TiMER", 672, 832, 608, 32, timer),
};

// The comparison is exact and case-sensitive, so "AIMER-128f" or an id with a trailing space gives
// nullptr. A returned pointer points into the static table and stays valid for the life of the
// program.
const sig_scheme *find_sig_scheme(const char *id) {
  for (size_t i = 0; i < sig_scheme_count; i++)
    if (std::strcmp(sig_scheme_table[i].id, id) == 0) return &sig_scheme_table[i];
  return nullptr;
}

// An id present in both tables is found by each lookup; zelm_keypair tries the signature table
// first.
const kem_scheme *find_kem_scheme(const char *id) {
  for (size_t i = 0; i < kem_scheme_count; i++)
    if (std::strcmp(kem_scheme_table[i].id, id) == 0) return &kem_scheme_table[i];
  return nullptr;
}
