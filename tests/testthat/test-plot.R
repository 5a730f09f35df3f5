# The plot methods run on a small benchmark and draw what they describe.

small_benchmark <- function() {
  zelm_benchmark(c("SMAUG-T128", "haetae-mode2"), min_time = 0.01,
                 progress = FALSE)
}

test_that("a benchmark plots with one point per algorithm and operation", {
  result <- small_benchmark()
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(unlink(path), add = TRUE)
  expect_identical(withVisible(plot(result)), list(value = result,
                                                   visible = FALSE))
  usr <- graphics::par("usr")
  grDevices::dev.off()
  expect_gt(file.size(path), 1000)
  # Log scale on x: the plotted range covers every throughput.
  expect_true(all(log10(result$ops_per_second) >= usr[1] &
                  log10(result$ops_per_second) <= usr[2]))
})

test_that("sizes against speed are placed from the table and the timings", {
  result <- small_benchmark()
  path <- tempfile(fileext = ".pdf")
  grDevices::pdf(path)
  on.exit(unlink(path), add = TRUE)
  placed <- zelm_plot_algorithms(result)
  grDevices::dev.off()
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
