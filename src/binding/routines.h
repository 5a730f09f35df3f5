// The five routines R calls through .Call.  Arguments and results are R
// objects; every failure is raised as an R error.
#ifndef ZELM_BINDING_ROUTINES_H
#define ZELM_BINDING_ROUTINES_H

#ifndef R_NO_REMAP
#define R_NO_REMAP
#endif
#include <Rinternals.h>

extern "C" {

SEXP zelm_keypair(SEXP algorithm);
SEXP zelm_sign(SEXP algorithm, SEXP message, SEXP secret_key, SEXP context);
SEXP zelm_verify(SEXP algorithm, SEXP message, SEXP signature,
                 SEXP public_key, SEXP context);
SEXP zelm_encapsulate(SEXP algorithm, SEXP public_key);
SEXP zelm_decapsulate(SEXP algorithm, SEXP ciphertext, SEXP secret_key);

}

#endif
