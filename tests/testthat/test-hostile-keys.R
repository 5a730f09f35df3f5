# A HAETAE secret key whose s1 and e fields all hold their most negative
# value (every byte 0xFF after the public key) can never sign: signing must
# give up with the usual error instead of looping, and quickly.

test_that("a HAETAE key that cannot sign stops with an error, quickly", {
  layout <- list("haetae-mode2" = c(pk = 992, secret = 384),
                 "haetae-mode3" = c(pk = 1472, secret = 608),
                 "haetae-mode5" = c(pk = 2080, secret = 640))
  for (id in names(layout)) {
    keys <- zelm_keypair(id)
    sk <- keys$secret_key
    at <- layout[[id]][["pk"]] + seq_len(layout[[id]][["secret"]])
    sk[at] <- as.raw(0xFF)
    took <- system.time(
      expect_error(zelm_sign(id, charToRaw("hello"), sk),
                   "signing failed with status -1", fixed = TRUE)
    )[["elapsed"]]
    # The attempt limit bounds it at about a hundred honest signatures'
    # worth of work; the allowance follows this machine's speed, so that a
    # run under valgrind (tens of times slower) is held to the same bound.
    one <- system.time(
      for (i in 1:5) sig <- zelm_sign(id, charToRaw("hello"), keys$secret_key)
    )[["elapsed"]] / 5
    expect_lt(took, 10 + 400 * one)
    # The intact key still signs.
    a <- zelm_algorithms()
    expect_length(sig, a$signature[a$id == id])
  }
})
