#' Time every operation of some algorithms
#'
#' Measures key generation, signing and verification (signature schemes) or
#' key generation, encapsulation and decapsulation (KEMs) from R, including
#' the small cost of the R call. Each operation is run in batches large
#' enough to time reliably until `min_time` seconds have passed; the result
#' gives the throughput over all runs and the median time of one operation
#' over the batches. Signature schemes sign and verify a message of
#' `message_bytes` bytes with the empty context.
#'
#' @param algorithms Algorithm ids to time, each at most once; all of them by
#'   default.
#' @param min_time Seconds to spend on each operation of each algorithm (at
#'   least; every operation runs at least three times): one finite,
#'   non-negative number.
#' @param message_bytes Length of the message that is signed: one whole
#'   number from 0 to 2147483647.
#' @param progress Whether to report each algorithm as it starts, with
#'   [message()].
#' @return A data frame of class `zelm_benchmark`, one row per algorithm and
#'   operation, with the columns `algorithm`, `operation`, `runs`,
#'   `ops_per_second` and `median_seconds` (the median time of one
#'   operation). Its print method shows it as a table with readable units.
#' @seealso [zelm_algorithms()], [zelm_tour()]
#' @examples
#' zelm_benchmark(c("SMAUG-T128", "haetae-mode2"), min_time = 0.05)
#' @export
zelm_benchmark <- function(algorithms = zelm_algorithms()$id, min_time = 0.5,
                           message_bytes = 64L, progress = TRUE) {
  table <- zelm_algorithms()
  check_algorithm_ids(algorithms, table)
  if (!is.numeric(min_time) || length(min_time) != 1 || !is.finite(min_time) ||
      min_time < 0) {
    stop("min_time must be one non-negative number of seconds", call. = FALSE)
  }
  if (!is.numeric(message_bytes) || length(message_bytes) != 1 ||
      !is.finite(message_bytes) || message_bytes != round(message_bytes) ||
      message_bytes < 0 || message_bytes > .Machine$integer.max) {
    stop("message_bytes must be one whole number from 0 to ",
         .Machine$integer.max, call. = FALSE)
  }
  if (!is.logical(progress) || length(progress) != 1 || is.na(progress)) {
    stop("progress must be TRUE or FALSE", call. = FALSE)
  }
  message <- rep_len(as.raw(0:255), message_bytes)

  rows <- list()
  for (i in seq_along(algorithms)) {
    id <- algorithms[[i]]
    if (progress) {
      message(sprintf("benchmarking %s (%d of %d)", id, i, length(algorithms)))
    }
    keys <- zelm_keypair(id)
    if (table$kind[table$id == id] == "signature") {
      signature <- zelm_sign(id, message, keys$secret_key)
      operations <- list(
        keypair = function() zelm_keypair(id),
        sign = function() zelm_sign(id, message, keys$secret_key),
        verify = function() zelm_verify(id, message, signature, keys$public_key)
      )
    } else {
      sent <- zelm_encapsulate(id, keys$public_key)
      operations <- list(
        keypair = function() zelm_keypair(id),
        encapsulate = function() zelm_encapsulate(id, keys$public_key),
        decapsulate = function() {
          zelm_decapsulate(id, sent$ciphertext, keys$secret_key)
        }
      )
    }
    for (operation in names(operations)) {
      timing <- time_operation(operations[[operation]], min_time)
      rows[[length(rows) + 1L]] <- data.frame(
        algorithm = id,
        operation = operation,
        runs = timing$runs,
        ops_per_second = timing$runs / timing$total,
        median_seconds = timing$median,
        stringsAsFactors = FALSE
      )
    }
  }
  result <- do.call(rbind, rows)
  rownames(result) <- NULL
  class(result) <- c("zelm_benchmark", "data.frame")
  result
}

# Runs f in batches: first batches of doubling size until one takes the
# target time (so that the clock's resolution and the loop's overhead do not
# matter), then batches of that size until min_time seconds have passed.
# Returns the number of runs and the total time over all batches, and the
# median time per run over the batches of the second phase (every one of
# them, so that no selection biases the median).
time_operation <- function(f, min_time) {
  now <- function() as.numeric(Sys.time())
  target <- max(1e-3, min(1e-2, min_time / 20))
  run_batch <- function(size) {
    started <- now()
    for (k in seq_len(size)) f()
    now() - started
  }
  batch <- 1L
  runs <- 0L
  total <- 0
  repeat {
    elapsed <- run_batch(batch)
    runs <- runs + batch
    total <- total + elapsed
    if (elapsed >= target || batch >= 2^20) break
    batch <- batch * 2L
  }
  per_run <- numeric()
  repeat {
    elapsed <- run_batch(batch)
    runs <- runs + batch
    total <- total + elapsed
    per_run <- c(per_run, elapsed / batch)
    if (total >= min_time && runs >= 3L) break
  }
  list(runs = runs, total = total, median = stats::median(per_run))
}

#' @export
print.zelm_benchmark <- function(x, ...) {
  shown <- data.frame(
    algorithm = format(x$algorithm),
    operation = format(x$operation),
    runs = x$runs,
    "ops/s" = format(round(x$ops_per_second, 1), big.mark = ",",
                     nsmall = 1, trim = TRUE),
    median = format_seconds(x$median_seconds),
    check.names = FALSE,
    stringsAsFactors = FALSE
  )
  print(shown, row.names = FALSE, right = TRUE)
  invisible(x)
}
