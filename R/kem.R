#' Encapsulate and decapsulate a shared secret
#'
#' Key encapsulation agrees on a secret between two parties. The sender calls
#' `zelm_encapsulate()` with the receiver's public key and gets a ciphertext
#' and a fresh 32-byte shared secret; the sender transmits the ciphertext.
#' The receiver calls `zelm_decapsulate()` with the ciphertext and the
#' matching secret key and gets the same shared secret. Use the shared secret
#' as the key of a symmetric cipher; never transmit it.
#'
#' For NTRU+ a ciphertext that was altered is rejected with an error; SMAUG-T
#' and TiMER instead return a pseudorandom secret that does not match the
#' sender's, so nothing the sender encrypted decrypts under it (an
#' authenticated cipher reports the failure).
#'
#' @param algorithm A KEM algorithm id: one of `"NTRU+768"`, `"NTRU+864"`,
#'   `"NTRU+1152"`, `"SMAUG-T128"`, `"SMAUG-T192"`, `"SMAUG-T256"`,
#'   `"TiMER"`.
#' @param public_key,secret_key The keys: raw vectors from [zelm_keypair()],
#'   or keys read by [zelm_read_key()], whose algorithm and kind are then
#'   checked.
#' @param ciphertext The ciphertext from `zelm_encapsulate()`, a raw vector.
#' @return `zelm_encapsulate()`: a list of two raw vectors, `ciphertext` and
#'   `shared_secret` (32 bytes). `zelm_decapsulate()`: the shared secret, a
#'   32-byte raw vector.
#' @section Errors:
#' `"algorithm id must be one non-missing string"`, `"algorithm does not
#' support KEM operations: <id>"`, `"<argument> must be a raw vector"`,
#' `"<argument> is too large"` and `"<argument> must be <n> bytes (received
#' <m>)"` (the ciphertext is checked before the secret key). The operation
#' itself fails with `"encapsulation failed with status <n>"` (a failing
#' random generator, or a malformed NTRU+ public key) or `"decapsulation
#' failed with status <n>"` (a rejected NTRU+ ciphertext). A key from
#' [zelm_read_key()] of the other kind or another algorithm is refused
#' first, with `"a <kind> key is needed, but this is a <kind> key"` or
#' `"this is a <id> key, not a <id> key"`, and a whole key pair with `"this
#' is a key pair: pass its <kind>_key element"`.
#' @seealso [zelm_keypair()], [zelm_algorithms()]
#' @examples
#' receiver <- zelm_keypair("SMAUG-T128")
#' sent <- zelm_encapsulate("SMAUG-T128", receiver$public_key)
#' received <- zelm_decapsulate("SMAUG-T128", sent$ciphertext,
#'                              receiver$secret_key)
#' identical(sent$shared_secret, received)
#' length(received)
#' @export
zelm_encapsulate <- function(algorithm, public_key) {
  .Call(C_zelm_encapsulate, algorithm,
        key_bytes(public_key, algorithm, "public"))
}

#' @rdname zelm_encapsulate
#' @export
zelm_decapsulate <- function(algorithm, ciphertext, secret_key) {
  .Call(C_zelm_decapsulate, algorithm, ciphertext,
        key_bytes(secret_key, algorithm, "secret"))
}
