#' Write and read key files
#'
#' `zelm_write_key()` stores a public or secret key in a small armored text
#' file that names the algorithm and the kind of key and carries a checksum;
#' a secret key can also be protected by a password. `zelm_read_key()` reads
#' one back, checking every line. Password protection needs the
#' \pkg{openssl} package (for the encryption) and the \pkg{sodium} package
#' (for scrypt); plain key files need neither.
#'
#' @section File format:
#' A key file looks like this (the body is the key in base64, 64 characters
#' a line):
#' ```
#' -----BEGIN ZELM PUBLIC KEY-----
#' Algorithm: SMAUG-T128
#' Checksum: 3f2a9c0d
#' zc0Vb5y3...
#' ...
#' -----END ZELM PUBLIC KEY-----
#' ```
#' with `SECRET` in place of `PUBLIC` for a secret key. The file is ASCII
#' text with one newline after each line. The checksum is the CRC-32 (the
#' checksum of zip, gzip and PNG), in 8 lower-case hexadecimal digits, of the
#' ASCII header line and `Algorithm:` line, each followed by a newline, and
#' then the key bytes. A
#' changed character in the key data, or an `Algorithm:` line switched to
#' another algorithm with keys of the same size (SMAUG-T128 and TiMER), is
#' then refused when the file is read. The checksum guards against damage
#' and mistakes, not against someone who edits the file on purpose: sign a
#' public key, or keep it where others cannot change it, when that matters.
#' Files without a `Checksum:` line, as written by earlier versions of zelm,
#' are still read.
#'
#' @section Password-protected secret keys:
#' With `password`, a secret key file is encrypted and looks like this:
#' ```
#' -----BEGIN ZELM ENCRYPTED SECRET KEY-----
#' Algorithm: SMAUG-T128
#' KDF: scrypt N=16384 r=8 p=1
#' Salt: <32 random bytes in base64>
#' <the encrypted key and its 32-byte tag in base64, 64 characters a line>
#' -----END ZELM ENCRYPTED SECRET KEY-----
#' ```
#' With `||` for concatenation, labels as their ASCII bytes, and HKDF over
#' HMAC-SHA256 as in [zelm_encrypt()]:
#' \preformatted{
#' w       = scrypt(UTF-8 password, salt, N = 16384, r = 8, p = 1, 32 bytes)
#' header  = the four lines before the body, each with its newline
#' prk     = HKDF-Extract(salt = "", "zelm-key-v1" || w)
#' expand(label, length) = HKDF-Expand(prk, I2OSP(length, 2) ||
#'                           "zelm-key-v1" || label || header, length)
#' key     = expand("key", 32)   the AES-256 key
#' counter = expand("iv", 16)    the first AES counter block
#' mac_key = expand("mac", 32)   the HMAC-SHA256 key
#' body    = AES-256-CTR(key, counter, secret key) ||
#'           HMAC-SHA256(mac_key, AES-256-CTR output)
#' }
#' scrypt with these parameters takes 16 MiB of memory and, on a current
#' computer, about a tenth of a second for each password tried, which is
#' what makes guessing slow. Every file gets a fresh salt, so its keys are
#' used once. The derived keys depend on the header, so a changed
#' `Algorithm:`, `KDF:` or `Salt:` line, like any change to the body, makes
#' the tag fail: the file is refused, and no key comes out. Only secret
#' keys are protected; a public key with a password is an error.
#'
#' @section Writing:
#' A secret key file is created readable and writable by its owner only
#' (mode 0600 on Unix-alikes; Windows has no such permission bits and keeps
#' the folder's access rules). The file is first written under a temporary
#' name in the same folder and only then given its name, so an interrupted
#' write leaves no partial key behind. An existing file is never replaced
#' unless `overwrite = TRUE`.
#'
#' @section Reading:
#' `zelm_read_key()` accepts a file only when it is exactly in one of these
#' formats: the header and footer of one kind, the `Algorithm:` line with a
#' known id, a matching checksum (when there is a `Checksum:` line),
#' canonical base64 with full lines, a key of exactly the algorithm's size
#' for that kind, and nothing after the footer (a final newline is optional,
#' and Windows line endings are accepted). A protected file needs its
#' password, and a password given for an unprotected file is an error, so
#' that a key stored in clear is never mistaken for a protected one.
#' Anything else is an error that says what is wrong, and no key is
#' returned.
#'
#' @param algorithm An algorithm id, one string from `zelm_algorithms()$id`.
#' @param key The key: a raw vector from [zelm_keypair()], or a key read by
#'   `zelm_read_key()` (whose algorithm must then be `algorithm`).
#' @param path The file's path.
#' @param kind `"public"` or `"secret"`. When writing, by default the kind is
#'   told by the key's length (every algorithm's public and secret keys
#'   differ in size), or taken from a key read by `zelm_read_key()`. When
#'   reading, `NULL` (the default) accepts either kind; otherwise a key of
#'   the other kind is an error.
#' @param overwrite Whether an existing file at `path` may be replaced.
#' @param password `NULL` (the default) for a file in clear, or one
#'   non-empty string: the password that protects a secret key file.
#' @return `zelm_write_key()`: `path`, invisibly. `zelm_read_key()`: a list
#'   of class `zelm_key` with the elements `algorithm` (the id), `kind`
#'   (`"public"` or `"secret"`) and `key` (the raw key). It prints as a short
#'   description, never as its bytes. Every function that takes a key takes
#'   the whole object and checks its algorithm and kind.
#' @section Errors:
#' Writing: `"key must be a raw vector"`, `"this is a key pair: pass its
#' public_key or secret_key element"`, `"unknown Zelm algorithm: <id>"`,
#' `"key must be <n> bytes for a <id> <kind> key (received <m>)"`, `"key of
#' <m> bytes is neither a <id> public key (<n> bytes) nor a secret key (<n>
#' bytes)"`, `"password must be one non-empty string"`, `"only a secret key
#' can be protected by a password"`, `"key file path is a folder, not a
#' file: <path>"`, `"key file already exists: <path> (use
#' overwrite = TRUE to replace it)"` and `"could not write key file:
#' <path>"`.
#'
#' Reading: every message starts with `"key file <path>: "` followed by one
#' of `"cannot be read"`, `"is empty"`, `"is too large to be a key file"`,
#' `"contains bytes that are not printable ASCII"`, `"does not start with a
#' zelm key header"`, `"has no footer"` (`"END"` line missing or not
#' matching the header), `"has no Algorithm line"`, `"names an unknown
#' algorithm: <id>"`, `"has a malformed Checksum line"`, `"has no KDF
#' line"`, `"uses an unsupported key derivation: <text>"`, `"has a malformed
#' Salt line"`, `"has no key data"`, `"has a line of <n> characters in its
#' key data (lines have 64, the last one up to 64)"`, `"has invalid base64
#' (<reason>)"`, `"holds <m> bytes, but a <id> <kind> key has <n>"`,
#' `"holds <m> bytes, but an encrypted <id> secret key has <n>"`, `"has
#' data after the footer"`, `"does not match its checksum: the key data or
#' the Algorithm line was changed"`, `"holds a <kind> key, but a <kind> key
#' is needed"`, `"is protected by a password: give it as password"`, `"is
#' not protected by a password"` and `"cannot be decrypted: the password is
#' wrong, or the file was altered"`. Without the packages needed:
#' `"the openssl package is needed to write and check key files: install it
#' with install.packages(\"openssl\")"` and `"the sodium package is needed
#' for password-protected key files: install it with
#' install.packages(\"sodium\")"`.
#' @seealso [zelm_keypair()], [zelm_public_key()], [zelm_encrypt()],
#'   [zelm_sign_file()]
#' @examplesIf requireNamespace("openssl", quietly = TRUE)
#' keys <- zelm_keypair("SMAUG-T128")
#' dir <- tempfile("keys")
#' dir.create(dir)
#' public_file <- file.path(dir, "receiver.pub")
#' secret_file <- file.path(dir, "receiver.key")
#' zelm_write_key("SMAUG-T128", keys$public_key, public_file)
#' zelm_write_key("SMAUG-T128", keys$secret_key, secret_file)
#' cat(readLines(public_file, n = 3), sep = "\n")
#' file.info(secret_file)$mode    # "600" on Unix-alikes
#'
#' secret <- zelm_read_key(secret_file, kind = "secret")
#' secret                         # prints no key bytes
#' identical(secret$key, keys$secret_key)
#'
#' # A secret key protected by a password (scrypt needs sodium)
#' if (requireNamespace("sodium", quietly = TRUE)) {
#'   protected_file <- file.path(dir, "protected.key")
#'   zelm_write_key("SMAUG-T128", keys$secret_key, protected_file,
#'                  password = "correct horse battery staple")
#'   try(zelm_read_key(protected_file))
#'   secret <- zelm_read_key(protected_file,
#'                           password = "correct horse battery staple")
#'   print(identical(secret$key, keys$secret_key))
#' }
#' unlink(dir, recursive = TRUE)
#' @export
zelm_write_key <- function(algorithm, key, path, kind = NULL,
                           overwrite = FALSE, password = NULL) {
  row <- algorithm_row(algorithm)
  if (inherits(key, "zelm_keypair")) {
    stop("this is a key pair: pass its public_key or secret_key element",
         call. = FALSE)
  }
  if (inherits(key, "zelm_key")) {
    if (is.null(kind)) kind <- key$kind
    key <- key_bytes(key, algorithm, check_kind(kind))
  }
  if (!is.raw(key)) stop("key must be a raw vector", call. = FALSE)
  if (!is.character(path) || length(path) != 1L || is.na(path) ||
      !nzchar(path)) {
    stop("path must be one file path", call. = FALSE)
  }
  if (!isTRUE(overwrite) && !isFALSE(overwrite)) {
    stop("overwrite must be TRUE or FALSE", call. = FALSE)
  }
  check_password(password)
  if (is.null(kind)) {
    kind <- if (length(key) == row$public_key) {
      "public"
    } else if (length(key) == row$secret_key) {
      "secret"
    } else {
      stop(sprintf(paste("key of %d bytes is neither a %s public key (%d",
                         "bytes) nor a secret key (%d bytes)"),
                   length(key), row$id, row$public_key, row$secret_key),
           call. = FALSE)
    }
  }
  kind <- check_kind(kind)
  expected <- if (kind == "public") row$public_key else row$secret_key
  if (length(key) != expected) {
    stop(sprintf("key must be %d bytes for a %s %s key (received %d)",
                 expected, row$id, kind, length(key)), call. = FALSE)
  }
  if (!is.null(password) && kind == "public") {
    stop("only a secret key can be protected by a password", call. = FALSE)
  }
  need_key_file_packages(password)
  path <- path.expand(path)
  if (dir.exists(path)) {
    stop("key file path is a folder, not a file: ", path, call. = FALSE)
  }
  if (!overwrite && file.exists(path)) {
    stop(sprintf("key file already exists: %s (use overwrite = TRUE to %s",
                 path, "replace it)"), call. = FALSE)
  }
  if (is.null(password)) {
    label <- toupper(kind)
    head <- c(sprintf("-----BEGIN ZELM %s KEY-----", label),
              paste("Algorithm:", row$id))
    head <- c(head, paste("Checksum:", key_checksum(head, key)))
    body <- key
  } else {
    label <- "ENCRYPTED SECRET"
    salt <- openssl::rand_bytes(32L)
    head <- c("-----BEGIN ZELM ENCRYPTED SECRET KEY-----",
              paste("Algorithm:", row$id), key_file_kdf,
              paste("Salt:", base64_encode(salt)))
    keys <- key_file_keys(password, salt, head)
    sealed <- openssl::aes_ctr_encrypt(key, key = keys$key, iv = keys$counter)
    attributes(sealed) <- NULL
    body <- c(sealed, hmac_sha256(keys$mac_key, sealed))
  }
  lines <- c(head, base64_lines(body),
             sprintf("-----END ZELM %s KEY-----", label))
  write_file_atomically(charToRaw(paste0(paste(lines, collapse = "\n"), "\n")),
                        path, secret = kind == "secret",
                        overwrite = overwrite)
  invisible(path)
}

#' @rdname zelm_write_key
#' @export
zelm_read_key <- function(path, kind = NULL, password = NULL) {
  if (!is.character(path) || length(path) != 1L || is.na(path) ||
      !nzchar(path)) {
    stop("path must be one file path", call. = FALSE)
  }
  if (!is.null(kind)) kind <- check_kind(kind)
  check_password(password)
  path <- path.expand(path)
  fail <- function(...) {
    stop(paste0("key file ", path, ": ", sprintf(...)), call. = FALSE)
  }
  # The largest key file is a few kilobytes; read a little more than any
  # could be so that a huge file is refused without reading it whole.
  limit <- 65536L
  bytes <- read_prefix(path, limit + 1L)
  if (is.null(bytes)) fail("cannot be read")
  if (length(bytes) == 0L) fail("is empty")
  if (length(bytes) > limit) fail("is too large to be a key file")
  codes <- as.integer(bytes)
  if (any((codes < 32L | codes > 126L) & codes != 10L & codes != 13L)) {
    fail("contains bytes that are not printable ASCII")
  }
  text <- rawToChar(bytes)
  if (grepl("\r\n", text, fixed = TRUE)) text <- gsub("\r\n", "\n", text,
                                                      fixed = TRUE)
  lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
  # strsplit drops one final empty field: "a\n" and "a" both give "a", and
  # "a\n\n" gives "a", "" (an empty line after the footer).
  pattern <- "^-----BEGIN ZELM (PUBLIC|SECRET|ENCRYPTED SECRET) KEY-----$"
  header <- regmatches(lines[1], regexec(pattern, lines[1]))[[1]]
  if (length(header) != 2L) fail("does not start with a zelm key header")
  encrypted <- header[2] == "ENCRYPTED SECRET"
  found <- if (encrypted) "secret" else tolower(header[2])
  footer <- sprintf("-----END ZELM %s KEY-----", header[2])
  end <- match(footer, lines)
  if (is.na(end)) fail("has no footer")
  if (end < length(lines)) fail("has data after the footer")
  if (end < 2L || !startsWith(lines[2], "Algorithm: ")) {
    fail("has no Algorithm line")
  }
  id <- substring(lines[2], nchar("Algorithm: ") + 1L)
  table <- zelm_algorithms()
  row <- table[match(id, table$id), ]
  if (is.na(row$id)) fail("names an unknown algorithm: %s", id)
  # The lines between the Algorithm line and the key data.
  checksum <- NULL
  if (encrypted) {
    if (end < 3L || !startsWith(lines[3], "KDF: ")) fail("has no KDF line")
    if (lines[3] != key_file_kdf) {
      fail("uses an unsupported key derivation: %s", substring(lines[3], 6L))
    }
    salt <- if (end >= 4L && startsWith(lines[4], "Salt: ")) {
      base64_decode(substring(lines[4], 7L))
    }
    if (!is.raw(salt) || length(salt) != 32L) fail("has a malformed Salt line")
    head <- lines[1:4]
  } else if (end >= 3L && startsWith(lines[3], "Checksum: ")) {
    checksum <- substring(lines[3], 11L)
    if (!grepl("^[0-9a-f]{8}$", checksum)) {
      fail("has a malformed Checksum line")
    }
    head <- lines[1:3]
  } else {
    head <- lines[1:2]
  }
  data <- lines[seq_len(end - 1L)[-seq_along(head)]]
  if (length(data) == 0L) fail("has no key data")
  widths <- nchar(data)
  wrong <- c(widths[-length(widths)] != 64L,
             widths[length(widths)] < 1L || widths[length(widths)] > 64L)
  if (any(wrong)) {
    fail(paste("has a line of %d characters in its key data (lines have 64,",
               "the last one up to 64)"), widths[wrong][[1]])
  }
  key <- base64_decode(paste(data, collapse = ""))
  if (is.character(key)) fail("has invalid base64 (%s)", key)
  expected <- if (found == "public") row$public_key else row$secret_key
  if (encrypted) {
    if (length(key) != expected + 32L) {
      fail("holds %d bytes, but an encrypted %s secret key has %d",
           length(key), id, expected + 32L)
    }
  } else if (length(key) != expected) {
    fail("holds %d bytes, but a %s %s key has %d", length(key), id, found,
         expected)
  }
  if (!is.null(checksum)) {
    if (!identical(key_checksum(lines[1:2], key), checksum)) {
      fail(paste("does not match its checksum: the key data or the",
                 "Algorithm line was changed"))
    }
  }
  if (!is.null(kind) && kind != found) {
    fail("holds a %s key, but a %s key is needed", found, kind)
  }
  if (encrypted && is.null(password)) {
    fail("is protected by a password: give it as password")
  }
  if (!encrypted && !is.null(password)) {
    fail("is not protected by a password")
  }
  if (encrypted) {
    need_key_file_packages(password)
    keys <- key_file_keys(password, salt, head)
    sealed <- key[seq_len(expected)]
    tag <- key[-seq_len(expected)]
    if (!same_bytes(hmac_sha256(keys$mac_key, sealed), tag)) {
      fail(paste("cannot be decrypted: the password is wrong, or the file",
                 "was altered"))
    }
    key <- openssl::aes_ctr_decrypt(sealed, key = keys$key, iv = keys$counter)
    attributes(key) <- NULL
  }
  structure(list(algorithm = id, kind = found, key = key), class = "zelm_key")
}

# The key derivation of protected key files: sodium::scrypt() runs scrypt
# with N = 16384, r = 8, p = 1 (libsodium's interactive setting).
key_file_kdf <- "KDF: scrypt N=16384 r=8 p=1"
key_file_label <- charToRaw("zelm-key-v1")

# The one-time keys of a protected key file, from the password, the file's
# salt and the lines before its body.
key_file_keys <- function(password, salt, head) {
  w <- sodium::scrypt(charToRaw(enc2utf8(password)), salt, 32L)
  header <- charToRaw(paste0(paste(head, collapse = "\n"), "\n"))
  prk <- hkdf_extract(raw(), c(key_file_label, w))
  expand <- function(label, length) {
    hkdf_expand(prk, c(as.raw(c(length %/% 256L, length %% 256L)),
                       key_file_label, charToRaw(label), header), length)
  }
  list(key = expand("key", 32L), counter = expand("iv", 16L),
       mac_key = expand("mac", 32L))
}

# The checksum of a key file in clear: the CRC-32 of its header and
# Algorithm lines, each with its newline, and the key. It catches damage and
# mix-ups, not deliberate edits, so a plain checksum does the job and key
# files need no hashing package.
key_checksum <- function(head, key) {
  text <- charToRaw(paste0(paste(head, collapse = "\n"), "\n"))
  crc <- crc32(c(text, key))
  paste(sprintf("%04x", c(bitwShiftR(crc, 16L), bitwAnd(crc, 65535L))),
        collapse = "")
}

# CRC-32 (reflected polynomial 0xEDB88320, initial and final value all ones)
# over 32-bit integers; bitwShiftR treats them as unsigned.
crc32_table <- local({
  poly <- -306674912L  # 0xEDB88320 as a signed 32-bit integer
  vapply(0:255, function(n) {
    c <- n
    for (k in 1:8) {
      c <- if (bitwAnd(c, 1L) == 1L) bitwXor(bitwShiftR(c, 1L), poly) else
        bitwShiftR(c, 1L)
    }
    c
  }, integer(1))
})

crc32 <- function(bytes) {
  crc <- -1L
  for (b in as.integer(bytes)) {
    crc <- bitwXor(crc32_table[bitwAnd(bitwXor(crc, b), 255L) + 1L],
                   bitwShiftR(crc, 8L))
  }
  bitwNot(crc)
}

# Base64 in lines of 64 characters, the last one shorter.
base64_lines <- function(bytes) {
  body <- base64_encode(bytes)
  starts <- seq.int(1L, max(1L, nchar(body)), by = 64L)
  substring(body, starts, pmin(starts + 63L, nchar(body)))
}

check_password <- function(password) {
  if (!is.null(password) &&
      (!is.character(password) || length(password) != 1L ||
       is.na(password) || !nzchar(password))) {
    stop("password must be one non-empty string", call. = FALSE)
  }
}

need_key_file_packages <- function(password) {
  if (is.null(password)) return(invisible())
  if (!requireNamespace("openssl", quietly = TRUE)) {
    stop("the openssl package is needed for password-protected key files: ",
         "install it with install.packages(\"openssl\")", call. = FALSE)
  }
  if (!requireNamespace("sodium", quietly = TRUE)) {
    stop("the sodium package is needed for password-protected key files: ",
         "install it with install.packages(\"sodium\")", call. = FALSE)
  }
}

# Up to n bytes from the start of a file, or NULL when it cannot be read.
read_prefix <- function(path, n) {
  if (dir.exists(path)) return(NULL)
  con <- tryCatch(file(path, "rb"), error = function(e) NULL,
                  warning = function(w) NULL)
  if (is.null(con)) return(NULL)
  on.exit(close(con))
  tryCatch(readBin(con, "raw", n), error = function(e) NULL)
}

#' @export
print.zelm_key <- function(x, ...) {
  cat(sprintf("<zelm %s key: %s, %d bytes>\n", x$kind, x$algorithm,
              length(x$key)))
  invisible(x)
}

# str() would otherwise show the first bytes of the key.
#' @exportS3Method utils::str
str.zelm_key <- function(object, ...) {
  cat(format(object), "\n", sep = "")
  invisible()
}

#' @export
format.zelm_key <- function(x, ...) {
  sprintf("<zelm %s key: %s, %d bytes>", x$kind, x$algorithm, length(x$key))
}

# The row of zelm_algorithms() for one id, with the messages of the native
# routines for a malformed or unknown id.
algorithm_row <- function(algorithm) {
  if (!is.character(algorithm) || length(algorithm) != 1L ||
      is.na(algorithm)) {
    stop("algorithm id must be one non-missing string", call. = FALSE)
  }
  table <- zelm_algorithms()
  i <- match(algorithm, table$id)
  if (is.na(i)) stop("unknown Zelm algorithm: ", algorithm, call. = FALSE)
  table[i, ]
}

check_kind <- function(kind) {
  if (!is.character(kind) || length(kind) != 1L || is.na(kind) ||
      !kind %in% c("public", "secret")) {
    stop("kind must be \"public\" or \"secret\"", call. = FALSE)
  }
  kind
}

# Writes bytes to path through a temporary file in the same folder, created
# with owner-only permissions when secret, then moved into place. Without
# overwrite, an existing file is never replaced, even one that appears
# between the caller's check and the move.
write_file_atomically <- function(bytes, path, secret, overwrite) {
  old_umask <- Sys.umask(if (secret) "077" else NA)
  on.exit(Sys.umask(old_umask), add = TRUE)
  temp <- tempfile(".zelm-", tmpdir = dirname(path))
  on.exit(if (file.exists(temp)) unlink(temp), add = TRUE)
  written <- tryCatch({
    con <- file(temp, "wb")
    tryCatch(writeBin(bytes, con), finally = close(con))
    TRUE
  }, error = function(e) FALSE, warning = function(w) FALSE)
  if (!written) {
    stop("could not write key file: ", path, call. = FALSE)
  }
  if (secret) Sys.chmod(temp, "600", use_umask = FALSE)
  exists_message <- sprintf(
    "key file already exists: %s (use overwrite = TRUE to replace it)", path)
  if (overwrite) {
    moved <- suppressWarnings(file.rename(temp, path))
  } else {
    # A hard link fails when the name is taken, which makes the check and
    # the move one step; where links are unsupported, fall back to a rename.
    moved <- suppressWarnings(file.link(temp, path))
    if (moved) {
      unlink(temp)
    } else {
      if (file.exists(path)) stop(exists_message, call. = FALSE)
      moved <- suppressWarnings(file.rename(temp, path))
    }
  }
  if (!moved) stop("could not write key file: ", path, call. = FALSE)
  invisible(path)
}
