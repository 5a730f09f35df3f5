# Key files: round trips, permissions, overwriting, every malformed file,
# damage caught by the checksum, and password-protected secret keys.

test_that("public and secret keys of every algorithm survive a key file", {
  dir <- local_temp_dir()
  for (id in zelm_algorithms()$id) {
    keys <- zelm_keypair(id)
    public_file <- file.path(dir, paste0(id, ".pub"))
    secret_file <- file.path(dir, paste0(id, ".key"))
    expect_identical(zelm_write_key(id, keys$public_key, public_file),
                     public_file)
    zelm_write_key(id, keys$secret_key, secret_file)
    public <- zelm_read_key(public_file)
    secret <- zelm_read_key(secret_file, kind = "secret")
    expect_s3_class(public, "zelm_key")
    expect_identical(unclass(public),
                     list(algorithm = id, kind = "public",
                          key = keys$public_key))
    expect_identical(unclass(secret),
                     list(algorithm = id, kind = "secret",
                          key = keys$secret_key))
    lines <- readLines(public_file)
    expect_identical(lines[1], "-----BEGIN ZELM PUBLIC KEY-----")
    expect_identical(lines[2], paste("Algorithm:", id))
    expect_match(lines[3], "^Checksum: [0-9a-f]{8}$")
    expect_identical(lines[length(lines)], "-----END ZELM PUBLIC KEY-----")
    expect_identical(readLines(secret_file, n = 1),
                     "-----BEGIN ZELM SECRET KEY-----")
  }
  # Nothing but the key files is left in the folder (no temporary files).
  expect_length(list.files(dir, all.files = TRUE, no.. = TRUE), 32L)
})

test_that("the body is standard base64 and the checksum standard CRC-32", {
  # Expected values from other tools: base64 and Python's zlib.crc32
  # over the header line, the Algorithm line and the key.
  dir <- local_temp_dir()
  key <- as.raw(0:47)
  path <- file.path(dir, "k")
  zelm_write_key("aimer-128f", key, path)
  expect_identical(readLines(path), c(
    "-----BEGIN ZELM SECRET KEY-----",
    "Algorithm: aimer-128f",
    "Checksum: 73e08c9c",
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v",
    "-----END ZELM SECRET KEY-----"))
  # 32 bytes: one short last line with padding.
  zelm_write_key("aimer-128f", as.raw(255:224), file.path(dir, "p"))
  expect_identical(readLines(file.path(dir, "p"))[3:4], c(
    "Checksum: b30afe66",
    "//79/Pv6+fj39vX08/Lx8O/u7ezr6uno5+bl5OPi4eA="))
})

test_that("a folder is never taken for a key file", {
  dir <- local_temp_dir()
  key <- zelm_keypair("TiMER")$public_key
  for (overwrite in c(FALSE, TRUE)) {
    expect_error(zelm_write_key("TiMER", key, dir, overwrite = overwrite),
                 paste("key file path is a folder, not a file:", dir),
                 fixed = TRUE)
  }
  expect_true(dir.exists(dir))
  expect_no_warning(expect_error(zelm_read_key(dir),
                                 paste0("key file ", dir, ": cannot be read"),
                                 fixed = TRUE))
})

test_that("a secret key file is owner-only and is not silently replaced", {
  skip_on_os("windows") # no Unix permission bits
  dir <- local_temp_dir()
  keys <- zelm_keypair("TiMER")
  secret_file <- file.path(dir, "timer.key")
  public_file <- file.path(dir, "timer.pub")
  zelm_write_key("TiMER", keys$secret_key, secret_file)
  zelm_write_key("TiMER", keys$public_key, public_file)
  expect_identical(format(file.info(secret_file)$mode), "600")
  # The public key follows the umask; it is never made group-writable here.
  old <- Sys.umask("022")
  on.exit(Sys.umask(old), add = TRUE)
  zelm_write_key("TiMER", keys$public_key, public_file, overwrite = TRUE)
  expect_identical(format(file.info(public_file)$mode), "644")
  # Even with a permissive umask the secret key is owner-only.
  Sys.umask("000")
  zelm_write_key("TiMER", keys$secret_key, secret_file, overwrite = TRUE)
  expect_identical(format(file.info(secret_file)$mode), "600")
  Sys.umask("022")

  other <- zelm_keypair("TiMER")
  for (path in c(secret_file, public_file)) {
    before <- readLines(path)
    expect_zelm_error(
      zelm_write_key("TiMER", other$secret_key, path),
      sprintf("key file already exists: %s (use overwrite = TRUE to %s",
              path, "replace it)"))
    expect_identical(readLines(path), before)
  }
  zelm_write_key("TiMER", other$secret_key, secret_file, overwrite = TRUE)
  expect_identical(zelm_read_key(secret_file)$key, other$secret_key)
  expect_identical(format(file.info(secret_file)$mode), "600")
  expect_length(list.files(dir, all.files = TRUE, no.. = TRUE), 2L)
})

test_that("writing checks the algorithm, the key and its size", {
  dir <- local_temp_dir()
  path <- file.path(dir, "k")
  keys <- zelm_keypair("SMAUG-T128")
  cases <- list(
    list(quote(zelm_write_key("nope", keys$public_key, path)),
         "unknown Zelm algorithm: nope"),
    list(quote(zelm_write_key(c("TiMER", "TiMER"), keys$public_key, path)),
         "algorithm id must be one non-missing string"),
    list(quote(zelm_write_key("SMAUG-T128", "key", path)),
         "key must be a raw vector"),
    list(quote(zelm_write_key("SMAUG-T128", keys$public_key[-1], path)),
         paste("key of 671 bytes is neither a SMAUG-T128 public key (672",
               "bytes) nor a secret key (832 bytes)")),
    list(quote(zelm_write_key("SMAUG-T128", keys$public_key, path,
                              kind = "secret")),
         "key must be 832 bytes for a SMAUG-T128 secret key (received 672)"),
    list(quote(zelm_write_key("SMAUG-T128", keys$public_key, path,
                              kind = "private")),
         "kind must be \"public\" or \"secret\""),
    list(quote(zelm_write_key("SMAUG-T128", keys$public_key, NA_character_)),
         "path must be one file path"),
    list(quote(zelm_write_key("SMAUG-T128", keys$public_key, path,
                              overwrite = NA)),
         "overwrite must be TRUE or FALSE"),
    list(quote(zelm_write_key("SMAUG-T128", keys$public_key,
                              file.path(dir, "missing", "k"))),
         paste("could not write key file:", file.path(dir, "missing", "k")))
  )
  for (case in cases) {
    expect_zelm_error(eval(case[[1]]), case[[2]])
  }
  expect_false(file.exists(path))
  expect_length(list.files(dir, all.files = TRUE, no.. = TRUE), 0L)
})

test_that("every malformed key file is refused with what is wrong", {
  dir <- local_temp_dir()
  keys <- zelm_keypair("SMAUG-T128")
  good_file <- file.path(dir, "good")
  zelm_write_key("SMAUG-T128", keys$public_key, good_file)
  # The layout without a checksum, which is still read; the Checksum line
  # has cases of its own below.
  good <- readLines(good_file)[-3]
  n <- length(good)
  secret_file <- file.path(dir, "secret")
  zelm_write_key("SMAUG-T128", keys$secret_key, secret_file)
  secret_lines <- readLines(secret_file)[-3]
  long_key <- c(good[1:2], secret_lines[3:(length(secret_lines) - 1L)],
                good[n])

  # Each case: the file's bytes, and the message after "key file <path>: ".
  text <- function(lines, end = "\n") {
    charToRaw(paste0(paste(lines, collapse = "\n"), end))
  }
  cases <- list(
    "empty" = list(raw(), "is empty"),
    "only a newline" = list(charToRaw("\n"),
                            "does not start with a zelm key header"),
    "wrong header" = list(text(c("-----BEGIN PUBLIC KEY-----", good[-1])),
                          "does not start with a zelm key header"),
    "lower-case header" = list(text(c(tolower(good[1]), good[-1])),
                               "does not start with a zelm key header"),
    "space before header" = list(text(c(paste0(" ", good[1]), good[-1])),
                                 "does not start with a zelm key header"),
    "missing footer" = list(text(good[-n]), "has no footer"),
    "footer of the other kind" = list(
      text(c(good[-n], "-----END ZELM SECRET KEY-----")), "has no footer"),
    "trailing garbage" = list(text(c(good, "extra")),
                              "has data after the footer"),
    "blank line after footer" = list(text(c(good, "")),
                                     "has data after the footer"),
    "two keys" = list(text(c(good, good)), "has data after the footer"),
    "no Algorithm line" = list(text(good[-2]), "has no Algorithm line"),
    "Algorithm misspelt" = list(
      text(c(good[1], "algorithm: SMAUG-T128", good[-(1:2)])),
      "has no Algorithm line"),
    "unknown algorithm" = list(
      text(c(good[1], "Algorithm: SMAUG-T129", good[-(1:2)])),
      "names an unknown algorithm: SMAUG-T129"),
    "algorithm with a trailing space" = list(
      text(c(good[1], "Algorithm: SMAUG-T128 ", good[-(1:2)])),
      "names an unknown algorithm: SMAUG-T128 "),
    "no key data" = list(text(good[c(1, 2, n)]), "has no key data"),
    "short line" = list(
      text(c(good[1:2], substring(good[3], 2), good[-(1:3)])),
      paste("has a line of 63 characters in its key data (lines have 64,",
            "the last one up to 64)")),
    "blank line in data" = list(
      text(c(good[1:3], "", good[-(1:3)])),
      paste("has a line of 0 characters in its key data (lines have 64,",
            "the last one up to 64)")),
    "character outside base64" = list(
      text(c(good[1:2], sub("^.", "*", good[3]), good[-(1:3)])),
      "has invalid base64 (it contains the character \"*\")"),
    "URL-safe base64" = list(
      text(c(good[1:2], sub("^.", "-", good[3]), good[-(1:3)])),
      "has invalid base64 (it contains the character \"-\")"),
    "padding in the middle" = list(
      text(c(good[1:2], sub("^.", "=", good[3]), good[-(1:3)])),
      "has invalid base64 (padding appears before the end)"),
    "length not a multiple of four" = list(
      text(c(good[1:(n - 2)], sub(".$", "", good[n - 1]), good[n])),
      "has invalid base64 (its length is not a multiple of four characters)"),
    "key one byte short" = list(
      text(c(good[1:(n - 2)], sub("....$", "", good[n - 1]), good[n])),
      "holds 669 bytes, but a SMAUG-T128 public key has 672"),
    "a secret key body under a public header" = list(
      text(long_key), "holds 832 bytes, but a SMAUG-T128 public key has 672"),
    "non-ASCII byte" = list(c(text(good[1:2]), as.raw(0xc3), as.raw(0xa9),
                              text(good[-(1:2)])),
                            "contains bytes that are not printable ASCII"),
    "NUL byte" = list(c(text(good), as.raw(0)),
                      "contains bytes that are not printable ASCII"),
    "too large" = list(as.raw(rep(65L, 70000)),
                       "is too large to be a key file")
  )
  for (name in names(cases)) {
    path <- file.path(dir, "bad")
    writeBin(cases[[name]][[1]], path)
    expect_zelm_error(zelm_read_key(path),
                      paste0("key file ", path, ": ", cases[[name]][[2]]))
  }
  # Non-canonical padding: the unused bits of the last character are set
  # (32 zero bytes end in "AA=" in canonical form).
  zelm_write_key("aimer-128f", raw(32), file.path(dir, "zero"))
  zero <- readLines(file.path(dir, "zero"))[-3]
  expect_identical(substring(zero[3], 42), "AA=")
  path <- file.path(dir, "bad")
  writeBin(text(c(zero[1:2], sub("AA=$", "AB=", zero[3]), zero[4])), path)
  expect_zelm_error(zelm_read_key(path), paste0(
    "key file ", path, ": has invalid base64 (the padding is not canonical)"))

  for (path in c(file.path(dir, "none"), dir)) {
    expect_zelm_error(zelm_read_key(path),
                      paste0("key file ", path, ": cannot be read"))
  }
})

test_that("line endings and the final newline are tolerated, nothing else", {
  dir <- local_temp_dir()
  keys <- zelm_keypair("TiMER")
  path <- file.path(dir, "k")
  zelm_write_key("TiMER", keys$secret_key, path)
  lines <- readLines(path)
  for (bytes in list(charToRaw(paste(lines, collapse = "\n")),
                     charToRaw(paste0(paste(lines, collapse = "\r\n"),
                                      "\r\n")))) {
    writeBin(bytes, path)
    expect_identical(zelm_read_key(path)$key, keys$secret_key)
  }
})

test_that("a key of the wrong kind is refused where a kind is needed", {
  dir <- local_temp_dir()
  keys <- zelm_keypair("NTRU+768")
  public_file <- file.path(dir, "p")
  secret_file <- file.path(dir, "s")
  zelm_write_key("NTRU+768", keys$public_key, public_file)
  zelm_write_key("NTRU+768", keys$secret_key, secret_file)
  expect_zelm_error(zelm_read_key(public_file, kind = "secret"), paste0(
    "key file ", public_file, ": holds a public key, but a secret key is ",
    "needed"))
  expect_zelm_error(zelm_read_key(secret_file, kind = "public"), paste0(
    "key file ", secret_file, ": holds a secret key, but a public key is ",
    "needed"))
  expect_identical(zelm_read_key(public_file, kind = "public")$key,
                   keys$public_key)
})

test_that("a key read from a file prints without its bytes", {
  dir <- local_temp_dir()
  keys <- zelm_keypair("haetae-mode2")
  path <- file.path(dir, "k")
  zelm_write_key("haetae-mode2", keys$secret_key, path)
  key <- zelm_read_key(path)
  expect_identical(capture.output(print(key)),
                   "<zelm secret key: haetae-mode2, 1408 bytes>")
  expect_identical(format(key), "<zelm secret key: haetae-mode2, 1408 bytes>")
  expect_identical(capture.output(str(key)),
                   "<zelm secret key: haetae-mode2, 1408 bytes>")
  # The returned list is usable directly with the primitives.
  signature <- zelm_sign("haetae-mode2", charToRaw("m"), key$key)
  expect_true(zelm_verify("haetae-mode2", charToRaw("m"), signature,
                          keys$public_key))
})

test_that("a changed character or a switched Algorithm line is refused", {
  dir <- local_temp_dir()
  # SMAUG-T128 and TiMER keys have the same sizes, so only the checksum
  # tells them apart.
  smaug <- zelm_keypair("SMAUG-T128")
  timer <- zelm_keypair("TiMER")
  files <- c(smaug_pub = "SMAUG-T128", smaug_key = "SMAUG-T128",
             timer_pub = "TiMER", timer_key = "TiMER")
  keys <- list(smaug_pub = smaug$public_key, smaug_key = smaug$secret_key,
               timer_pub = timer$public_key, timer_key = timer$secret_key)
  for (name in names(files)) {
    zelm_write_key(files[[name]], keys[[name]], file.path(dir, name))
  }
  changed <- paste("does not match its checksum: the key data or the",
                   "Algorithm line was changed")
  # Another base64 character in the middle of line 4 (still valid base64).
  swap <- function(line) {
    at <- 30L
    old <- substring(line, at, at)
    new <- if (old == "A") "B" else "A"
    paste0(substring(line, 1L, at - 1L), new, substring(line, at + 1L))
  }
  edits <- list(
    "changed base64 character" = list("smaug_key", function(l) {
      l[4] <- swap(l[4])
      l
    }, changed),
    "SMAUG-T128 public key labelled TiMER" = list("smaug_pub", function(l) {
      l[2] <- "Algorithm: TiMER"
      l
    }, changed),
    "TiMER secret key labelled SMAUG-T128" = list("timer_key", function(l) {
      l[2] <- "Algorithm: SMAUG-T128"
      l
    }, changed),
    "checksum changed" = list("timer_pub", function(l) {
      l[3] <- sub(".$", if (endsWith(l[3], "0")) "1" else "0", l[3])
      l
    }, changed),
    "checksum in capitals" = list("timer_pub", function(l) {
      l[3] <- "Checksum: 0123ABCD"
      l
    }, "has a malformed Checksum line"),
    "checksum cut short" = list("smaug_pub", function(l) {
      l[3] <- substring(l[3], 1L, nchar(l[3]) - 1L)
      l
    }, "has a malformed Checksum line")
  )
  path <- file.path(dir, "edited")
  for (case in names(edits)) {
    edit <- edits[[case]]
    writeLines(edit[[2]](readLines(file.path(dir, edit[[1]]))), path)
    expect_zelm_error(zelm_read_key(path),
                      paste0("key file ", path, ": ", edit[[3]]))
  }
  # The intact files still read, each as its own algorithm.
  for (name in names(files)) {
    key <- zelm_read_key(file.path(dir, name))
    expect_identical(key$algorithm, files[[name]])
    expect_identical(key$key, keys[[name]])
  }
})

test_that("key files written before the checksum still read", {
  # Written by the previous version of zelm_write_key(): no Checksum line.
  fixtures <- test_path("fixtures")
  public <- zelm_read_key(file.path(fixtures, "old-aimer-128f.pub"))
  secret <- zelm_read_key(file.path(fixtures, "old-aimer-128f.key"),
                          kind = "secret")
  expect_identical(public$kind, "public")
  expect_identical(secret$algorithm, "aimer-128f")
  expect_length(readLines(file.path(fixtures, "old-aimer-128f.pub")), 4L)
  # They are a real key pair.
  expect_identical(zelm_public_key("aimer-128f", secret), public$key)
  signature <- zelm_sign("aimer-128f", charToRaw("old"), secret)
  expect_true(zelm_verify("aimer-128f", charToRaw("old"), signature, public))
})

test_that("a password protects a secret key file", {
  skip_if_not_installed("openssl")
  skip_if_not_installed("sodium")
  dir <- local_temp_dir()
  keys <- zelm_keypair("haetae-mode2")
  path <- file.path(dir, "protected.key")
  password <- "correct horse battery st\u00e4ple"
  zelm_write_key("haetae-mode2", keys$secret_key, path, password = password)
  lines <- readLines(path)
  expect_identical(lines[1:3], c("-----BEGIN ZELM ENCRYPTED SECRET KEY-----",
                                 "Algorithm: haetae-mode2",
                                 "KDF: scrypt N=16384 r=8 p=1"))
  expect_match(lines[4], "^Salt: [A-Za-z0-9+/]{43}=$")
  expect_identical(lines[length(lines)],
                   "-----END ZELM ENCRYPTED SECRET KEY-----")
  # The key is nowhere in the file, in clear or in base64.
  body <- base64_decode(paste(lines[5:(length(lines) - 1L)], collapse = ""))
  expect_length(body, length(keys$secret_key) + 32L)
  expect_false(identical(body[seq_along(keys$secret_key)], keys$secret_key))
  expect_false(grepl(base64_encode(keys$secret_key[1:48]),
                     paste(lines, collapse = ""), fixed = TRUE))
  if (.Platform$OS.type == "unix") {
    expect_identical(format(file.info(path)$mode), "600")
  }

  key <- zelm_read_key(path, password = password)
  expect_identical(unclass(key), list(algorithm = "haetae-mode2",
                                      kind = "secret",
                                      key = keys$secret_key))
  # Same key and password, another salt: another file.
  again <- file.path(dir, "again.key")
  zelm_write_key("haetae-mode2", key, again, password = password)
  expect_false(identical(readLines(again)[4], lines[4]))

  refuse <- function(file, message, ...) {
    expect_zelm_error(zelm_read_key(file, ...),
                      paste0("key file ", file, ": ", message))
  }
  wrong <- "cannot be decrypted: the password is wrong, or the file was altered"
  refuse(path, wrong, password = "correct horse battery staple")
  refuse(path, "is protected by a password: give it as password")
  refuse(path, "holds a secret key, but a public key is needed",
         kind = "public", password = password)
  # Any change to the file: the body, the salt, the Algorithm line (to one
  # with keys of the same size), or the KDF line.
  edited <- file.path(dir, "edited")
  smaug <- zelm_keypair("SMAUG-T128")
  smaug_file <- file.path(dir, "smaug.key")
  zelm_write_key("SMAUG-T128", smaug$secret_key, smaug_file,
                 password = password)
  smaug_lines <- readLines(smaug_file)
  flip_char <- function(line, at) {
    old <- substring(line, at, at)
    paste0(substring(line, 1L, at - 1L), if (old == "A") "B" else "A",
           substring(line, at + 1L))
  }
  tampered <- list(
    list(replace(lines, 6L, flip_char(lines[6], 10L)), wrong),
    list(replace(lines, length(lines) - 1L,
                 flip_char(lines[length(lines) - 1L], 1L)), wrong),
    list(replace(lines, 4L, flip_char(lines[4], 12L)), wrong),
    list(replace(smaug_lines, 2L, "Algorithm: TiMER"), wrong),
    list(replace(lines, 3L, "KDF: scrypt N=1024 r=8 p=1"),
         "uses an unsupported key derivation: scrypt N=1024 r=8 p=1"),
    list(lines[-(length(lines) - 1L)],
         "holds 1392 bytes, but an encrypted haetae-mode2 secret key has 1440"),
    list(lines[-4], "has a malformed Salt line"),
    list(lines[-(3:4)], "has no KDF line")
  )
  for (case in tampered) {
    writeLines(case[[1]], edited)
    refuse(edited, case[[2]], password = password)
  }

  # A password for a file in clear, and a public key with a password.
  plain <- file.path(dir, "plain.key")
  zelm_write_key("haetae-mode2", keys$secret_key, plain)
  refuse(plain, "is not protected by a password", password = password)
  expect_zelm_error(
    zelm_write_key("haetae-mode2", keys$public_key, file.path(dir, "p"),
                   password = password),
    "only a secret key can be protected by a password")
  for (bad in list("", NA_character_, c("a", "b"), charToRaw("pw"))) {
    expect_zelm_error(
      zelm_write_key("haetae-mode2", keys$secret_key, file.path(dir, "x"),
                     password = bad),
      "password must be one non-empty string")
  }
  expect_false(file.exists(file.path(dir, "p")))
  expect_false(file.exists(file.path(dir, "x")))
})
