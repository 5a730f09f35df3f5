test_that("the library registers exactly the five routines, by symbol only", {
  routines <- getDLLRegisteredRoutines("zelm")
  expect_identical(lengths(routines[c(".C", ".Fortran", ".External")]),
                   c(.C = 0L, .Fortran = 0L, .External = 0L))
  calls <- routines$.Call
  expect_identical(names(calls), c("zelm_keypair", "zelm_sign", "zelm_verify",
                                   "zelm_encapsulate", "zelm_decapsulate"))
  expect_identical(unname(vapply(calls, function(r) r$numParameters, 1L)),
                   c(1L, 4L, 5L, 2L, 3L))
  expect_false(getLoadedDLLs()[["zelm"]][["dynamicLookup"]])
  # Symbols are forced: a routine cannot be reached by its name as a string.
  expect_error(.Call("zelm_keypair", "TiMER", PACKAGE = "zelm"),
               "not available")
})
