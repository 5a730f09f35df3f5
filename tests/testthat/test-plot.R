# The plot methods run on a small benchmark and draw what they describe,
# readable at the sizes they are shown at: 480 x 480 pixels (a png() at 72
# dpi) and the vignette's 7 x 4.5 inches.

small_benchmark <- function() {
  zelm_benchmark(c("SMAUG-T128", "haetae-mode2"), min_time = 0.01,
                 progress = FALSE)
}

# A benchmark of every algorithm with typical timings, where the KEMs crowd
# into one corner; with `same_kem_time`, every KEM operation takes the same
# time, so that their points sit on one line.
every_algorithm_benchmark <- function(same_kem_time = FALSE) {
  a <- zelm_algorithms()
  micro <- c(20, 290, 280, 20, 2070, 2070, 45, 730, 690, 45, 5000, 4890,
             108, 1480, 1420, 108, 10780, 10350, 70, 225, 26, 92, 300, 40,
             100, 400, 50, 11, 12, 10, 12, 13, 11, 13, 15, 13, 10, 10, 11,
             14, 13, 15, 18, 17, 19, 10, 10, 11)
  kem <- rep(a$kind, each = 3) == "kem"
  if (same_kem_time) micro[kem] <- 12
  result <- data.frame(
    algorithm = rep(a$id, each = 3),
    operation = ifelse(kem, c("keypair", "encapsulate", "decapsulate"),
                       c("keypair", "sign", "verify")),
    runs = 100L, ops_per_second = 1e6 / micro, median_seconds = micro / 1e6,
    stringsAsFactors = FALSE)
  class(result) <- c("zelm_benchmark", "data.frame")
  result
}

sizes <- list(c(480, 480) / 72, c(7, 4.5))

# Draws `expr` on a pdf device of `size` inches, closed afterwards.
on_device <- function(size, expr) {
  path <- tempfile(fileext = ".pdf")
  on.exit(unlink(path))
  grDevices::pdf(path, width = size[1], height = size[2])
  on.exit(grDevices::dev.off(), add = TRUE, after = FALSE)
  force(expr)
}

# Whether a box (x0, x1, y0, y1) lies within the device of `size` inches.
on_page <- function(box, size) {
  box[["x0"]] >= 0 && box[["x1"]] <= size[1] && box[["y0"]] >= 0 &&
    box[["y1"]] <= size[2]
}

test_that("a benchmark plots with its legend above every point", {
  result <- small_benchmark()
  on_device(sizes[[1]], expect_no_warning(
    expect_identical(withVisible(plot(result)),
                     list(value = result, visible = FALSE))))
  for (size in sizes) {
    drawn <- NULL
    usr <- NULL
    on_device(size, {
      expect_no_warning(drawn <- draw_benchmark(every_algorithm_benchmark(),
                                                "title", "x"))
      usr <- graphics::par("usr")
    })
    # The plot region takes every row and every throughput; the legend sits
    # between it and the top of the page.
    throughput <- log10(every_algorithm_benchmark()$ops_per_second)
    expect_true(usr[3] < 1 && usr[4] > 16)
    expect_true(all(throughput >= usr[1] & throughput <= usr[2]))
    expect_gt(drawn$legend[["y0"]], drawn$region[["y1"]])
    expect_true(on_page(drawn$legend, size))
  }
})

test_that("sizes against speed are placed from the table and the timings", {
  result <- small_benchmark()
  placed <- NULL
  on_device(sizes[[1]], expect_no_warning(placed <- zelm_plot_algorithms(result)))
  expect_identical(placed$id, c("haetae-mode2", "SMAUG-T128"))
  expect_identical(placed$kind, c("signature", "kem"))
  expect_identical(placed$scheme, c("haetae", "SMAUG-T"))
  expect_identical(placed$bytes, c(992L + 1474L, 672L + 672L))
  expect_equal(placed$seconds[2],
               sum(result$median_seconds[result$algorithm == "SMAUG-T128" &
                                         result$operation != "keypair"]))
  expect_true(all(placed$seconds > 0))
  expect_zelm_error(zelm_plot_algorithms(data.frame()),
                    "benchmark must be a result of zelm_benchmark()")
})

test_that("labels of crowded algorithms cover no other label and no point", {
  overlap <- function(a, b) a$x0 < b$x1 & b$x0 < a$x1 & a$y0 < b$y1 & b$y0 < a$y1
  for (same_kem_time in c(FALSE, TRUE)) for (size in sizes) {
    x <- sizes_and_speeds(every_algorithm_benchmark(same_kem_time))
    drawn <- NULL
    on_device(size, expect_no_warning(drawn <- draw_sizes_and_speeds(x, "t")))
    labels <- drawn$labels
    region <- attr(labels, "region")
    r <- attr(labels, "marker")
    points <- data.frame(x0 = labels$point_x - r, x1 = labels$point_x + r,
                         y0 = labels$point_y - r, y1 = labels$point_y + r)
    expect_identical(nrow(labels), 16L)
    expect_true(all(labels$x0 >= region[1] & labels$x1 <= region[2] &
                    labels$y0 >= region[3] & labels$y1 <= region[4]))
    covering <- vapply(seq_len(16), function(i) {
      any(overlap(labels[i, ], labels[-i, ])) || any(overlap(labels[i, ], points))
    }, logical(1))
    expect_identical(x$id[covering], character(0))
    # The legend, under the plot region, is on the page.
    expect_lt(drawn$legend[["y1"]], region[[3]])
    expect_true(on_page(drawn$legend, size))
  }
})
