# One-call encryption to a public key: round trips, the documented format
# and key schedule, and every way a box can be wrong.

skip_if_not_installed("openssl")

opened_message <- paste("box cannot be opened: it was altered, or it was",
                        "made for another key")

box_layout <- function(id) {
  a <- zelm_algorithms()
  ciphertext <- a$ciphertext[a$id == id]
  header <- 6L + nchar(id) + ciphertext
  list(ciphertext = ciphertext, header = header, overhead = header + 32L)
}

hex <- function(text) {
  starts <- seq.int(1L, nchar(text), by = 2L)
  as.raw(strtoi(substring(text, starts, starts + 1L), 16L))
}

flip_byte <- function(bytes, at) {
  bytes[at] <- xor(bytes[at], as.raw(1))
  bytes
}

test_that("every KEM encrypts and decrypts, from empty data up", {
  for (id in kem_ids()) {
    keys <- zelm_keypair(id)
    layout <- box_layout(id)
    for (n in c(0L, 17L, 1000L)) {
      data <- as.raw(seq_len(n) %% 251L)
      box <- zelm_encrypt(id, data, keys$public_key)
      expect_type(box, "raw")
      expect_null(attributes(box))
      expect_length(box, layout$overhead + n)
      opened <- zelm_decrypt(box, keys$secret_key)
      expect_identical(opened, data, label = paste(id, n))
    }
    # A fresh encapsulation, so fresh keys, every time.
    again <- zelm_encrypt(id, data, keys$public_key)
    expect_false(identical(again[-(1:(6 + nchar(id)))],
                           box[-(1:(6 + nchar(id)))]))
  }
})

test_that("the box holds the documented fields and key schedule", {
  keys <- zelm_keypair("NTRU+768")
  data <- charToRaw("documented")
  box <- zelm_encrypt("NTRU+768", data, keys$public_key)
  expect_identical(box[1:6], as.raw(c(0x5a, 0x45, 0x4c, 0x4d, 1, 8)))
  expect_identical(rawToChar(box[7:14]), "NTRU+768")
  kem_ciphertext <- box[14 + 1:1152]
  sealed <- box[1167:(1166 + length(data))]
  tag <- box[1166 + length(data) + 1:32]
  expect_length(box, 1166 + length(data) + 32)
  # Rebuild the keys from the formulas in ?zelm_encrypt with openssl alone.
  hmac <- function(key, x) as.vector(unclass(openssl::sha256(x, key = key)))
  label <- charToRaw("zelm-box-v1")
  suite <- c(label, as.raw(8), charToRaw("NTRU+768"))
  shared <- zelm_decapsulate("NTRU+768", kem_ciphertext, keys$secret_key)
  prk <- hmac(raw(32), c(label, suite, charToRaw("secret"), shared))
  expand <- function(label_text, n) {
    hmac(prk, c(as.raw(c(0, n)), label, suite, charToRaw(label_text),
                box[1:1166], as.raw(1)))[seq_len(n)]
  }
  expect_identical(hmac(expand("mac", 32), sealed), tag)
  opened <- openssl::aes_ctr_decrypt(sealed, key = expand("key", 32),
                                     iv = expand("iv", 16))
  expect_identical(as.vector(opened), data)
})

test_that("HKDF-SHA256 gives the RFC 5869 test vectors", {
  ikm <- as.raw(rep(0x0b, 22))
  prk <- zelm:::hkdf_extract(as.raw(0:12), ikm)
  expect_identical(prk, hex(paste0("077709362c2e32df0ddc3f0dc47bba63",
                                   "90b6c73bb50f9c3122ec844ad7c2b3e5")))
  expect_identical(
    zelm:::hkdf_expand(prk, as.raw(0xf0:0xf9), 42L),
    hex(paste0("3cb25f25faacd57a90434f64d0362f2a",
                               "2d2d0a90cf1a5a4c5db02d56ecc4c5bf",
                               "34007208d5b887185865")))
  # Test case 3: empty salt and info.
  prk <- zelm:::hkdf_extract(raw(), ikm)
  expect_identical(
    prk,
    hex(paste0("19ef24a32c717b167f33a91d6f648bdf",
                               "96596776afdb6377ac434c1c293ccb04")))
  expect_identical(
    zelm:::hkdf_expand(prk, raw(), 42L),
    hex(paste0("8da4e775a563c18f715f802a063c5a31",
                               "b8a11f5c5ee1879ec3454e5f3c738d2d",
                               "9d201395faa4b61a96c8")))
})

# The message expected when byte `at` of a box for `id` is changed.
tamper_message <- function(id, at) {
  if (at <= 4L) return("box is not a zelm box")
  if (at == 5L) return("box has unsupported format version 0")
  if (at <= 6L + nchar(id)) return(NA_character_) # a changed id or length
  opened_message
}

# The error of decrypting the box with byte `at` changed, for each position
# (with the call, if any, so that a message raised with a call shows up).
expect_tampered_box_fails <- function(id, box, secret_key, positions) {
  seen <- vapply(positions, function(at) {
    tryCatch({
      zelm_decrypt(flip_byte(box, at), secret_key)
      "no error"
    }, error = function(e) {
      call <- conditionCall(e)
      if (is.null(call)) conditionMessage(e) else
        paste(conditionMessage(e), "in", deparse(call)[1])
    })
  }, character(1))
  expected <- vapply(positions, tamper_message, character(1), id = id)
  id_changed <- is.na(expected)
  expect_identical(seen[!id_changed], expected[!id_changed], label = id)
  expect_true(all(grepl(
    "^box (names an unknown KEM algorithm: .+|is truncated)$",
    seen[id_changed])), label = paste(id, "with a changed id"))
}

test_that("a change to any byte of a box is an error (one KEM per family)", {
  for (id in c("TiMER", "NTRU+768")) {
    keys <- zelm_keypair(id)
    box <- zelm_encrypt(id, charToRaw("tamper"), keys$public_key)
    expect_tampered_box_fails(id, box, keys$secret_key, seq_along(box))
  }
})

test_that("changes to every field are caught for the other KEMs", {
  for (id in setdiff(kem_ids(), c("TiMER", "NTRU+768"))) {
    keys <- zelm_keypair(id)
    box <- zelm_encrypt(id, charToRaw("tamper"), keys$public_key)
    layout <- box_layout(id)
    h <- layout$header
    positions <- c(1L, 5L, 6L, 7L, h - layout$ciphertext + 1L,
                   h - layout$ciphertext %/% 2L, h, h + 1L, h + 6L, h + 7L,
                   length(box))
    expect_tampered_box_fails(id, box, keys$secret_key, positions)
  }
})

test_that("SMAUG-T and TiMER boxes with a changed KEM ciphertext fail on the tag", {
  for (id in c("SMAUG-T128", "SMAUG-T192", "SMAUG-T256", "TiMER")) {
    keys <- zelm_keypair(id)
    box <- zelm_encrypt(id, charToRaw("implicit"), keys$public_key)
    start <- 7L + nchar(id)
    changed <- flip_byte(box, start + 10L)
    kem_ciphertext <- changed[start:box_layout(id)$header]
    # Decapsulation itself succeeds, with an unrelated secret ...
    expect_length(zelm_decapsulate(id, kem_ciphertext, keys$secret_key), 32L)
    # ... and the authentication tag rejects the box.
    expect_zelm_error(zelm_decrypt(changed, keys$secret_key), opened_message)
  }
})

test_that("truncated, extended and foreign boxes are errors", {
  keys <- zelm_keypair("SMAUG-T128")
  other <- zelm_keypair("SMAUG-T128")
  timer <- zelm_keypair("TiMER")
  ntru <- zelm_keypair("NTRU+768")
  box <- zelm_encrypt("SMAUG-T128", charToRaw("data"), keys$public_key)
  n <- length(box)
  h <- box_layout("SMAUG-T128")$header
  ntru_box <- zelm_encrypt("NTRU+768", charToRaw("data"), ntru$public_key)
  timer_key_file <- tempfile()
  on.exit(unlink(timer_key_file), add = TRUE)
  zelm_write_key("TiMER", timer$secret_key, timer_key_file)
  public_key_file <- tempfile()
  on.exit(unlink(public_key_file), add = TRUE)
  zelm_write_key("SMAUG-T128", keys$public_key, public_key_file)

  cases <- list(
    list(raw(), keys$secret_key, "box is not a zelm box"),
    list(box[1:5], keys$secret_key, "box is not a zelm box"),
    list(box[1:6], keys$secret_key, "box is truncated"),
    list(box[1:12], keys$secret_key, "box is truncated"),
    list(box[1:h], keys$secret_key, "box is truncated"),
    list(box[1:(h + 31)], keys$secret_key, "box is truncated"),
    list(box[1:(h + 32)], keys$secret_key, opened_message),
    list(box[-(h + 1)], keys$secret_key, opened_message),
    list(box[-n], keys$secret_key, opened_message),
    list(c(box, as.raw(0)), keys$secret_key, opened_message),
    list(box, other$secret_key, opened_message),
    # TiMER's secret key has the same size as SMAUG-T128's.
    list(box, timer$secret_key, opened_message),
    list(box, zelm_read_key(timer_key_file),
         "box is for SMAUG-T128, but the secret key is for TiMER"),
    list(box, zelm_read_key(public_key_file),
         "a secret key is needed, but this is a public key"),
    list(box, ntru$secret_key, "secret_key must be 832 bytes (received 2336)"),
    list(box, "key", "secret_key must be a raw vector"),
    list(ntru_box, zelm_keypair("NTRU+768")$secret_key, opened_message),
    list(as.character(box), keys$secret_key, "box must be a raw vector"),
    list(c(box[1:5], as.raw(3), charToRaw("RSA"), box[-(1:16)]),
         keys$secret_key, "box names an unknown KEM algorithm: RSA"),
    list(c(box[1:5], as.raw(12), charToRaw("haetae-mode2"), box[-(1:16)]),
         keys$secret_key, "box names an unknown KEM algorithm: haetae-mode2"),
    list(c(box[1:5], as.raw(2), as.raw(c(0, 0x80)), box[-(1:16)]),
         keys$secret_key, "box names an unknown KEM algorithm: ??"),
    list(c(box[1:4], as.raw(3), box[-(1:5)]), keys$secret_key,
         "box has unsupported format version 3"),
    # Relabelled as the chunked format 02, the box fails its tags.
    list(c(box[1:4], as.raw(2), box[-(1:5)]), keys$secret_key, opened_message)
  )
  for (case in cases) {
    expect_zelm_error(zelm_decrypt(case[[1]], case[[2]]), case[[3]])
  }
})

test_that("encryption checks its arguments, keys from files included", {
  keys <- zelm_keypair("TiMER")
  file <- tempfile()
  on.exit(unlink(file), add = TRUE)
  zelm_write_key("TiMER", keys$secret_key, file)
  public_file <- tempfile()
  on.exit(unlink(public_file), add = TRUE)
  zelm_write_key("TiMER", keys$public_key, public_file)
  data <- charToRaw("x")
  cases <- list(
    list(quote(zelm_encrypt(c("TiMER", "TiMER"), data, keys$public_key)),
         "algorithm id must be one non-missing string"),
    list(quote(zelm_encrypt("haetae-mode2", data, keys$public_key)),
         "algorithm does not support KEM operations: haetae-mode2"),
    list(quote(zelm_encrypt("TiMER", "x", keys$public_key)),
         "data must be a raw vector"),
    list(quote(zelm_encrypt("TiMER", data, 1:3)),
         "public_key must be a raw vector or a zelm_key"),
    list(quote(zelm_encrypt("TiMER", data, keys$public_key[-1])),
         "public_key must be 672 bytes (received 671)"),
    list(quote(zelm_encrypt("TiMER", data, zelm_read_key(file))),
         "a public key is needed, but this is a secret key"),
    list(quote(zelm_encrypt("SMAUG-T128", data, zelm_read_key(public_file))),
         "this is a TiMER key, not a SMAUG-T128 key")
  )
  for (case in cases) expect_zelm_error(eval(case[[1]]), case[[2]])
  box <- zelm_encrypt("TiMER", data, zelm_read_key(public_file))
  expect_identical(zelm_decrypt(box, zelm_read_key(file)), data)
})

test_that("a box of format 01 stored by zelm 0.1.0 still opens", {
  box <- readBin(test_path("fixtures", "box-v1-smaug-t128.bin"), "raw", 1e4)
  secret_key <- readBin(test_path("fixtures", "box-v1-smaug-t128.key"), "raw",
                        1e4)
  expect_identical(
    rawToChar(zelm_decrypt(box, secret_key)),
    "A box of format 01, made by zelm 0.1.0 before boxes were chunked.")
  expect_zelm_error(zelm_decrypt(flip_byte(box, 700), secret_key),
                    opened_message)
})
