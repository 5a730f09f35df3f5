# Shared by the test files.

signature_ids <- function() {
  a <- zelm_algorithms()
  a$id[a$kind == "signature"]
}

kem_ids <- function() {
  a <- zelm_algorithms()
  a$id[a$kind == "kem"]
}

# The error raised by `expr`, which must carry exactly `message` and no call.
expect_zelm_error <- function(expr, message) {
  condition <- expect_error(expr)
  expect_identical(conditionMessage(condition), message)
  expect_null(conditionCall(condition))
  invisible(condition)
}

# The same bytes with one bit flipped at position `at`.
flip_bit <- function(bytes, at = length(bytes) %/% 2L + 1L) {
  bytes[at] <- as.raw(bitwXor(as.integer(bytes[at]), 1L))
  bytes
}

# A fresh temporary folder, removed when the calling test ends.
local_temp_dir <- function(envir = parent.frame()) {
  dir <- tempfile("zelm-test-")
  dir.create(dir)
  do.call(on.exit, list(substitute(unlink(d, recursive = TRUE),
                                   list(d = dir)), add = TRUE),
          envir = envir)
  dir
}
