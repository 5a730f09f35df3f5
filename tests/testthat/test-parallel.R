# zelm keeps no state, so batches can be spread over worker processes. A
# PSOCK cluster starts fresh R processes that load the installed package.

test_that("a PSOCK cluster of two workers signs, verifies and encapsulates", {
  cluster <- parallel::makeCluster(2L)
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  # The workers look for packages where this process does.
  parallel::clusterCall(cluster, .libPaths, .libPaths())
  parallel::clusterEvalQ(cluster, library(zelm))

  keys <- zelm_keypair("haetae-mode2")
  messages <- lapply(1:8, function(i) charToRaw(paste("message", i)))
  signatures <- parallel::parLapply(cluster, messages, function(m, key) {
    zelm::zelm_sign("haetae-mode2", m, key)
  }, key = keys$secret_key)
  expect_length(signatures, 8L)
  # Signed in the workers, verified here; then verified in the workers with
  # one tampered signature in the batch.
  expect_true(all(mapply(zelm_verify, "haetae-mode2", messages, signatures,
                         MoreArgs = list(public_key = keys$public_key))))
  signatures[[5]] <- flip_bit(signatures[[5]])
  verified <- parallel::clusterMap(cluster, function(m, s, key) {
    zelm::zelm_verify("haetae-mode2", m, s, key)
  }, messages, signatures, MoreArgs = list(key = keys$public_key),
  SIMPLIFY = TRUE)
  expect_identical(unname(verified), c(rep(TRUE, 4), FALSE, rep(TRUE, 3)))

  receiver <- zelm_keypair("NTRU+768")
  sent <- parallel::parLapply(cluster, 1:6, function(i, key) {
    zelm::zelm_encapsulate("NTRU+768", key)
  }, key = receiver$public_key)
  received <- lapply(sent, function(s) {
    zelm_decapsulate("NTRU+768", s$ciphertext, receiver$secret_key)
  })
  expect_identical(received, lapply(sent, `[[`, "shared_secret"))
  # Two workers, each with its own random generator: no secret repeats.
  expect_false(anyDuplicated(lapply(sent, `[[`, "shared_secret")) > 0)
  workers <- unlist(parallel::clusterEvalQ(cluster, Sys.getpid()))
  expect_length(unique(workers), 2L)
  expect_false(Sys.getpid() %in% workers)
})

# The future ecosystem: the same batch through future.apply on a
# multisession plan, whose workers are fresh R processes too. The plan of
# the session is restored afterwards.
test_that("a multisession future plan signs and verifies a batch", {
  skip_if_not_installed("future.apply")
  old_plan <- future::plan(future::multisession, workers = 2L)
  on.exit(future::plan(old_plan), add = TRUE)

  keys <- zelm_keypair("haetae-mode2")
  messages <- lapply(1:8, function(i) charToRaw(paste("message", i)))
  signed <- future.apply::future_lapply(messages, function(m, key) {
    list(worker = Sys.getpid(),
         signature = zelm::zelm_sign("haetae-mode2", m, key))
  }, key = keys$secret_key)
  signatures <- lapply(signed, `[[`, "signature")
  expect_true(all(mapply(zelm_verify, "haetae-mode2", messages, signatures,
                         MoreArgs = list(public_key = keys$public_key))))
  # One chunk per worker, both away from this process.
  workers <- unique(vapply(signed, `[[`, numeric(1), "worker"))
  expect_length(workers, 2L)
  expect_false(Sys.getpid() %in% workers)

  signatures[[3]] <- flip_bit(signatures[[3]])
  verified <- future.apply::future_mapply(function(m, s, key) {
    zelm::zelm_verify("haetae-mode2", m, s, key)
  }, messages, signatures, MoreArgs = list(key = keys$public_key))
  expect_identical(unname(verified), c(TRUE, TRUE, FALSE, rep(TRUE, 5)))
})
