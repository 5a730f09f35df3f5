// The library's face towards R: the five .Call routines (registered in
// src/init.cpp).  Every routine checks its arguments in a fixed order, looks
// the algorithm up in the registry, allocates its results at the registry's
// sizes and hands R-owned buffers to the variant's entry point.
//
// Errors are raised with Rf_errorcall, which unwinds with a long jump; at
// every point where that happens only trivially destructible values are
// alive, so no C++ destructor is ever skipped.
#include <cstddef>
#include <cstdint>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "common/status.h"
#include "registry.h"
#include "routines.h"

namespace {

// Stands in for the data pointer of an empty input, so that an entry point
// never receives a null or dangling pointer.  Never written.
const uint8_t empty_input[1] = {0};

constexpr size_t max_context_bytes = 255;

// A checked raw-vector argument, ready to hand to an entry point.
struct raw_input {
  const uint8_t *data;
  size_t length;
};

// Raises an R error with no call attached (the message is the whole story).
#define ZELM_STOP(...) Rf_errorcall(R_NilValue, __VA_ARGS__)

// Overwrites a result vector byte by byte through a volatile pointer, so the
// stores survive optimisation even though the vector is discarded next.
void zero_output(SEXP vector) {
  volatile Rbyte *bytes = RAW(vector);
  const R_xlen_t length = XLENGTH(vector);
  for (R_xlen_t i = 0; i < length; i++) bytes[i] = 0;
}

uint8_t *output_data(SEXP vector) {
  return reinterpret_cast<uint8_t *>(RAW(vector));
}

// The id as stored by R (no re-encoding), or an error.
const char *read_algorithm_id(SEXP algorithm) {
  if (TYPEOF(algorithm) != STRSXP || XLENGTH(algorithm) != 1 ||
      STRING_ELT(algorithm, 0) == NA_STRING)
    ZELM_STOP("algorithm id must be one non-missing string");
  return CHAR(STRING_ELT(algorithm, 0));
}

// Type and length checks of one byte-string argument.  The name is the
// argument's name in the registration table.
raw_input check_raw_input(SEXP value, const char *name) {
  if (TYPEOF(value) != RAWSXP) ZELM_STOP("%s must be a raw vector", name);
  const R_xlen_t length = XLENGTH(value);
  if (length < 0) ZELM_STOP("%s is too large", name);
  if constexpr (sizeof(R_xlen_t) > sizeof(size_t)) {
    if (static_cast<uintmax_t>(length) > SIZE_MAX)
      ZELM_STOP("%s is too large", name);
  }
  raw_input input;
  input.length = static_cast<size_t>(length);
  input.data = input.length == 0
                   ? empty_input
                   : reinterpret_cast<const uint8_t *>(RAW(value));
  return input;
}

// The same, and the length must be exactly the registry's size.
raw_input check_raw_input(SEXP value, const char *name, size_t expected) {
  raw_input input = check_raw_input(value, name);
  if (input.length != expected)
    ZELM_STOP("%s must be %zu bytes (received %zu)", name, expected,
              input.length);
  return input;
}

void check_context(const raw_input &context) {
  if (context.length > max_context_bytes)
    ZELM_STOP("context cannot exceed 255 bytes");
}

// A list of two vectors with the given names.  The caller protects the
// result at once.
SEXP make_named_pair(SEXP first, const char *first_name, SEXP second,
                     const char *second_name) {
  SEXP pair = PROTECT(Rf_allocVector(VECSXP, 2));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_VECTOR_ELT(pair, 0, first);
  SET_VECTOR_ELT(pair, 1, second);
  SET_STRING_ELT(names, 0, Rf_mkChar(first_name));
  SET_STRING_ELT(names, 1, Rf_mkChar(second_name));
  Rf_setAttrib(pair, R_NamesSymbol, names);
  UNPROTECT(2);
  return pair;
}

const sig_scheme *require_sig_scheme(const char *id) {
  const sig_scheme *row = find_sig_scheme(id);
  if (row == nullptr) ZELM_STOP("algorithm does not support signatures: %s", id);
  return row;
}

const kem_scheme *require_kem_scheme(const char *id) {
  const kem_scheme *row = find_kem_scheme(id);
  if (row == nullptr)
    ZELM_STOP("algorithm does not support KEM operations: %s", id);
  return row;
}

}  // namespace

extern "C" {

SEXP zelm_keypair(SEXP algorithm) {
  const char *id = read_algorithm_id(algorithm);
  size_t public_key_bytes = 0, secret_key_bytes = 0;
  int (*keypair)(uint8_t *, uint8_t *) = nullptr;
  if (const sig_scheme *sig = find_sig_scheme(id)) {
    public_key_bytes = sig->public_key_bytes;
    secret_key_bytes = sig->secret_key_bytes;
    keypair = sig->keypair;
  } else if (const kem_scheme *kem = find_kem_scheme(id)) {
    public_key_bytes = kem->public_key_bytes;
    secret_key_bytes = kem->secret_key_bytes;
    keypair = kem->keypair;
  } else {
    ZELM_STOP("unknown Zelm algorithm: %s", id);
  }

  SEXP public_key = PROTECT(
      Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(public_key_bytes)));
  SEXP secret_key = PROTECT(
      Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(secret_key_bytes)));
  const int status = keypair(output_data(public_key), output_data(secret_key));
  if (status != ZELM_OK) {
    zero_output(public_key);
    zero_output(secret_key);
    ZELM_STOP("key generation failed with status %d", status);
  }
  SEXP result = PROTECT(
      make_named_pair(public_key, "public_key", secret_key, "secret_key"));
  UNPROTECT(3);
  return result;
}

SEXP zelm_sign(SEXP algorithm, SEXP message, SEXP secret_key, SEXP context) {
  const char *id = read_algorithm_id(algorithm);
  const sig_scheme *row = require_sig_scheme(id);
  const raw_input msg = check_raw_input(message, "message");
  const raw_input sk =
      check_raw_input(secret_key, "secret_key", row->secret_key_bytes);
  const raw_input ctx = check_raw_input(context, "context");
  check_context(ctx);

  SEXP signature = PROTECT(
      Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(row->signature_bytes)));
  size_t signature_length = 0;
  const int status = row->sign(output_data(signature), &signature_length,
                               msg.data, msg.length, ctx.data, ctx.length,
                               sk.data);
  if (status == ZELM_OK && signature_length == row->signature_bytes) {
    UNPROTECT(1);
    return signature;
  }
  zero_output(signature);
  if (status != ZELM_OK) ZELM_STOP("signing failed with status %d", status);
  ZELM_STOP("signing returned an invalid signature size");
}

SEXP zelm_verify(SEXP algorithm, SEXP message, SEXP signature,
                 SEXP public_key, SEXP context) {
  const char *id = read_algorithm_id(algorithm);
  const sig_scheme *row = require_sig_scheme(id);
  const raw_input msg = check_raw_input(message, "message");
  const raw_input sig = check_raw_input(signature, "signature");
  const raw_input pk =
      check_raw_input(public_key, "public_key", row->public_key_bytes);
  const raw_input ctx = check_raw_input(context, "context");
  check_context(ctx);

  // A signature of the wrong length is simply not valid: no error, and the
  // scheme never sees it.
  if (sig.length != row->signature_bytes) return Rf_ScalarLogical(FALSE);

  const int status = row->verify(sig.data, sig.length, msg.data, msg.length,
                                 ctx.data, ctx.length, pk.data);
  if (status == ZELM_NO_MEMORY)
    ZELM_STOP("verification failed because memory allocation failed");
  return Rf_ScalarLogical(status == ZELM_OK ? TRUE : FALSE);
}

SEXP zelm_encapsulate(SEXP algorithm, SEXP public_key) {
  const char *id = read_algorithm_id(algorithm);
  const kem_scheme *row = require_kem_scheme(id);
  const raw_input pk =
      check_raw_input(public_key, "public_key", row->public_key_bytes);

  SEXP ciphertext = PROTECT(
      Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(row->ciphertext_bytes)));
  SEXP shared_secret = PROTECT(
      Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(row->shared_secret_bytes)));
  const int status = row->encapsulate(output_data(ciphertext),
                                      output_data(shared_secret), pk.data);
  if (status != ZELM_OK) {
    zero_output(ciphertext);
    zero_output(shared_secret);
    ZELM_STOP("encapsulation failed with status %d", status);
  }
  SEXP result = PROTECT(make_named_pair(ciphertext, "ciphertext",
                                        shared_secret, "shared_secret"));
  UNPROTECT(3);
  return result;
}

SEXP zelm_decapsulate(SEXP algorithm, SEXP ciphertext, SEXP secret_key) {
  const char *id = read_algorithm_id(algorithm);
  const kem_scheme *row = require_kem_scheme(id);
  const raw_input ct =
      check_raw_input(ciphertext, "ciphertext", row->ciphertext_bytes);
  const raw_input sk =
      check_raw_input(secret_key, "secret_key", row->secret_key_bytes);

  SEXP shared_secret = PROTECT(
      Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(row->shared_secret_bytes)));
  const int status =
      row->decapsulate(output_data(shared_secret), ct.data, sk.data);
  if (status != ZELM_OK) {
    zero_output(shared_secret);
    ZELM_STOP("decapsulation failed with status %d", status);
  }
  UNPROTECT(1);
  return shared_secret;
}

}  // extern "C"
