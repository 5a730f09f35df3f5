#' A tour of every algorithm
#'
#' For every algorithm id, generates a key pair, then signs and verifies a
#' message (signature schemes) or encapsulates and decapsulates a shared
#' secret (KEMs), and prints one row per algorithm with the sizes and whether
#' the round trip held (`output` is the signature or ciphertext size). For a
#' signature scheme the round trip holds when the signature verifies and the
#' same signature on a changed message does not; for a KEM, when both sides
#' obtain the same shared secret.
#'
#' @param algorithms Algorithm ids to visit, each at most once; all of them
#'   by default.
#' @return Invisibly, a data frame with one row per algorithm: `id`, `kind`,
#'   `public_key`, `secret_key`, `output` (signature or ciphertext size),
#'   `seconds` (time for the whole round trip), `round_trip` (`TRUE` or
#'   `FALSE`) and `problem` (the error message when an operation failed,
#'   otherwise `""`).
#' @seealso [zelm_algorithms()], [zelm_benchmark()]
#' @examples
#' zelm_tour(c("haetae-mode2", "SMAUG-T128"))
#' @export
zelm_tour <- function(algorithms = zelm_algorithms()$id) {
  table <- zelm_algorithms()
  check_algorithm_ids(algorithms, table)
  rows <- lapply(algorithms, function(id) {
    kind <- table$kind[table$id == id]
    started <- Sys.time()
    outcome <- tryCatch(
      if (kind == "signature") tour_signature(id) else tour_kem(id),
      error = function(e) list(keys = NULL, output = NULL, ok = FALSE,
                               problem = conditionMessage(e))
    )
    data.frame(
      id = id,
      kind = kind,
      public_key = length(outcome$keys$public_key),
      secret_key = length(outcome$keys$secret_key),
      output = length(outcome$output),
      seconds = as.numeric(Sys.time() - started, units = "secs"),
      round_trip = outcome$ok,
      problem = outcome$problem,
      stringsAsFactors = FALSE
    )
  })
  result <- do.call(rbind, rows)
  shown <- data.frame(
    algorithm = result$id,
    kind = result$kind,
    public_key = result$public_key,
    secret_key = result$secret_key,
    output = result$output,
    time = format_seconds(result$seconds),
    round_trip = ifelse(result$round_trip, "ok", "FAILED"),
    check.names = FALSE,
    stringsAsFactors = FALSE
  )
  print(shown, row.names = FALSE, right = FALSE)
  failed <- nzchar(result$problem)
  if (any(failed)) {
    cat("\n", paste0(result$id[failed], ": ", result$problem[failed], "\n"),
        sep = "")
  }
  invisible(result)
}

tour_signature <- function(id) {
  keys <- zelm_keypair(id)
  message <- charToRaw("A message signed on the zelm tour")
  signature <- zelm_sign(id, message, keys$secret_key)
  changed <- message
  changed[1] <- as.raw(bitwXor(as.integer(changed[1]), 1L))
  ok <- zelm_verify(id, message, signature, keys$public_key) &&
    !zelm_verify(id, changed, signature, keys$public_key)
  list(keys = keys, output = signature, ok = ok, problem = "")
}

tour_kem <- function(id) {
  keys <- zelm_keypair(id)
  sent <- zelm_encapsulate(id, keys$public_key)
  received <- zelm_decapsulate(id, sent$ciphertext, keys$secret_key)
  list(keys = keys, output = sent$ciphertext,
       ok = identical(received, sent$shared_secret), problem = "")
}

# Stops unless `algorithms` is a non-empty character vector of known ids
# without repeats (a repeated id would be timed twice and summed twice in
# zelm_plot_algorithms()).
check_algorithm_ids <- function(algorithms, table = zelm_algorithms()) {
  if (!is.character(algorithms) || length(algorithms) == 0 ||
      anyNA(algorithms)) {
    stop("algorithms must be a character vector of algorithm ids",
         call. = FALSE)
  }
  unknown <- setdiff(algorithms, table$id)
  if (length(unknown) > 0) {
    stop("unknown Zelm algorithm: ", unknown[[1]], call. = FALSE)
  }
  repeated <- algorithms[duplicated(algorithms)]
  if (length(repeated) > 0) {
    stop("algorithms must not repeat an id: ", repeated[[1]], call. = FALSE)
  }
  invisible(algorithms)
}

# Seconds as a short human-readable duration.
format_seconds <- function(seconds) {
  vapply(seconds, function(s) {
    if (is.na(s)) return(NA_character_)
    if (s >= 1) return(sprintf("%.2f s", s))
    if (s >= 1e-3) return(sprintf("%.2f ms", s * 1e3))
    sprintf("%.1f us", s * 1e6)
  }, character(1))
}
