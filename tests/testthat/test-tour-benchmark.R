test_that("the tour prints one row per algorithm and reports round trips", {
  ids <- c("haetae-mode2", "SMAUG-T128")
  out <- NULL
  printed <- capture.output(out <- zelm_tour(ids))
  expect_identical(out$id, ids)
  expect_match(printed[1], "algorithm")
  for (id in ids) expect_true(any(grepl(id, printed, fixed = TRUE)))
  expect_identical(out$round_trip, c(TRUE, TRUE))
  expect_identical(out$problem, c("", ""))
  expect_identical(out$public_key,
                   zelm_algorithms()$public_key[match(ids,
                                                      zelm_algorithms()$id)])
  expect_error(zelm_tour("nope"), "unknown Zelm algorithm: nope")
})

test_that("a benchmark of two algorithms returns well-formed rows", {
  ids <- c("SMAUG-T128", "haetae-mode2")
  progress <- character()
  result <- withCallingHandlers(
    zelm_benchmark(ids, min_time = 0.01),
    message = function(m) {
      progress <<- c(progress, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_identical(progress, sprintf("benchmarking %s (%d of 2)\n", ids, 1:2))
  expect_s3_class(result, "zelm_benchmark")
  expect_identical(names(result), c("algorithm", "operation", "runs",
                                    "ops_per_second", "median_seconds"))
  expect_identical(nrow(result), 6L)
  expect_identical(unique(result$algorithm), ids)
  kinds <- zelm_algorithms()$kind[match(result$algorithm, zelm_algorithms()$id)]
  expected_ops <- ifelse(kinds == "signature",
                         c("keypair", "sign", "verify"),
                         c("keypair", "encapsulate", "decapsulate"))
  expect_identical(result$operation, expected_ops)
  expect_true(all(result$runs >= 3L))
  expect_true(all(result$ops_per_second > 0 & is.finite(result$ops_per_second)))
  expect_true(all(result$median_seconds > 0))
  printed <- capture.output(print(result))
  expect_length(printed, 7L)
  expect_match(printed[1], "ops/s")
  expect_silent(zelm_benchmark(ids[1], min_time = 0, progress = FALSE))
  expect_error(zelm_benchmark("nope"), "unknown Zelm algorithm: nope")
})
