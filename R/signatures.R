#' Sign a message and verify a signature
#'
#' `zelm_sign()` signs a message with a secret key from [zelm_keypair()];
#' `zelm_verify()` checks a signature with the matching public key. Signing
#' draws fresh randomness, so signing the same message twice gives two
#' different signatures, and both verify.
#'
#' @param algorithm A signature algorithm id: one of `"aimer-128f"`,
#'   `"aimer-128s"`, `"aimer-192f"`, `"aimer-192s"`, `"aimer-256f"`,
#'   `"aimer-256s"`, `"haetae-mode2"`, `"haetae-mode3"`, `"haetae-mode5"`.
#' @param message The message, a raw vector of any length (possibly empty).
#' @param secret_key,public_key The keys: raw vectors from [zelm_keypair()],
#'   or keys read by [zelm_read_key()], whose algorithm and kind are then
#'   checked.
#' @param signature The signature, a raw vector.
#' @param context An optional raw vector of 0 to 255 bytes bound into the
#'   signature: a signature verifies only with the context it was made with.
#'   `NULL` is the empty context.
#' @return `zelm_sign()`: the signature, a raw vector of the algorithm's
#'   signature size. `zelm_verify()`: `TRUE` when the signature is valid for
#'   this message, context and public key, otherwise `FALSE` (including for a
#'   signature of the wrong length).
#' @section Errors:
#' Arguments are checked in the order of the signature, each with a fixed
#' message: `"algorithm id must be one non-missing string"`, `"algorithm does
#' not support signatures: <id>"`, `"<argument> must be a raw vector"`,
#' `"<argument> is too large"`, `"<argument> must be <n> bytes (received
#' <m>)"` for a key of the wrong size, and `"context cannot exceed 255
#' bytes"`. A key from [zelm_read_key()] of the other kind or another
#' algorithm is refused first, with `"a <kind> key is needed, but this is a
#' <kind> key"` or `"this is a <id> key, not a <id> key"`, and a whole key
#' pair with `"this is a key pair: pass its <kind>_key element"`. Signing
#' can also fail with `"signing failed with status <n>"` (for example when
#' the random generator fails) and verification with `"verification failed
#' because memory allocation failed"`.
#' @seealso [zelm_sign_file()] for files, [zelm_keypair()],
#'   [zelm_algorithms()]
#' @examples
#' keys <- zelm_keypair("haetae-mode2")
#' message <- charToRaw("pay 10 EUR to Alice")
#' context <- charToRaw("payments v1")
#' signature <- zelm_sign("haetae-mode2", message, keys$secret_key, context)
#' zelm_verify("haetae-mode2", message, signature, keys$public_key, context)
#' # A different context, or a changed message, does not verify
#' zelm_verify("haetae-mode2", message, signature, keys$public_key)
#' zelm_verify("haetae-mode2", charToRaw("pay 99 EUR to Alice"), signature,
#'             keys$public_key, context)
#' @export
zelm_sign <- function(algorithm, message, secret_key, context = raw()) {
  secret_key <- key_bytes(secret_key, algorithm, "secret")
  if (is.null(context)) context <- raw()
  .Call(C_zelm_sign, algorithm, message, secret_key, context)
}

#' @rdname zelm_sign
#' @export
zelm_verify <- function(algorithm, message, signature, public_key,
                        context = raw()) {
  public_key <- key_bytes(public_key, algorithm, "public")
  if (is.null(context)) context <- raw()
  .Call(C_zelm_verify, algorithm, message, signature, public_key, context)
}
