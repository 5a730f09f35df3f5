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
  old <- graphics::par("mar")
  on.exit(graphics::par(mar = old))
  draw_benchmark(x, main, xlab, ...)
  invisible(x)
}

# Draws the benchmark plot, leaving the margins it set, and returns the
# legend's box and the plot region, in inches on the device (x0, x1, y0, y1).
draw_benchmark <- function(x, main, xlab, ...) {
  algorithms <- unique(x$algorithm)
  # The first operation of every algorithm is key generation; the second and
  # third are sign and verify, or encapsulate and decapsulate.
  step <- stats::ave(seq_len(nrow(x)), x$algorithm, FUN = seq_along)
  y <- match(x$algorithm, rev(algorithms))
  symbols <- c(1L, 17L, 4L)
  colours <- c("grey40", "firebrick", "steelblue")
  # The legend goes in the top margin, between the title and the plot
  # region, so that it can never hide a point.
  graphics::par(mar = c(4.5, max(4, max(nchar(algorithms)) * 0.6), 5.5, 1))
  graphics::plot(x$ops_per_second, y, log = "x", xaxt = "n", yaxt = "n",
                 pch = symbols[step], col = colours[step], main = "",
                 xlab = xlab, ylab = "", ylim = c(0.5, length(algorithms) + 0.5),
                 ...)
  graphics::title(main = main, line = 3.5)
  graphics::abline(h = seq_along(algorithms), col = "grey90", lty = 3)
  log_axis(1)
  graphics::axis(2, at = seq_along(algorithms), labels = rev(algorithms),
                 las = 1, cex.axis = 0.8)
  legend <- margin_legend(legend = c("key pair", "sign / encapsulate",
                                     "verify / decapsulate"),
                          pch = symbols, col = colours, side = 3)
  list(legend = legend, region = plot_region())
}

#' Plot sizes against speed to choose an algorithm
#'
#' Places every measured algorithm by the bytes one use puts on the wire
#' (public key plus signature, or public key plus ciphertext) and the time
#' that use takes (signing plus verification, or encapsulation plus
#' decapsulation), both on logarithmic scales. Each point is labelled with
#' its id (moved aside, with a thin leader line, where points crowd),
#' coloured by scheme and shaped by kind, as the legend under the plot
#' shows. The best choices sit towards the lower left.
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
  result <- sizes_and_speeds(benchmark)
  old <- graphics::par("mar")
  on.exit(graphics::par(mar = old))
  draw_sizes_and_speeds(result, main, ...)
  invisible(result)
}

# Bytes on the wire and seconds per use of every algorithm of a benchmark,
# in the order of zelm_algorithms().
sizes_and_speeds <- function(benchmark) {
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
  data.frame(id = ids, kind = rows$kind, scheme = scheme, bytes = bytes,
             seconds = unname(seconds), stringsAsFactors = FALSE)
}

# Draws the plot of sizes against speeds, leaving the margins it set, and
# returns where the labels went (see place_labels()) and the legend's box
# in inches on the device.
draw_sizes_and_speeds <- function(x, main, ...) {
  schemes <- c("aimer", "haetae", "NTRU+", "SMAUG-T", "TiMER")
  # Okabe and Ito's colours, told apart also with the common colour-vision
  # deficiencies.
  palette <- c("#D55E00", "#CC79A7", "#0072B2", "#009E73", "#E69F00")
  colours <- palette[match(x$scheme, schemes)]
  shapes <- c(signature = 17L, kem = 15L)
  milliseconds <- x$seconds * 1e3

  # The legend goes under the axis title, out of the way of the points.
  graphics::par(mar = c(7.5, 4.5, 3, 1))
  graphics::plot(x$bytes, milliseconds, log = "xy", xaxt = "n", yaxt = "n",
                 pch = shapes[x$kind], col = colours, main = main,
                 xlab = "bytes on the wire per use",
                 ylab = "milliseconds per use",
                 xlim = range(x$bytes) * c(0.6, 1.7),
                 ylim = range(milliseconds) * c(0.5, 2), ...)
  log_axis(1)
  log_axis(2, las = 1)
  labels <- place_labels(x$bytes, milliseconds, x$id, cex = 0.7)
  leader <- labels$leader
  graphics::segments(grconvert_in(labels$from_x[leader], "x"),
                     grconvert_in(labels$from_y[leader], "y"),
                     grconvert_in(labels$to_x[leader], "x"),
                     grconvert_in(labels$to_y[leader], "y"),
                     col = "grey60", lwd = 0.7)
  graphics::text(grconvert_in(labels$x, "x"), grconvert_in(labels$y, "y"),
                 x$id, cex = 0.7, col = colours)
  shown <- schemes %in% x$scheme
  kinds <- c("signature", "signature", "KEM", "KEM", "KEM")
  legend <- margin_legend(legend = paste0(c("AIMer", "HAETAE", "NTRU+",
                                            "SMAUG-T", "TiMER"),
                                          " (", kinds, ")")[shown],
                          pch = rep(shapes, c(2, 3))[shown],
                          col = palette[shown], side = 1)
  list(labels = labels, legend = legend)
}

# The plot region in inches on the device: x0, x1, y0, y1.
plot_region <- function() {
  c(x0 = graphics::grconvertX(0, "npc", "inches"),
    x1 = graphics::grconvertX(1, "npc", "inches"),
    y0 = graphics::grconvertY(0, "npc", "inches"),
    y1 = graphics::grconvertY(1, "npc", "inches"))
}

# An axis of a logarithmic scale with plain numbers (1,000 and 0.05 rather
# than 1e+03 and 5e-02).
log_axis <- function(side, ...) {
  at <- graphics::axTicks(side)
  labels <- vapply(at, function(v) {
    format(v, big.mark = ",", scientific = FALSE, trim = TRUE)
  }, character(1))
  graphics::axis(side, at = at, labels = labels, ...)
}

# Inches on the device, measured from its lower left corner, in the user
# coordinates of the current plot.
grconvert_in <- function(v, axis) {
  if (axis == "x") graphics::grconvertX(v, "inches", "user")
  else graphics::grconvertY(v, "inches", "user")
}

# A legend outside the plot region: just above it (side 3) or under the x
# axis title (side 1), centred on the plot region, in one row when the
# figure is wide enough and otherwise in as few rows as fit. Returns
# the legend's box in inches on the device.
margin_legend <- function(legend, pch, col, side, cex = 0.8) {
  pin <- graphics::par("pin")
  left <- graphics::grconvertX(0, "npc", "inches")
  bottom <- graphics::grconvertY(0, "npc", "inches")
  figure <- graphics::grconvertX(c(0, 1), "nfc", "inches")
  inches_per_line <- graphics::par("mai")[1] / graphics::par("mar")[1]
  # Inches on both axes while the legend is laid out and drawn, whatever the
  # scales of the plot.
  # (Queried before the change: par() reports the old usr of a log axis in
  # the new scale when both are set in one call.)
  old <- graphics::par(c("xlog", "ylog", "xpd", "usr"))
  on.exit(graphics::par(old))
  graphics::par(xlog = FALSE, ylog = FALSE, xpd = NA,
                usr = c(left, left + pin[1], bottom, bottom + pin[2]))
  box <- NULL
  for (rows in seq_along(legend)) {
    # (legend() fills column by column, so the rows fix the columns.)
    columns <- ceiling(length(legend) / rows)
    box <- graphics::legend(0, 0, legend = legend, pch = pch, ncol = columns,
                            cex = cex, bty = "n", plot = FALSE)$rect
    if (box$w <= diff(figure)) break
  }
  x <- min(max(left + pin[1] / 2, figure[1] + box$w / 2),
           figure[2] - box$w / 2)
  top <- if (side == 3) bottom + pin[2] + 0.1 * inches_per_line + box$h
         else bottom - 4 * inches_per_line
  graphics::legend(x, top, legend = legend, pch = pch, col = col,
                   ncol = columns, cex = cex, bty = "n", xjust = 0.5,
                   yjust = 1)
  c(x0 = x - box$w / 2, x1 = x + box$w / 2, y0 = top - box$h, y1 = top)
}

# Places a label beside every point so that no label covers another label
# or any point and every label stays inside the plot region: each label
# takes the first free spot, looking right, left, above and below the
# point first, then at growing distances all around it. A label that had to
# move away gets a leader line from its point. Returns, in inches on the
# device, each label's centre (`x`, `y`), box (`x0`, `x1`, `y0`, `y1`),
# whether it needs a leader, the leader's ends and the point, with the plot
# region (x0, x1, y0, y1) and the half-width of a point's symbol as the
# attributes `region` and `marker`.
place_labels <- function(x, y, labels, cex = 0.7) {
  px <- graphics::grconvertX(x, "user", "inches")
  py <- graphics::grconvertY(y, "user", "inches")
  region <- plot_region()
  w <- graphics::strwidth(labels, units = "inches", cex = cex) + 0.04
  h <- 1.3 * graphics::strheight("M", units = "inches", cex = cex)
  r <- 0.35 * graphics::par("cin")[2] * graphics::par("cex")
  near <- c(0, 180, 90, 270, 45, 135, 315, 225)
  around <- seq(0, 345, by = 15)
  candidates <- rbind(
    data.frame(angle = near, distance = 0),
    expand.grid(angle = around, distance = seq(0.05, 1.5, by = 0.05))
  )
  dx <- round(cos(candidates$angle * pi / 180), 6)
  dy <- round(sin(candidates$angle * pi / 180), 6)
  n <- length(labels)
  placed <- data.frame(x = px, y = py, x0 = NA_real_, x1 = NA_real_,
                       y0 = NA_real_, y1 = NA_real_, leader = FALSE,
                       point_x = px, point_y = py)
  overlaps <- function(x0, x1, y0, y1, bx0, bx1, by0, by1) {
    x0 < bx1 & bx0 < x1 & y0 < by1 & by0 < y1
  }
  for (i in seq_len(n)) {
    cx <- px[i] + dx * (w[i] / 2 + r + candidates$distance)
    cy <- py[i] + dy * (h / 2 + r + candidates$distance)
    x0 <- cx - w[i] / 2
    x1 <- cx + w[i] / 2
    y0 <- cy - h / 2
    y1 <- cy + h / 2
    free <- x0 >= region[1] & x1 <= region[2] & y0 >= region[3] &
      y1 <= region[4]
    for (k in seq_len(n)) {
      free <- free & !overlaps(x0, x1, y0, y1, px[k] - r, px[k] + r,
                               py[k] - r, py[k] + r)
      if (k < i) {
        free <- free & !overlaps(x0, x1, y0, y1, placed$x0[k], placed$x1[k],
                                 placed$y0[k], placed$y1[k])
      }
    }
    # Crowded beyond any free spot: the label goes to the right regardless.
    j <- if (any(free)) which(free)[1] else 1L
    placed[i, c("x", "y", "x0", "x1", "y0", "y1")] <-
      list(cx[j], cy[j], x0[j], x1[j], y0[j], y1[j])
    placed$leader[i] <- candidates$distance[j] > 0
  }
  # A leader runs from the edge of the point's symbol to the nearest point
  # of the label's box.
  placed$to_x <- pmin(pmax(px, placed$x0), placed$x1)
  placed$to_y <- pmin(pmax(py, placed$y0), placed$y1)
  length <- sqrt((placed$to_x - px)^2 + (placed$to_y - py)^2)
  placed$from_x <- px + (placed$to_x - px) * pmin(1, r / length)
  placed$from_y <- py + (placed$to_y - py) * pmin(1, r / length)
  attr(placed, "region") <- region
  attr(placed, "marker") <- r
  placed
}
