#' The algorithms zelm offers
#'
#' Lists every algorithm id with its kind and the exact size, in bytes, of
#' each byte string it produces or accepts.
#'
#' @return A data frame with one row per algorithm, signature schemes first,
#'   and the columns
#'   \describe{
#'     \item{`id`}{the algorithm id to pass to the other functions;}
#'     \item{`kind`}{`"signature"` or `"kem"`;}
#'     \item{`public_key`, `secret_key`}{key sizes;}
#'     \item{`signature`}{signature size (`NA` for a KEM);}
#'     \item{`ciphertext`, `shared_secret`}{ciphertext and shared-secret
#'       sizes (`NA` for a signature scheme).}
#'   }
#' @seealso [zelm_keypair()], [zelm_tour()]
#' @examples
#' algorithms <- zelm_algorithms()
#' algorithms
#' algorithms$id[algorithms$kind == "kem"]
#' @export
zelm_algorithms <- function() {
  sig <- data.frame(
    id = c("aimer-128f", "aimer-128s", "aimer-192f", "aimer-192s",
           "aimer-256f", "aimer-256s",
           "haetae-mode2", "haetae-mode3", "haetae-mode5"),
    kind = "signature",
    public_key = c(32L, 32L, 48L, 48L, 64L, 64L, 992L, 1472L, 2080L),
    secret_key = c(48L, 48L, 72L, 72L, 96L, 96L, 1408L, 2112L, 2752L),
    signature = c(6944L, 4704L, 15408L, 10320L, 31360L, 20224L,
                  1474L, 2349L, 2948L),
    ciphertext = NA_integer_,
    shared_secret = NA_integer_,
    stringsAsFactors = FALSE
  )
  kem <- data.frame(
    id = c("NTRU+768", "NTRU+864", "NTRU+1152",
           "SMAUG-T128", "SMAUG-T192", "SMAUG-T256", "TiMER"),
    kind = "kem",
    public_key = c(1152L, 1296L, 1728L, 672L, 1088L, 1440L, 672L),
    secret_key = c(2336L, 2624L, 3488L, 832L, 1312L, 1728L, 832L),
    signature = NA_integer_,
    ciphertext = c(1152L, 1296L, 1728L, 672L, 992L, 1376L, 608L),
    shared_secret = 32L,
    stringsAsFactors = FALSE
  )
  rbind(sig, kem)
}
