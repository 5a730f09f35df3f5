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

test_that("bad arguments of the tour and the benchmark stop before any work", {
  ids <- "algorithms must be a character vector of algorithm ids"
  bytes <- "message_bytes must be one whole number from 0 to 2147483647"
  seconds <- "min_time must be one non-negative number of seconds"
  flag <- "progress must be TRUE or FALSE"
  bad_algorithms <- list(
    list(character(0), ids), list(NULL, ids), list(NA_character_, ids),
    list(c("TiMER", NA), ids), list(1L, ids), list(factor("TiMER"), ids),
    list(list("TiMER"), ids),
    list("nope", "unknown Zelm algorithm: nope"),
    list(c("TiMER", "timer"), "unknown Zelm algorithm: timer"),
    list(c("TiMER", "SMAUG-T128", "TiMER"),
         "algorithms must not repeat an id: TiMER")
  )
  for (case in bad_algorithms) {
    expect_zelm_error(zelm_tour(case[[1]]), case[[2]])
    expect_zelm_error(zelm_benchmark(case[[1]]), case[[2]])
  }
  # Each stops with its argument's own message before anything is timed
  # (an infinite min_time would time for ever).
  bad_options <- list(
    list(min_time = -1), list(min_time = Inf), list(min_time = NA_real_),
    list(min_time = c(0.1, 0.2)), list(min_time = "1"), list(min_time = NULL),
    list(message_bytes = -5), list(message_bytes = 1.5),
    list(message_bytes = NA_integer_), list(message_bytes = 2^31),
    list(message_bytes = Inf), list(message_bytes = "64"),
    list(message_bytes = 1:2), list(message_bytes = TRUE),
    list(progress = NA), list(progress = "yes"), list(progress = 1),
    list(progress = c(TRUE, FALSE)), list(progress = logical(0))
  )
  messages <- c(min_time = seconds, message_bytes = bytes, progress = flag)
  for (case in bad_options) {
    expect_zelm_error(do.call(zelm_benchmark, c("TiMER", case)),
                      messages[[names(case)]])
  }
})
