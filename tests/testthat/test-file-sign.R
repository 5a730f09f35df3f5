# File signatures: round trip, a changed file, the separation from
# signatures of the file's raw bytes, contexts and the file errors.

skip_if_not_installed("openssl")

test_that("a file signature verifies for that file only", {
  dir <- local_temp_dir()
  path <- file.path(dir, "data.bin")
  # More than one 512 KiB read, and not a multiple of it.
  contents <- as.raw(sample.int(256L, 1300000L, replace = TRUE) - 1L)
  writeBin(contents, path)
  for (id in c("haetae-mode2", "aimer-128s")) {
    keys <- zelm_keypair(id)
    signature <- zelm_sign_file(id, path, keys$secret_key)
    expect_length(signature,
                  zelm_algorithms()$signature[zelm_algorithms()$id == id])
    expect_true(zelm_verify_file(id, path, signature, keys$public_key))
    # It signs the labelled SHA-512 digest, byte for byte as documented.
    message <- c(charToRaw("zelm-file-signature-v1"), as.raw(0),
                 charToRaw("SHA-512"), as.raw(0),
                 as.vector(unclass(openssl::sha512(contents))))
    expect_length(message, 95L)
    expect_true(zelm_verify(id, message, signature, keys$public_key))
    # Never a signature of the raw bytes, and the reverse.
    expect_false(zelm_verify(id, contents, signature, keys$public_key))
    raw_signature <- zelm_sign(id, contents, keys$secret_key)
    expect_false(zelm_verify_file(id, path, raw_signature, keys$public_key))
    expect_false(zelm_verify_file(id, path, signature,
                                  zelm_keypair(id)$public_key))
  }

  # Any change to the file: one bit, one byte more, one byte less.
  keys <- zelm_keypair("haetae-mode2")
  signature <- zelm_sign_file("haetae-mode2", path, keys$secret_key)
  changed <- list(flip_bit(contents, 1000001L), c(contents, as.raw(0)),
                  contents[-length(contents)])
  for (bytes in changed) {
    writeBin(bytes, path)
    expect_false(zelm_verify_file("haetae-mode2", path, signature,
                                  keys$public_key))
  }
  writeBin(contents, path)
  expect_true(zelm_verify_file("haetae-mode2", path, signature,
                               keys$public_key))
  expect_false(zelm_verify_file("haetae-mode2", path, flip_bit(signature),
                                keys$public_key))
  expect_false(zelm_verify_file("haetae-mode2", path, signature[-1],
                                keys$public_key))
})

test_that("contexts bind file signatures, and NULL is the empty context", {
  dir <- local_temp_dir()
  path <- file.path(dir, "empty")
  file.create(path)
  keys <- zelm_keypair("aimer-128f")
  context <- charToRaw("release v2")
  signature <- zelm_sign_file("aimer-128f", path, keys$secret_key, context)
  expect_true(zelm_verify_file("aimer-128f", path, signature,
                               keys$public_key, context))
  expect_false(zelm_verify_file("aimer-128f", path, signature,
                                keys$public_key))
  plain <- zelm_sign_file("aimer-128f", path, keys$secret_key, NULL)
  expect_true(zelm_verify_file("aimer-128f", path, plain, keys$public_key))
  expect_true(zelm_verify_file("aimer-128f", path, plain, keys$public_key,
                               NULL))
  expect_false(zelm_verify_file("aimer-128f", path, plain, keys$public_key,
                                context))
})

test_that("a folder, a missing file or a bad argument is an error", {
  # Arguments are checked before the file is read: these name a file that
  # does not exist, and still get the argument's own message.
  dir <- local_temp_dir()
  keys <- zelm_keypair("haetae-mode2")
  path <- file.path(dir, "f")
  writeBin(charToRaw("x"), path)
  signature <- zelm_sign_file("haetae-mode2", path, keys$secret_key)
  missing <- file.path(dir, "missing")
  cases <- list(
    list(quote(zelm_sign_file("haetae-mode2", dir, keys$secret_key)),
         paste("path is a folder, not a file:", dir)),
    list(quote(zelm_verify_file("haetae-mode2", dir, signature,
                                keys$public_key)),
         paste("path is a folder, not a file:", dir)),
    list(quote(zelm_sign_file("haetae-mode2", missing, keys$secret_key)),
         paste("cannot read file:", missing)),
    list(quote(zelm_verify_file("haetae-mode2", missing, signature,
                                keys$public_key)),
         paste("cannot read file:", missing)),
    list(quote(zelm_sign_file("haetae-mode2", c(path, path),
                              keys$secret_key)),
         "path must be one file path"),
    list(quote(zelm_sign_file("SMAUG-T128", missing, keys$secret_key)),
         "algorithm does not support signatures: SMAUG-T128"),
    list(quote(zelm_sign_file(NA_character_, missing, keys$secret_key)),
         "algorithm id must be one non-missing string"),
    list(quote(zelm_sign_file("haetae-mode2", missing, keys$public_key)),
         "secret_key must be 1408 bytes (received 992)"),
    list(quote(zelm_verify_file("haetae-mode2", missing, signature,
                                as.character(keys$public_key))),
         "public_key must be a raw vector"),
    list(quote(zelm_sign_file("haetae-mode2", missing, keys$secret_key,
                              as.raw(0:255))),
         "context cannot exceed 255 bytes"),
    list(quote(zelm_sign_file("haetae-mode2", missing, keys$secret_key,
                              "ctx")),
         "context must be a raw vector"),
    list(quote(zelm_verify_file("haetae-mode2", missing, "sig",
                                keys$public_key)),
         "signature must be a raw vector")
  )
  for (case in cases) {
    expect_zelm_error(eval(case[[1]]), case[[2]])
  }
})
