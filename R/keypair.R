#' Generate a key pair
#'
#' Draws a fresh key pair for any algorithm, signature scheme or KEM, from
#' the operating system's cryptographic random generator.
#'
#' @param algorithm An algorithm id, one string from `zelm_algorithms()$id`.
#' @return A list of two raw vectors, `public_key` and `secret_key`, of the
#'   sizes listed by [zelm_algorithms()].
#' @section Errors:
#' `"algorithm id must be one non-missing string"`, `"unknown Zelm
#' algorithm: <id>"`, and `"key generation failed with status <n>"` when the
#' random generator fails.
#' @seealso [zelm_sign()], [zelm_encapsulate()]
#' @examples
#' keys <- zelm_keypair("SMAUG-T128")
#' lengths(keys)
#' @export
zelm_keypair <- function(algorithm) {
  .Call(C_zelm_keypair, algorithm)
}
