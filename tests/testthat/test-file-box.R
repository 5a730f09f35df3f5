# File encryption in chunks: round trips around the chunk size, the
# documented format, and every kind of damage refused with no output left.

skip_if_not_installed("openssl")

chunk <- 1048576
refused <- paste("input cannot be decrypted: it was altered, truncated or",
                 "extended, or it was made for another key")
box_refused <- paste("box cannot be opened: it was altered, or it was made",
                     "for another key")

# Bytes before the first chunk in a file for `id`.
header_size <- function(id) {
  a <- zelm_algorithms()
  6 + nchar(id) + a$ciphertext[a$id == id]
}

read_all <- function(path) readBin(path, "raw", file.size(path))

# Random bytes, so that a chunk put in the wrong place cannot decrypt to
# the same data by accident.
random_bytes <- function(n) as.raw(sample.int(256L, n, replace = TRUE) - 1L)

# The files of a folder, hidden ones (the temporary outputs) included.
folder_files <- function(dir) {
  sort(list.files(dir, all.files = TRUE, no.. = TRUE))
}

test_that("files round-trip at every size around the chunk size", {
  dir <- local_temp_dir()
  keys <- zelm_keypair("TiMER")
  header <- header_size("TiMER")
  plain <- file.path(dir, "plain")
  sealed <- file.path(dir, "sealed")
  opened <- file.path(dir, "opened")
  for (n in c(0, 1, chunk - 1, chunk, chunk + 1, 2 * chunk, 2 * chunk + 1)) {
    data <- random_bytes(n)
    writeBin(data, plain)
    expect_identical(
      zelm_encrypt_file("TiMER", plain, sealed, keys$public_key,
                        overwrite = TRUE), sealed)
    chunks <- max(1, ceiling(n / chunk))
    expect_equal(file.size(sealed), header + n + 32 * chunks, label = n)
    zelm_decrypt_file(sealed, opened, keys$secret_key, overwrite = TRUE)
    expect_identical(read_all(opened), data, label = n)
    # The same bytes open in memory.
    expect_identical(zelm_decrypt(read_all(sealed), keys$secret_key), data,
                     label = n)
  }
  expect_identical(folder_files(dir), c("opened", "plain", "sealed"))
})

test_that("every KEM encrypts files, with keys from key files too", {
  dir <- local_temp_dir()
  plain <- file.path(dir, "plain")
  data <- charToRaw("a small file for every algorithm")
  writeBin(data, plain)
  for (id in kem_ids()) {
    keys <- zelm_keypair(id)
    zelm_write_key(id, keys$public_key, file.path(dir, "pub"),
                   overwrite = TRUE)
    zelm_write_key(id, keys$secret_key, file.path(dir, "key"),
                   overwrite = TRUE)
    sealed <- file.path(dir, paste0(id, ".zelm"))
    zelm_encrypt_file(id, plain, sealed, zelm_read_key(file.path(dir, "pub")))
    zelm_decrypt_file(sealed, file.path(dir, id),
                      zelm_read_key(file.path(dir, "key")))
    expect_identical(read_all(file.path(dir, id)), data, label = id)
  }
})

test_that("a file follows the documented format and key schedule", {
  dir <- local_temp_dir()
  keys <- zelm_keypair("NTRU+768")
  data <- random_bytes(chunk + 100)
  writeBin(data, file.path(dir, "plain"))
  zelm_encrypt_file("NTRU+768", file.path(dir, "plain"),
                    file.path(dir, "sealed"), keys$public_key)
  bytes <- read_all(file.path(dir, "sealed"))
  expect_identical(bytes[1:6], as.raw(c(0x5a, 0x45, 0x4c, 0x4d, 2, 8)))
  expect_identical(rawToChar(bytes[7:14]), "NTRU+768")
  header <- bytes[1:1166]
  expect_length(bytes, 1166 + length(data) + 2 * 32)
  # Rebuild everything from the formulas in ?zelm_encrypt_file with openssl.
  hmac <- function(key, x) as.vector(unclass(openssl::sha256(x, key = key)))
  label <- charToRaw("zelm-box-v2")
  suite <- c(label, as.raw(8), charToRaw("NTRU+768"))
  shared <- zelm_decapsulate("NTRU+768", header[15:1166], keys$secret_key)
  prk <- hmac(raw(32), c(label, suite, charToRaw("secret"), shared))
  expand <- function(name, n) {
    hmac(prk, c(as.raw(c(0, n)), label, suite, charToRaw(name), header,
                as.raw(1)))[seq_len(n)]
  }
  nonce <- expand("nonce", 8)
  records <- list(list(at = 1166, size = chunk, last = 0, data = 1:chunk),
                  list(at = 1166 + chunk + 32, size = 100, last = 1,
                       data = chunk + 1:100))
  for (i in 0:1) {
    r <- records[[i + 1]]
    sealed <- bytes[r$at + seq_len(r$size)]
    tag <- bytes[r$at + r$size + 1:32]
    index <- as.raw(c(0, 0, 0, 0, 0, 0, 0, i))
    expect_identical(hmac(expand("mac", 32), c(index, as.raw(r$last), sealed)),
                     tag)
    # counter_i = nonce || I2OSP(i * 65536, 8)
    counter <- c(nonce, as.raw(c(0, 0, 0, 0, 0, i, 0, 0)))
    opened <- openssl::aes_ctr_decrypt(sealed, key = expand("key", 32),
                                       iv = counter)
    expect_identical(as.vector(opened), data[r$data])
  }
})

test_that("damaged files are refused and leave no output behind", {
  dir <- local_temp_dir()
  keys <- zelm_keypair("TiMER")
  other <- zelm_keypair("TiMER")
  smaug <- zelm_keypair("SMAUG-T128")
  data <- random_bytes(2 * chunk + 100)
  writeBin(data, file.path(dir, "plain"))
  zelm_encrypt_file("TiMER", file.path(dir, "plain"), file.path(dir, "sealed"),
                    keys$public_key)
  good <- read_all(file.path(dir, "sealed"))
  h <- header_size("TiMER")
  record <- chunk + 32
  # The three records: two full ones and a last one of 100 bytes.
  r <- list(good[h + seq_len(record)], good[h + record + seq_len(record)],
            good[(h + 2 * record + 1):length(good)])
  top <- good[seq_len(h)]
  flip <- function(bytes, at) {
    bytes[at] <- xor(bytes[at], as.raw(1))
    bytes
  }
  timer_key <- file.path(dir, "timer.key")
  zelm_write_key("TiMER", keys$secret_key, timer_key)
  smaug_key <- file.path(dir, "smaug.key")
  zelm_write_key("SMAUG-T128", smaug$secret_key, smaug_key)
  cases <- list(
    "last chunk dropped at a chunk boundary" = list(c(top, r[[1]], r[[2]])),
    "only the first chunk" = list(c(top, r[[1]])),
    "no chunks" = list(top),
    "cut inside the last chunk" = list(good[-length(good)]),
    "cut inside the tag of a full chunk" = list(good[seq_len(h + record - 1)]),
    "cut to a partial tag" = list(c(top, r[[1]], r[[2]], r[[3]][1:31])),
    "one byte appended" = list(c(good, as.raw(0))),
    "a chunk appended" = list(c(good, r[[2]])),
    "chunks swapped" = list(c(top, r[[2]], r[[1]], r[[3]])),
    "middle chunk dropped" = list(c(top, r[[1]], r[[3]])),
    "first chunk repeated" = list(c(top, r[[1]], r[[1]], r[[2]], r[[3]])),
    "byte of the KEM ciphertext" = list(flip(good, 100)),
    "last byte of the header" = list(flip(good, h)),
    "byte of a chunk" = list(flip(good, h + record + 5)),
    "byte of a tag" = list(flip(good, h + record)),
    "last byte" = list(flip(good, length(good))),
    "another key" = list(good, other$secret_key),
    "a key of another algorithm of the same size" =
      list(good, smaug$secret_key),
    "magic" = list(flip(good, 1), keys$secret_key,
                   "input is not a zelm encrypted file"),
    "empty file" = list(raw(), keys$secret_key,
                        "input is not a zelm encrypted file"),
    "format 01" = list(replace(good, 5, as.raw(1)), keys$secret_key,
                       "input has unsupported format version 1"),
    "unknown id" = list(c(good[1:5], as.raw(3), charToRaw("RSA"),
                          good[-(1:11)]), keys$secret_key,
                        "input names an unknown KEM algorithm: RSA"),
    "header cut" = list(good[1:200], keys$secret_key, "input is truncated"),
    "id cut" = list(good[1:8], keys$secret_key, "input is truncated"),
    "key file of another algorithm" = list(good, zelm_read_key(smaug_key),
      "this is a SMAUG-T128 key, not a TiMER key"),
    "raw key of the wrong size" = list(good, keys$public_key,
      "secret_key must be 832 bytes (received 672)")
  )
  damaged <- file.path(dir, "damaged")
  output <- file.path(dir, "output")
  for (name in names(cases)) {
    case <- cases[[name]]
    writeBin(case[[1]], damaged)
    key <- if (length(case) >= 2) case[[2]] else keys$secret_key
    message <- if (length(case) >= 3) case[[3]] else refused
    # No output is made ...
    unlink(output)
    expect_zelm_error(zelm_decrypt_file(damaged, output, key), message)
    expect_false(file.exists(output), label = name)
    # ... and an existing one stays as it was.
    writeBin(charToRaw("before"), output)
    expect_zelm_error(zelm_decrypt_file(damaged, output, key,
                                        overwrite = TRUE), message)
    expect_identical(read_all(output), charToRaw("before"), label = name)
    # Read into memory, the same bytes are refused by zelm_decrypt().
    if (identical(message, refused) && length(case[[1]]) >= h + 32) {
      expect_zelm_error(zelm_decrypt(case[[1]], key), box_refused)
    }
  }
  expect_identical(folder_files(dir),
                   c("damaged", "output", "plain", "sealed", "smaug.key",
                     "timer.key"))
  # The undamaged file still opens with the key from its key file.
  zelm_decrypt_file(file.path(dir, "sealed"), output,
                    zelm_read_key(timer_key), overwrite = TRUE)
  expect_identical(read_all(output), data)
})

test_that("outputs are replaced only with overwrite = TRUE", {
  dir <- local_temp_dir()
  keys <- zelm_keypair("SMAUG-T128")
  plain <- file.path(dir, "plain")
  sealed <- file.path(dir, "sealed")
  opened <- file.path(dir, "opened")
  writeBin(charToRaw("data"), plain)
  writeBin(charToRaw("old"), sealed)
  writeBin(charToRaw("old"), opened)
  exists <- function(path) {
    sprintf("output file already exists: %s (use overwrite = TRUE to %s",
            path, "replace it)")
  }
  expect_zelm_error(
    zelm_encrypt_file("SMAUG-T128", plain, sealed, keys$public_key),
    exists(sealed))
  expect_identical(read_all(sealed), charToRaw("old"))
  zelm_encrypt_file("SMAUG-T128", plain, sealed, keys$public_key,
                    overwrite = TRUE)
  expect_zelm_error(zelm_decrypt_file(sealed, opened, keys$secret_key),
                    exists(opened))
  expect_identical(read_all(opened), charToRaw("old"))
  zelm_decrypt_file(sealed, opened, keys$secret_key, overwrite = TRUE)
  expect_identical(read_all(opened), charToRaw("data"))
  # Encrypting a file onto itself replaces it only when complete.
  zelm_encrypt_file("SMAUG-T128", plain, plain, keys$public_key,
                    overwrite = TRUE)
  zelm_decrypt_file(plain, plain, keys$secret_key, overwrite = TRUE)
  expect_identical(read_all(plain), charToRaw("data"))
  expect_identical(folder_files(dir), c("opened", "plain", "sealed"))
})

test_that("the file functions check their arguments", {
  dir <- local_temp_dir()
  keys <- zelm_keypair("TiMER")
  plain <- file.path(dir, "plain")
  writeBin(charToRaw("data"), plain)
  out <- file.path(dir, "out")
  missing <- file.path(dir, "missing")
  nowhere <- file.path(dir, "no-folder", "out")
  public_file <- file.path(dir, "timer.pub")
  zelm_write_key("TiMER", keys$public_key, public_file)
  enc <- function(...) zelm_encrypt_file("TiMER", ..., keys$public_key)
  dec <- function(...) zelm_decrypt_file(..., keys$secret_key)
  cases <- list(
    list(quote(enc(1, out)), "input must be one file path"),
    list(quote(enc(c(plain, plain), out)), "input must be one file path"),
    list(quote(enc(plain, NA_character_)), "output must be one file path"),
    list(quote(dec(plain, "")), "output must be one file path"),
    list(quote(zelm_encrypt_file("TiMER", plain, out, keys$public_key,
                                 overwrite = NA)),
         "overwrite must be TRUE or FALSE"),
    list(quote(enc(missing, out)),
         paste("input file does not exist:", missing)),
    list(quote(dec(missing, out)),
         paste("input file does not exist:", missing)),
    list(quote(enc(dir, out)), paste("input is a folder, not a file:", dir)),
    list(quote(dec(dir, out)), paste("input is a folder, not a file:", dir)),
    list(quote(enc(plain, dir)), paste("output is a folder, not a file:", dir)),
    list(quote(dec(plain, dir)), paste("output is a folder, not a file:", dir)),
    list(quote(enc(plain, nowhere)),
         paste("output folder does not exist:", dirname(nowhere))),
    list(quote(zelm_encrypt_file("haetae-mode2", plain, out, keys$public_key)),
         "algorithm does not support KEM operations: haetae-mode2"),
    list(quote(zelm_encrypt_file("TiMER", plain, out, "key")),
         "public_key must be a raw vector or a zelm_key"),
    list(quote(zelm_encrypt_file("TiMER", plain, out, keys$public_key[-1])),
         "public_key must be 672 bytes (received 671)"),
    list(quote(zelm_encrypt_file("SMAUG-T128", plain, out,
                                 zelm_read_key(public_file))),
         "this is a TiMER key, not a SMAUG-T128 key"),
    list(quote(dec(plain, out)), "input is not a zelm encrypted file")
  )
  for (case in cases) {
    expect_no_warning(expect_zelm_error(eval(case[[1]]), case[[2]]))
  }
  expect_identical(folder_files(dir), c("plain", "timer.pub"))
})
