# The R table of algorithms must agree with the library itself.

test_that("the algorithm table is well formed", {
  a <- zelm_algorithms()
  expect_identical(names(a), c("id", "kind", "public_key", "secret_key",
                               "signature", "ciphertext", "shared_secret"))
  expect_identical(nrow(a), 16L)
  expect_false(anyDuplicated(a$id) > 0)
  expect_identical(a$kind, rep(c("signature", "kem"), c(9, 7)))
  sig <- a$kind == "signature"
  expect_true(all(is.na(a$ciphertext[sig]) & is.na(a$shared_secret[sig])))
  expect_true(all(is.na(a$signature[!sig])))
  expect_true(all(a$shared_secret[!sig] == 32L))
})

test_that("each id is refused by the routines of the other kind", {
  a <- zelm_algorithms()
  for (i in seq_len(nrow(a))) {
    id <- a$id[i]
    if (a$kind[i] == "signature") {
      expect_error(zelm_encapsulate(id, raw()), "does not support KEM")
    } else {
      expect_error(zelm_sign(id, raw(), raw()), "does not support signatures")
    }
  }
})

# The one place where the R table meets the library's own sizes: every
# other test may take its sizes from the table.
test_that("sizes in the table are the sizes the library produces", {
  a <- zelm_algorithms()
  for (i in seq_len(nrow(a))) {
    id <- a$id[i]
    keys <- zelm_keypair(id)
    produced <- c(length(keys$public_key), length(keys$secret_key))
    if (a$kind[i] == "signature") {
      produced <- c(produced,
                    length(zelm_sign(id, raw(), keys$secret_key)), NA, NA)
    } else {
      sent <- zelm_encapsulate(id, keys$public_key)
      produced <- c(produced, NA, length(sent$ciphertext),
                    length(sent$shared_secret))
    }
    expect_identical(produced, unlist(a[i, 3:7], use.names = FALSE),
                     label = id)
  }
})
