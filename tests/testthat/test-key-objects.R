# Key pairs that print without their secret, keys from files checked by
# every function that takes a key, the public key inside a secret key, and
# the NULL context.

test_that("a key pair prints without key bytes and stays a list of raws", {
  keys <- zelm_keypair("haetae-mode2")
  expect_s3_class(keys, "zelm_keypair")
  expect_named(keys, c("public_key", "secret_key"))
  expect_type(keys$secret_key, "raw")
  expect_null(attributes(keys$secret_key))
  expect_identical(lengths(keys), c(public_key = 992L, secret_key = 1408L))
  shown <- c(capture.output(print(keys)), capture.output(keys), format(keys),
             capture.output(str(keys)))
  expect_identical(unique(shown), paste("<zelm key pair: haetae-mode2, public",
                                        "key 992 bytes, secret key 1408",
                                        "bytes>"))
  # Not a single run of secret bytes in any spelling.
  secret_hex <- paste(format(keys$secret_key[1:8]), collapse = "")
  for (text in shown) {
    expect_false(grepl(secret_hex, gsub("[^0-9a-f]", "", text), fixed = TRUE))
  }
})

test_that("the public key is recovered from the secret key of every variant", {
  for (id in zelm_algorithms()$id) {
    keys <- zelm_keypair(id)
    expect_identical(zelm_public_key(id, keys$secret_key), keys$public_key,
                     label = id)
  }
  # NTRU+ recomputes it: a second pair of each size, and the failures.
  for (id in c("NTRU+768", "NTRU+864", "NTRU+1152")) {
    keys <- zelm_keypair(id)
    expect_identical(zelm_public_key(id, keys$secret_key), keys$public_key)
    p <- length(keys$public_key)
    out_of_range <- keys$secret_key
    out_of_range[p + 1:3] <- as.raw(0xFF)      # a coefficient of 4095
    not_invertible <- keys$secret_key
    not_invertible[p + 1:12] <- as.raw(0)      # a zero block
    for (sk in list(out_of_range, not_invertible)) {
      expect_zelm_error(zelm_public_key(id, sk),
                        sprintf("secret_key is not a valid %s secret key", id))
    }
  }
  keys <- zelm_keypair("TiMER")
  cases <- list(
    list(quote(zelm_public_key("TiMER", keys$public_key)),
         "secret_key must be 832 bytes (received 672)"),
    list(quote(zelm_public_key("TiMER", "key")),
         "secret_key must be a raw vector"),
    list(quote(zelm_public_key("TIMER", keys$secret_key)),
         "unknown Zelm algorithm: TIMER"),
    list(quote(zelm_public_key("TiMER", keys)),
         "this is a key pair: pass its secret_key element")
  )
  for (case in cases) expect_zelm_error(eval(case[[1]]), case[[2]])
})

test_that("a key read from a file is taken, and refused for another use", {
  skip_if_not_installed("openssl")
  dir <- local_temp_dir()
  read <- function(id, keys, kind) {
    path <- file.path(dir, paste0(id, kind))
    key <- if (kind == "public") keys$public_key else keys$secret_key
    zelm_write_key(id, key, path)
    zelm_read_key(path)
  }
  signer <- zelm_keypair("haetae-mode2")
  sig_pub <- read("haetae-mode2", signer, "public")
  sig_sec <- read("haetae-mode2", signer, "secret")
  other_sig <- read("aimer-128f", zelm_keypair("aimer-128f"), "secret")
  receiver <- zelm_keypair("SMAUG-T128")
  kem_pub <- read("SMAUG-T128", receiver, "public")
  kem_sec <- read("SMAUG-T128", receiver, "secret")
  # Same sizes as SMAUG-T128, another algorithm.
  timer <- zelm_keypair("TiMER")
  timer_pub <- read("TiMER", timer, "public")
  timer_sec <- read("TiMER", timer, "secret")

  m <- charToRaw("message")
  signature <- zelm_sign("haetae-mode2", m, sig_sec)
  expect_true(zelm_verify("haetae-mode2", m, signature, sig_pub))
  sent <- zelm_encapsulate("SMAUG-T128", kem_pub)
  expect_identical(zelm_decapsulate("SMAUG-T128", sent$ciphertext, kem_sec),
                   sent$shared_secret)
  expect_identical(zelm_public_key("SMAUG-T128", kem_sec), kem_pub$key)
  path <- file.path(dir, "copy.pub")
  zelm_write_key("SMAUG-T128", kem_pub, path)
  expect_identical(zelm_read_key(path), kem_pub)

  secret_needed <- "a secret key is needed, but this is a public key"
  public_needed <- "a public key is needed, but this is a secret key"
  cases <- list(
    list(quote(zelm_sign("haetae-mode2", m, sig_pub)), secret_needed),
    list(quote(zelm_sign("haetae-mode2", m, other_sig)),
         "this is a aimer-128f key, not a haetae-mode2 key"),
    list(quote(zelm_verify("haetae-mode2", m, signature, sig_sec)),
         public_needed),
    list(quote(zelm_encapsulate("SMAUG-T128", timer_pub)),
         "this is a TiMER key, not a SMAUG-T128 key"),
    list(quote(zelm_encapsulate("SMAUG-T128", kem_sec)), public_needed),
    list(quote(zelm_decapsulate("SMAUG-T128", sent$ciphertext, timer_sec)),
         "this is a TiMER key, not a SMAUG-T128 key"),
    list(quote(zelm_decapsulate("SMAUG-T128", sent$ciphertext, kem_pub)),
         secret_needed),
    list(quote(zelm_public_key("SMAUG-T128", kem_pub)), secret_needed),
    list(quote(zelm_public_key("SMAUG-T128", timer_sec)),
         "this is a TiMER key, not a SMAUG-T128 key"),
    list(quote(zelm_write_key("SMAUG-T128", timer_pub, path,
                              overwrite = TRUE)),
         "this is a TiMER key, not a SMAUG-T128 key"),
    list(quote(zelm_write_key("SMAUG-T128", kem_pub, path, kind = "secret",
                              overwrite = TRUE)), secret_needed),
    list(quote(zelm_write_key("SMAUG-T128", receiver, path,
                              overwrite = TRUE)),
         "this is a key pair: pass its public_key or secret_key element"),
    list(quote(zelm_sign("haetae-mode2", m, signer)),
         "this is a key pair: pass its secret_key element"),
    list(quote(zelm_encapsulate("SMAUG-T128", receiver)),
         "this is a key pair: pass its public_key element"),
    list(quote(zelm_sign_file("haetae-mode2", path, sig_pub)), secret_needed),
    list(quote(zelm_verify_file("haetae-mode2", path, signature, other_sig)),
         "a public key is needed, but this is a secret key")
  )
  for (case in cases) {
    expect_zelm_error(eval(case[[1]]), case[[2]])
  }
  # The refused write left the file as it was.
  expect_identical(zelm_read_key(path), kem_pub)
})

test_that("a NULL context is the empty context", {
  keys <- zelm_keypair("aimer-128f")
  m <- charToRaw("m")
  with_null <- zelm_sign("aimer-128f", m, keys$secret_key, NULL)
  expect_true(zelm_verify("aimer-128f", m, with_null, keys$public_key))
  expect_true(zelm_verify("aimer-128f", m, with_null, keys$public_key, raw()))
  with_empty <- zelm_sign("aimer-128f", m, keys$secret_key, raw())
  expect_true(zelm_verify("aimer-128f", m, with_empty, keys$public_key, NULL))
  expect_false(zelm_verify("aimer-128f", m, with_empty, keys$public_key,
                           as.raw(0)))
})
