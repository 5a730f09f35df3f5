#' Encrypt a file to a public key
#'
#' `zelm_encrypt_file()` encrypts a file of any size so that only the holder
#' of the matching secret key can read it; `zelm_decrypt_file()` restores
#' it. Unlike [zelm_encrypt()], neither reads the whole file into R: the
#' data goes through in chunks of 1 MiB, so memory use stays the same
#' whatever the file's size. Both functions need the \pkg{openssl} package.
#'
#' One key encapsulation per file gives a fresh shared secret, from which
#' HKDF-SHA256 derives the file's keys, bound to the algorithm and the
#' whole header. Each chunk is encrypted with AES-256 in counter mode and
#' authenticated with its own HMAC-SHA256 tag, which also binds the chunk's
#' position and whether it is the last one (the STREAM construction used by
#' file encryption tools such as age). A file whose header or any chunk was
#' changed, whose chunks were reordered, or which was truncated or extended
#' (even at a chunk boundary) is refused.
#'
#' @section File format (format 02):
#' `L` is the length of the algorithm id, `C` the algorithm's ciphertext size
#' from [zelm_algorithms()] and `n` the length of the data:
#'
#' | bytes | content |
#' |---|---|
#' | 4 | magic bytes `5a 45 4c 4d` (ASCII `ZELM`) |
#' | 1 | format version, `02` |
#' | 1 | `L`, from 1 to 255 |
#' | `L` | the KEM algorithm id in ASCII, for example `SMAUG-T128` |
#' | `C` | the KEM ciphertext |
#' | then, for each chunk `i = 0, 1, ..., k - 1`: | |
#' | `n_i` | the encrypted chunk |
#' | 32 | the chunk's authentication tag |
#'
#' The *header* is the first `6 + L + C` bytes. The data is cut into
#' `k = max(1, ceiling(n / 1048576))` chunks: every chunk but the last holds
#' 1048576 bytes (1 MiB), the last one the rest (1 to 1048576 bytes; no
#' bytes when the data is empty, which makes one empty chunk). A file is
#' therefore `6 + L + C + n + 32 k` bytes long.
#'
#' @section Key schedule:
#' With `ss` the 32-byte shared secret of the encapsulation, `||` for
#' concatenation, labels as their ASCII bytes, HKDF-Extract and HKDF-Expand
#' over HMAC-SHA256 and `I2OSP(x, m)` for `x` in `m` bytes, most significant
#' first:
#' \preformatted{
#' suite   = "zelm-box-v2" || L || id
#' prk     = HKDF-Extract(salt = "", "zelm-box-v2" || suite || "secret" || ss)
#' expand(label, length) = HKDF-Expand(prk, I2OSP(length, 2) ||
#'                           "zelm-box-v2" || suite || label || header, length)
#' key     = expand("key", 32)     the AES-256 key
#' nonce   = expand("nonce", 8)    the counter prefix
#' mac_key = expand("mac", 32)     the HMAC-SHA256 key
#' counter_i = nonce || I2OSP(i * 65536, 8)
#' chunk_i   = AES-256-CTR(key, first counter block counter_i, data_i)
#' tag_i     = HMAC-SHA256(mac_key, I2OSP(i, 8) || last_i || chunk_i)
#' }
#' where `last_i` is the byte `01` for the last chunk and `00` for the
#' others. Chunk `i` uses the 65536 counter blocks (1 MiB of keystream) that
#' start at `counter_i`, so no block is used twice under a key, and the keys
#' themselves are new for every file. Each tag is checked, in time
#' independent of where it differs, before its chunk is decrypted.
#'
#' [zelm_decrypt()] also opens this format held in memory (a file read with
#' [readBin()]); [zelm_encrypt()] makes boxes of format 01, which
#' `zelm_decrypt_file()` does not read.
#'
#' @section Output files:
#' The output is first written under a temporary name in the output's
#' folder and given its name only when complete: for decryption, only after
#' the last chunk has been authenticated. On any error no output is left
#' behind and an existing file at `output` is untouched. An existing file
#' is replaced only with `overwrite = TRUE`. The decrypted file is written
#' with the usual permissions for new files; restrict them yourself where
#' the data calls for it.
#'
#' @section Memory:
#' One chunk at a time: a few megabytes whatever the file's size.
#'
#' @param algorithm A KEM algorithm id: one of `"NTRU+768"`, `"NTRU+864"`,
#'   `"NTRU+1152"`, `"SMAUG-T128"`, `"SMAUG-T192"`, `"SMAUG-T256"`,
#'   `"TiMER"`.
#' @param input The path of the file to read.
#' @param output The path of the file to write.
#' @param public_key The receiver's public key: a raw vector from
#'   [zelm_keypair()], or a public key read by [zelm_read_key()].
#' @param secret_key The receiver's secret key: a raw vector, or a secret
#'   key read by [zelm_read_key()] (whose algorithm must then be the file's).
#' @param overwrite Whether an existing file at `output` may be replaced.
#' @return `output`, invisibly.
#' @section Errors:
#' Both: the openssl message of [zelm_encrypt()], `"input must be one file
#' path"`, `"output must be one file path"`, `"overwrite must be TRUE or
#' FALSE"`, `"input file does not exist: <path>"`, `"input is a folder, not
#' a file: <path>"`, `"output is a folder, not a file: <path>"`, `"output
#' folder does not exist: <folder>"`, `"output file already exists: <path>
#' (use overwrite = TRUE to replace it)"`, `"cannot read input file:
#' <path>"` and `"cannot write output file: <path>"`.
#' `zelm_encrypt_file()`: the key errors of [zelm_encrypt()].
#' `zelm_decrypt_file()`: `"input is not a zelm encrypted file"`, `"input
#' has unsupported format version <n>"`, `"input names an unknown KEM
#' algorithm: <id>"`, `"input is truncated"` (within the header), `"a secret
#' key is needed, but this is a public key"` and `"this is a <id> key, not
#' a <id> key"` (for a key from [zelm_read_key()]), the size errors of
#' [zelm_decapsulate()] for a raw secret key of the wrong size, and for
#' every file that fails authentication `"input cannot be decrypted: it was
#' altered, truncated or extended, or it was made for another key"`.
#' @seealso [zelm_encrypt()] for data in memory, [zelm_read_key()]
#' @examplesIf requireNamespace("openssl", quietly = TRUE)
#' receiver <- zelm_keypair("SMAUG-T128")
#' dir <- tempfile("files")
#' dir.create(dir)
#' report <- file.path(dir, "report.csv")
#' write.csv(head(mtcars), report)
#'
#' # Sender
#' zelm_encrypt_file("SMAUG-T128", report, file.path(dir, "report.zelm"),
#'                   receiver$public_key)
#'
#' # Receiver
#' zelm_decrypt_file(file.path(dir, "report.zelm"),
#'                   file.path(dir, "report-opened.csv"), receiver$secret_key)
#' identical(readLines(report), readLines(file.path(dir, "report-opened.csv")))
#' unlink(dir, recursive = TRUE)
#' @export
zelm_encrypt_file <- function(algorithm, input, output, public_key,
                              overwrite = FALSE) {
  need_openssl()
  check_kem_id(algorithm)
  if (inherits(public_key, "zelm_key")) {
    public_key <- key_bytes(public_key, algorithm, "public")
  } else if (!is.raw(public_key)) {
    stop("public_key must be a raw vector or a zelm_key", call. = FALSE)
  }
  paths <- check_file_paths(input, output, overwrite)
  sent <- zelm_encapsulate(algorithm, public_key)
  header <- c(box_magic, stream_version, as.raw(nchar(algorithm, "bytes")),
              charToRaw(algorithm), sent$ciphertext)
  keys <- stream_keys(algorithm, sent$shared_secret, header)
  source <- open_input(paths$input)
  on.exit(close(source))
  write_output(paths$output, overwrite, function(sink) {
    writeBin(header, sink)
    i <- 0
    plain <- readBin(source, "raw", chunk_size)
    repeat {
      # A full chunk is the last one only when nothing follows it.
      following <- if (length(plain) == chunk_size) {
        readBin(source, "raw", chunk_size)
      } else {
        raw()
      }
      last <- length(following) == 0L
      sealed <- chunk_encrypt(keys, i, plain)
      writeBin(sealed, sink)
      writeBin(chunk_tag(keys, i, last, sealed), sink)
      if (last) break
      plain <- following
      i <- i + 1
    }
  })
  invisible(output)
}

#' @rdname zelm_encrypt_file
#' @export
zelm_decrypt_file <- function(input, output, secret_key, overwrite = FALSE) {
  need_openssl()
  paths <- check_file_paths(input, output, overwrite)
  source <- open_input(paths$input)
  on.exit(close(source))
  start <- readBin(source, "raw", 6L)
  if (length(start) < 6L || !identical(start[1:4], box_magic)) {
    stop("input is not a zelm encrypted file", call. = FALSE)
  }
  if (start[5] != stream_version) {
    stop("input has unsupported format version ", as.integer(start[5]),
         call. = FALSE)
  }
  id_bytes <- readBin(source, "raw", as.integer(start[6]))
  if (length(id_bytes) < as.integer(start[6])) {
    stop("input is truncated", call. = FALSE)
  }
  row <- kem_row(id_bytes, "input")
  kem_ciphertext <- readBin(source, "raw", row$ciphertext)
  if (length(kem_ciphertext) < row$ciphertext) {
    stop("input is truncated", call. = FALSE)
  }
  secret_key <- key_bytes(secret_key, row$id, "secret")
  header <- c(start, id_bytes, kem_ciphertext)
  refuse <- function() {
    stop("input cannot be decrypted: it was altered, truncated or extended, ",
         "or it was made for another key", call. = FALSE)
  }
  shared <- box_secret(row, header, secret_key)
  if (is.null(shared)) refuse()
  keys <- stream_keys(row$id, shared, header)

  # The next chunk record as its ciphertext and tag, or NULL at the end of
  # the file. A full record is read as two pieces, so only a short (last)
  # record has to be split.
  read_record <- function() {
    sealed <- readBin(source, "raw", chunk_size)
    if (length(sealed) == 0L) return(NULL)
    tag <- if (length(sealed) == chunk_size) readBin(source, "raw", 32L) else
      raw()
    full <- length(tag) == 32L
    if (!full) {
      bytes <- c(sealed, tag)
      if (length(bytes) < 32L) refuse()
      size <- length(bytes) - 32L
      sealed <- bytes[seq_len(size)]
      tag <- bytes[size + 1:32]
    }
    list(sealed = sealed, tag = tag, full = full)
  }

  write_output(paths$output, overwrite, function(sink) {
    i <- 0
    record <- read_record()
    if (is.null(record)) refuse()
    repeat {
      following <- if (record$full) read_record() else NULL
      last <- is.null(following)
      # Only a file of no data ends in an empty chunk.
      if (length(record$sealed) == 0L && i > 0) refuse()
      tag <- chunk_tag(keys, i, last, record$sealed)
      if (!same_bytes(tag, record$tag)) refuse()
      writeBin(chunk_decrypt(keys, i, record$sealed), sink)
      if (last) break
      record <- following
      i <- i + 1
    }
  })
  invisible(output)
}

# The checks shared by both file functions, made before anything is read or
# written; returns the expanded paths.
check_file_paths <- function(input, output, overwrite) {
  for (name in c("input", "output")) {
    path <- get(name)
    if (!is.character(path) || length(path) != 1L || is.na(path) ||
        !nzchar(path)) {
      stop(name, " must be one file path", call. = FALSE)
    }
  }
  if (!isTRUE(overwrite) && !isFALSE(overwrite)) {
    stop("overwrite must be TRUE or FALSE", call. = FALSE)
  }
  input <- path.expand(input)
  output <- path.expand(output)
  if (dir.exists(input)) {
    stop("input is a folder, not a file: ", input, call. = FALSE)
  }
  if (!file.exists(input)) {
    stop("input file does not exist: ", input, call. = FALSE)
  }
  if (dir.exists(output)) {
    stop("output is a folder, not a file: ", output, call. = FALSE)
  }
  if (!dir.exists(dirname(output))) {
    stop("output folder does not exist: ", dirname(output), call. = FALSE)
  }
  if (!overwrite && file.exists(output)) {
    stop(output_exists_message(output), call. = FALSE)
  }
  list(input = input, output = output)
}

output_exists_message <- function(output) {
  sprintf("output file already exists: %s (use overwrite = TRUE to %s",
          output, "replace it)")
}

open_input <- function(path) {
  con <- tryCatch(file(path, "rb"), error = function(e) NULL,
                  warning = function(w) NULL)
  if (is.null(con)) stop("cannot read input file: ", path, call. = FALSE)
  con
}

# Runs fill() on a connection to a temporary file in the output's folder and
# then gives that file the output's name. Whatever stops fill(), the
# temporary file is removed and an existing output is left as it was.
# Without overwrite, a hard link makes the check for an existing output and
# the move one step; where links are unsupported, a rename follows a check.
write_output <- function(output, overwrite, fill) {
  temp <- tempfile(".zelm-", tmpdir = dirname(output))
  sink <- tryCatch(file(temp, "wb"), error = function(e) NULL,
                   warning = function(w) NULL)
  if (is.null(sink)) stop("cannot write output file: ", output, call. = FALSE)
  on.exit({
    if (!is.null(sink)) close(sink)
    if (file.exists(temp)) unlink(temp)
  })
  fill(sink)
  close(sink)
  sink <- NULL
  if (overwrite) {
    moved <- file.rename(temp, output)
  } else {
    moved <- suppressWarnings(file.link(temp, output))
    if (!moved) {
      if (file.exists(output)) {
        stop(output_exists_message(output), call. = FALSE)
      }
      moved <- file.rename(temp, output)
    }
  }
  if (!moved) stop("cannot write output file: ", output, call. = FALSE)
  invisible(output)
}
