#' Write and read key files
#'
#' `zelm_write_key()` stores a public or secret key in a small armored text
#' file that names the algorithm and the kind of key; `zelm_read_key()` reads
#' one back, checking every line.
#'
#' A key file looks like this (the body is the key in base64, 64 characters
#' a line):
#' ```
#' -----BEGIN ZELM PUBLIC KEY-----
#' Algorithm: SMAUG-T128
#' zc0Vb5y3...
#' ...
#' -----END ZELM PUBLIC KEY-----
#' ```
#' with `SECRET` in place of `PUBLIC` for a secret key. The file is ASCII
#' text with one newline after each line.
#'
#' A secret key file is created readable and writable by its owner only
#' (mode 0600 on Unix-alikes; Windows has no such permission bits and keeps
#' the folder's access rules). The file is first written under a temporary
#' name in the same folder and only then given its name, so an interrupted
#' write leaves no partial key behind. An existing file is never replaced
#' unless `overwrite = TRUE`.
#'
#' `zelm_read_key()` accepts a file only when it is exactly in this format:
#' the header and footer of one kind, the `Algorithm:` line with a known id,
#' canonical base64 with full lines, a key of exactly the algorithm's size
#' for that kind, and nothing after the footer (a final newline is optional,
#' and Windows line endings are accepted). Anything else is an error that
#' says what is wrong, and no key is returned.
#'
#' @param algorithm An algorithm id, one string from `zelm_algorithms()$id`.
#' @param key The key, a raw vector from [zelm_keypair()].
#' @param path The file's path.
#' @param kind `"public"` or `"secret"`. When writing, by default the kind is
#'   told by the key's length (every algorithm's public and secret keys
#'   differ in size). When reading, `NULL` (the default) accepts either kind;
#'   otherwise a key of the other kind is an error.
#' @param overwrite Whether an existing file at `path` may be replaced.
#' @return `zelm_write_key()`: `path`, invisibly. `zelm_read_key()`: a list
#'   of class `zelm_key` with the elements `algorithm` (the id), `kind`
#'   (`"public"` or `"secret"`) and `key` (the raw key). It prints as a short
#'   description, never as its bytes. [zelm_encrypt()], [zelm_decrypt()],
#'   [zelm_sign()] and the other functions take its `key` element; the first
#'   two also take the whole object and then check its algorithm and kind.
#' @section Errors:
#' Writing: `"key must be a raw vector"`, `"unknown Zelm algorithm: <id>"`,
#' `"key must be <n> bytes for a <id> <kind> key (received <m>)"`, `"key of
#' <m> bytes is neither a <id> public key (<n> bytes) nor a secret key (<n>
#' bytes)"`, `"key file already exists: <path> (use overwrite = TRUE to
#' replace it)"` and `"could not write key file: <path>"`.
#'
#' Reading: every message starts with `"key file <path>: "` followed by one
#' of `"cannot be read"`, `"is empty"`, `"is too large to be a key file"`,
#' `"contains bytes that are not printable ASCII"`, `"does not start with a
#' zelm key header"`, `"has no footer"` (`"END"` line missing or not
#' matching the header), `"has no Algorithm line"`, `"names an unknown
#' algorithm: <id>"`, `"has no key data"`, `"has a line of <n> characters
#' in its key data (lines have 64, the last one up to 64)"`, `"has invalid
#' base64 (<reason>)"`, `"holds <m> bytes, but a <id> <kind> key has <n>"`,
#' `"has data after the footer"` and `"holds a <kind> key, but a <kind> key
#' is needed"`.
#' @seealso [zelm_keypair()], [zelm_encrypt()]
#' @examples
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
#' unlink(dir, recursive = TRUE)
#' @export
zelm_write_key <- function(algorithm, key, path, kind = NULL,
                           overwrite = FALSE) {
  row <- algorithm_row(algorithm)
  if (!is.raw(key)) stop("key must be a raw vector", call. = FALSE)
  if (!is.character(path) || length(path) != 1L || is.na(path) ||
      !nzchar(path)) {
    stop("path must be one file path", call. = FALSE)
  }
  if (!isTRUE(overwrite) && !isFALSE(overwrite)) {
    stop("overwrite must be TRUE or FALSE", call. = FALSE)
  }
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
  path <- path.expand(path)
  if (!overwrite && file.exists(path)) {
    stop(sprintf("key file already exists: %s (use overwrite = TRUE to %s",
                 path, "replace it)"), call. = FALSE)
  }
  label <- toupper(kind)
  body <- base64_encode(key)
  starts <- seq.int(1L, max(1L, nchar(body)), by = 64L)
  lines <- c(sprintf("-----BEGIN ZELM %s KEY-----", label),
             paste("Algorithm:", row$id),
             substring(body, starts, pmin(starts + 63L, nchar(body))),
             sprintf("-----END ZELM %s KEY-----", label))
  write_file_atomically(charToRaw(paste0(paste(lines, collapse = "\n"), "\n")),
                        path, secret = kind == "secret",
                        overwrite = overwrite)
  invisible(path)
}

#' @rdname zelm_write_key
#' @export
zelm_read_key <- function(path, kind = NULL) {
  if (!is.character(path) || length(path) != 1L || is.na(path) ||
      !nzchar(path)) {
    stop("path must be one file path", call. = FALSE)
  }
  if (!is.null(kind)) kind <- check_kind(kind)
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
  header <- regmatches(lines[1],
                       regexec("^-----BEGIN ZELM (PUBLIC|SECRET) KEY-----$",
                               lines[1]))[[1]]
  if (length(header) != 2L) fail("does not start with a zelm key header")
  found <- tolower(header[2])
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
  data <- lines[seq_len(end - 1L)[-(1:2)]]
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
  if (length(key) != expected) {
    fail("holds %d bytes, but a %s %s key has %d", length(key), id, found,
         expected)
  }
  if (!is.null(kind) && kind != found) {
    fail("holds a %s key, but a %s key is needed", found, kind)
  }
  structure(list(algorithm = id, kind = found, key = key), class = "zelm_key")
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
    moved <- file.rename(temp, path)
  } else {
    # A hard link fails when the name is taken, which makes the check and
    # the move one step; where links are unsupported, fall back to a rename.
    moved <- suppressWarnings(file.link(temp, path))
    if (moved) {
      unlink(temp)
    } else {
      if (file.exists(path)) stop(exists_message, call. = FALSE)
      moved <- file.rename(temp, path)
    }
  }
  if (!moved) stop("could not write key file: ", path, call. = FALSE)
  invisible(path)
}
