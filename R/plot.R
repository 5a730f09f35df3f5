#' Plot a benchmark
#'
#' Shows the operations per second of each algorithm and operation measured
#' by [zelm_benchmark()], on a logarithmic scale: one row per algorithm, one
#' symbol per operation (key generation, signing or encapsulation,
#' verification or decapsulation).
#'
#' @param x A result of [zelm_benchmark()].
#' @param main,xlab Title and axis label.
#' @param ... Further graphical parameters for [graphics::plot.default()].
#' @return `x`, invisibly.
#' @seealso [zelm_plot_algorithms()] to set sizes against speed.
#' @examples
#' result <- zelm_benchmark(c("SMAUG-T128", "NTRU+768", "haetae-mode2"),
#'                          min_time = 0.02, progress = FALSE)
#' plot(result)
#' @export
plot.zelm_benchmark <- function(x, main = "zelm benchmark",
                                xlab = "operations per second (log scale)",
                                ...) {
  algorithms <- unique(x$algorithm)
  # The first operation of every algorithm is key generation; the second and
  # third are sign and verify, or encapsulate and decapsulate.
  step <- stats::ave(seq_len(nrow(x)), x$algorithm, FUN = seq_along)
  y <- match(x$algorithm, rev(algorithms))
  symbols <- c(1L, 17L, 4L)
  colours <- c("grey40", "firebrick", "steelblue")
  old <- graphics::par(mar = c(5, max(4, max(nchar(algorithms)) * 0.6), 4, 2))
  on.exit(graphics::par(old))
  graphics::plot(x$ops_per_second, y, log = "x", yaxt = "n",
                 pch = symbols[step], col = colours[step], main = main,
                 xlab = xlab, ylab = "", ylim = c(0.5, length(algorithms) + 1),
                 ...)
  graphics::abline(h = seq_along(algorithms), col = "grey90", lty = 3)
  graphics::axis(2, at = seq_along(algorithms), labels = rev(algorithms),
                 las = 1, cex.axis = 0.8)
  graphics::legend("top", horiz = TRUE, bty = "n", cex = 0.8,
                   pch = symbols, col = colours,
                   legend = c("key pair", "sign / encapsulate",
                              "verify / decapsulate"))
  invisible(x)
}

#' Plot sizes against speed to choose an algorithm
#'
#' Places every measured algorithm by the bytes one use puts on the wire
#' (public key plus signature, or public key plus ciphertext) and the time
#' that use takes (signing plus verification, or encapsulation plus
#' decapsulation), both on logarithmic scales, labelled with its id and
#' coloured by scheme. The best choices sit towards the lower left.
#'
#' @param benchmark A result of [zelm_benchmark()]; by default a short
#'   benchmark of every algorithm is run first.
#' @param main Title.
#' @param ... Further graphical parameters for [graphics::plot.default()].
#' @return Invisibly, a data frame with one row per plotted algorithm: `id`,
#'   `kind`, `scheme`, `bytes` (on the wire per use) and `seconds` (per
#'   use).
#' @seealso [plot.zelm_benchmark()], [zelm_algorithms()]
#' @examples
#' result <- zelm_benchmark(c("SMAUG-T128", "NTRU+768", "TiMER",
#'                            "haetae-mode2", "aimer-128f"),
#'                          min_time = 0.02, progress = FALSE)
#' zelm_plot_algorithms(result)
#' @export
zelm_plot_algorithms <- function(benchmark = zelm_benchmark(min_time = 0.05,
                                                            progress = FALSE),
                                 main = "zelm algorithms: size and speed",
                                 ...) {
  if (!inherits(benchmark, "zelm_benchmark")) {
    stop("benchmark must be a result of zelm_benchmark()", call. = FALSE)
  }
  table <- zelm_algorithms()
  ids <- intersect(table$id, benchmark$algorithm)
  use <- benchmark[benchmark$operation != "keypair", ]
  seconds <- vapply(ids, function(id) {
    sum(use$median_seconds[use$algorithm == id])
  }, numeric(1))
  rows <- table[match(ids, table$id), ]
  bytes <- rows$public_key +
    ifelse(rows$kind == "signature", rows$signature, rows$ciphertext)
  scheme <- sub("^(aimer|haetae|NTRU\\+|SMAUG-T|TiMER).*$", "\\1", ids)
  schemes <- c("aimer", "haetae", "NTRU+", "SMAUG-T", "TiMER")
  colours <- grDevices::hcl.colors(length(schemes), "Dark 3")[
    match(scheme, schemes)]
  milliseconds <- seconds * 1e3
  graphics::plot(bytes, milliseconds, log = "xy",
                 pch = ifelse(rows$kind == "kem", 15L, 17L), col = colours,
                 main = main, las = 1,
                 xlab = "bytes on the wire per use (log scale)",
                 ylab = "milliseconds per use (log scale)",
                 xlim = range(bytes) * c(0.7, 1.6),
                 ylim = range(milliseconds) * c(0.7, 1.6), ...)
  graphics::text(bytes, milliseconds, ids, pos = 4, cex = 0.7, col = colours)
  graphics::legend("topleft", bty = "n", cex = 0.8, pch = c(17L, 15L),
                   legend = c("signature: key + signature, sign + verify",
                              "KEM: key + ciphertext, encaps. + decaps."))
  invisible(data.frame(id = ids, kind = rows$kind, scheme = scheme,
                       bytes = bytes, seconds = unname(seconds),
                       stringsAsFactors = FALSE))
}
