#' Encrypt data to a public key
#'
#' `zelm_encrypt()` encrypts data so that only the holder of the matching
#' secret key can read it, in one call; `zelm_decrypt()` opens the result.
#' The construction follows the base mode of HPKE (RFC 9180): every call
#' draws a fresh shared secret by key encapsulation and derives one-time
#' keys from it with HKDF-SHA256 (RFC 5869), bound to the algorithm and the
#' encapsulation. The data is encrypted with AES-256 in counter mode and
#' authenticated with HMAC-SHA256 (encrypt-then-MAC). The result, the *box*,
#' carries everything the receiver needs besides the secret key. Both
#' functions need the \pkg{openssl} package, which supplies AES and HMAC.
#'
#' @section Box format:
#' A box is a raw vector, in this order (`L` is the length of the algorithm
#' id, `C` the algorithm's ciphertext size from [zelm_algorithms()], `n` the
#' length of the data):
#'
#' | bytes | content |
#' |---|---|
#' | 4 | magic bytes `5a 45 4c 4d` (ASCII `ZELM`) |
#' | 1 | format version, `01` |
#' | 1 | `L`, from 1 to 255 |
#' | `L` | the KEM algorithm id in ASCII, for example `SMAUG-T128` |
#' | `C` | the KEM ciphertext |
#' | `n` | the encrypted data |
#' | 32 | the authentication tag |
#'
#' A box is therefore `4 + 1 + 1 + L + C + n + 32` bytes long. The *header*
#' is its first `6 + L + C` bytes (magic to KEM ciphertext).
#'
#' `zelm_decrypt()` also opens format 02, the chunked format that
#' [zelm_encrypt_file()] writes (documented there), for example such a file
#' read into memory with [readBin()].
#'
#' @section Key schedule:
#' With `ss` the 32-byte shared secret of the encapsulation, `||` for
#' concatenation, labels as their ASCII bytes and HKDF-Extract and
#' HKDF-Expand over HMAC-SHA256:
#' \preformatted{
#' suite   = "zelm-box-v1" || L || id
#' prk     = HKDF-Extract(salt = "", "zelm-box-v1" || suite || "secret" || ss)
#' expand(label, length) = HKDF-Expand(prk, I2OSP(length, 2) ||
#'                           "zelm-box-v1" || suite || label || header, length)
#' key     = expand("key", 32)   the AES-256 key
#' counter = expand("iv", 16)    the first AES counter block
#' mac_key = expand("mac", 32)   the HMAC-SHA256 key
#' tag     = HMAC-SHA256(mac_key, encrypted data)
#' }
#' (`I2OSP(length, 2)` is the length in two bytes, most significant first.)
#' Every derived value depends on the algorithm id and on the whole header,
#' KEM ciphertext included, so a box whose header was changed derives other
#' keys and fails authentication. Each key encrypts one message only, so the
#' counter block can be derived rather than drawn, as in HPKE, and never
#' repeats under a key. The tag is checked, in time independent of where it
#' differs, before anything is decrypted.
#'
#' @section Security:
#' Any change to any byte of a box, a truncated or extended box, a box
#' opened with another secret key or a key of another algorithm is an error;
#' wrong plaintext is never returned. For SMAUG-T and TiMER, whose
#' decapsulation of a foreign ciphertext yields an unrelated secret rather
#' than an error, it is the authentication tag that rejects the box. The box
#' does not say who sent it: anyone with the public key can make one. To
#' prove the sender, sign the box (or the data) with [zelm_sign()].
#'
#' @section Memory:
#' Encryption holds the data, the encrypted copy that \pkg{openssl}
#' returns (with its own buffer while it works, then a plain copy of it) and
#' the box; decryption
#' holds the box, a copy of its encrypted part and \pkg{openssl}'s output.
#' The peak is about four times the data's size. For data that does not fit
#' in memory several times over, use [zelm_encrypt_file()] and
#' [zelm_decrypt_file()], which work on files one chunk at a time.
#'
#' @param algorithm A KEM algorithm id: one of `"NTRU+768"`, `"NTRU+864"`,
#'   `"NTRU+1152"`, `"SMAUG-T128"`, `"SMAUG-T192"`, `"SMAUG-T256"`,
#'   `"TiMER"`.
#' @param data The data to encrypt, a raw vector of any length (possibly
#'   empty). Turn text into bytes with [charToRaw()], R objects with
#'   `serialize(x, NULL)`.
#' @param public_key The receiver's public key: a raw vector from
#'   [zelm_keypair()], or a public key read by [zelm_read_key()].
#' @param box A box from `zelm_encrypt()`, a raw vector.
#' @param secret_key The receiver's secret key: a raw vector, or a secret
#'   key read by [zelm_read_key()] (whose algorithm must then be the box's).
#' @return `zelm_encrypt()`: the box, a raw vector. `zelm_decrypt()`: the
#'   data, a raw vector.
#' @section Errors:
#' Both: `"the openssl package is needed to encrypt and decrypt: install it
#' with install.packages(\"openssl\")"`. `zelm_encrypt()`: `"data must be a
#' raw vector"`, `"public_key must be a raw vector or a zelm_key"`, `"a
#' public key is needed, but this is a secret key"` and `"this is a <id>
#' key, not a <id> key"` (for a key from [zelm_read_key()]), and the errors
#' of [zelm_encapsulate()] (an unknown or non-KEM id, a public key of the
#' wrong size). `zelm_decrypt()`: `"box must be a raw vector"`, `"box is not
#' a zelm box"` (too short, or wrong magic bytes), `"box has unsupported
#' format version <n>"`, `"box names an unknown KEM algorithm: <id>"`,
#' `"box is truncated"`, `"a secret key is needed, but this is a public
#' key"`, `"box is for <id>, but the secret key is for <id>"`, the size
#' errors of [zelm_decapsulate()] for a raw secret key of the wrong size, and
#' for every box that fails authentication `"box cannot be opened: it was
#' altered, or it was made for another key"`.
#' @seealso [zelm_encrypt_file()] for files of any size, [zelm_write_key()],
#'   [zelm_read_key()], [zelm_encapsulate()]
#' @examplesIf requireNamespace("openssl", quietly = TRUE)
#' receiver <- zelm_keypair("SMAUG-T128")
#'
#' # Sender: only the receiver's public key is needed
#' box <- zelm_encrypt("SMAUG-T128", charToRaw("the secret report"),
#'                     receiver$public_key)
#' length(box)   # 4 + 1 + 1 + 10 + 672 + 17 + 32
#'
#' # Receiver
#' rawToChar(zelm_decrypt(box, receiver$secret_key))
#'
#' # A changed byte anywhere is an error
#' box[700] <- xor(box[700], as.raw(1))
#' try(zelm_decrypt(box, receiver$secret_key))
#' @export
zelm_encrypt <- function(algorithm, data, public_key) {
  need_openssl()
  check_kem_id(algorithm)
  if (!is.raw(data)) stop("data must be a raw vector", call. = FALSE)
  if (inherits(public_key, "zelm_key")) {
    public_key <- key_bytes(public_key, algorithm, "public")
  } else if (!is.raw(public_key)) {
    stop("public_key must be a raw vector or a zelm_key", call. = FALSE)
  }
  sent <- zelm_encapsulate(algorithm, public_key)
  header <- c(box_magic, box_version_1, as.raw(nchar(algorithm, "bytes")),
              charToRaw(algorithm), sent$ciphertext)
  keys <- box_keys(algorithm, sent$shared_secret, header)
  sealed <- plain_raw(openssl::aes_ctr_encrypt(data, key = keys$key,
                                                iv = keys$counter))
  tag <- hmac_sha256(keys$mac_key, sealed)
  c(header, sealed, tag)
}

#' @rdname zelm_encrypt
#' @export
zelm_decrypt <- function(box, secret_key) {
  need_openssl()
  if (!is.raw(box)) stop("box must be a raw vector", call. = FALSE)
  if (length(box) < 6L || !identical(box[1:4], box_magic)) {
    stop("box is not a zelm box", call. = FALSE)
  }
  version <- box[5]
  if (version != box_version_1 && version != stream_version) {
    stop("box has unsupported format version ", as.integer(version),
         call. = FALSE)
  }
  id_length <- as.integer(box[6])
  if (length(box) < 6L + id_length) stop("box is truncated", call. = FALSE)
  row <- kem_row(box[seq_len(id_length) + 6L], "box")
  algorithm <- row$id
  header_length <- 6L + id_length + row$ciphertext
  if (length(box) < header_length + 32) {
    stop("box is truncated", call. = FALSE)
  }
  if (inherits(secret_key, "zelm_key")) {
    if (!identical(secret_key$kind, "secret")) {
      stop("a secret key is needed, but this is a public key", call. = FALSE)
    }
    if (!identical(secret_key$algorithm, algorithm)) {
      stop(sprintf("box is for %s, but the secret key is for %s", algorithm,
                   secret_key$algorithm), call. = FALSE)
    }
    secret_key <- secret_key$key
  }
  header <- box[seq_len(header_length)]
  refuse <- function() {
    stop("box cannot be opened: it was altered, or it was made for another ",
         "key", call. = FALSE)
  }
  shared <- box_secret(row, header, secret_key)
  if (is.null(shared)) refuse()
  if (version == box_version_1) {
    return(open_box_1(box, algorithm, shared, header, refuse))
  }
  # Format 02, the chunked format of zelm_encrypt_file(), read from memory.
  keys <- stream_keys(algorithm, shared, header)
  layout <- record_layout(length(box) - header_length)
  if (is.null(layout)) refuse()
  count <- layout$count
  # Every tag is checked before its chunk is decrypted; a failure anywhere
  # discards what was decrypted so far.
  pieces <- vector("list", count)
  for (i in seq_len(count) - 1) {
    start <- header_length + i * record_size
    size <- if (i == count - 1) layout$last else chunk_size
    sealed <- box[index_range(start, size)]
    tag <- box[index_range(start + size, 32L)]
    if (!same_bytes(chunk_tag(keys, i, i == count - 1, sealed), tag)) {
      refuse()
    }
    pieces[[i + 1]] <- chunk_decrypt(keys, i, sealed)
  }
  rm(sealed)
  if (count == 1) pieces[[1]] else do.call(c, pieces)
}

# The KEM rows of zelm_algorithms(), made once when the package is built.
kem_table <- local({
  table <- zelm_algorithms()
  table[table$kind == "kem", ]
})

box_magic <- as.raw(c(0x5a, 0x45, 0x4c, 0x4d))
box_version_1 <- as.raw(1L)
stream_version <- as.raw(2L)

# Data bytes per chunk, and bytes per chunk record (ciphertext and tag).
chunk_size <- 1048576
record_size <- chunk_size + 32

# The checks of the native KEM routines on the algorithm id, made before
# anything else is looked at.
check_kem_id <- function(algorithm) {
  if (!is.character(algorithm) || length(algorithm) != 1L ||
      is.na(algorithm)) {
    stop("algorithm id must be one non-missing string", call. = FALSE)
  }
  if (!algorithm %in% kem_table$id) {
    stop("algorithm does not support KEM operations: ", algorithm,
         call. = FALSE)
  }
}

need_openssl <- function() {
  if (!requireNamespace("openssl", quietly = TRUE)) {
    stop("the openssl package is needed to encrypt and decrypt: install it ",
         "with install.packages(\"openssl\")", call. = FALSE)
  }
}

# The row of kem_table for the id bytes of a header, or an error that names
# the id (shown as text, every byte that is not printable ASCII as "?").
kem_row <- function(id_bytes, what) {
  row <- which(vapply(kem_table$id, function(id) {
    identical(charToRaw(id), id_bytes)
  }, logical(1)))
  if (length(row) != 1L) {
    shown <- id_bytes
    shown[as.integer(shown) < 32L | as.integer(shown) > 126L] <- charToRaw("?")
    stop(what, " names an unknown KEM algorithm: ", rawToChar(shown),
         call. = FALSE)
  }
  kem_table[row, ]
}

# The shared secret of a header's KEM ciphertext, or NULL when
# decapsulation refuses it. NTRU+ rejects a malformed ciphertext itself;
# SMAUG-T and TiMER return an unrelated secret, which the tags then reject.
# A raw key of the wrong type or size gets the native routine's own message.
box_secret <- function(row, header, secret_key) {
  kem_ciphertext <- header[-seq_len(length(header) - row$ciphertext)]
  if (!is.raw(secret_key) || length(secret_key) != row$secret_key) {
    zelm_decapsulate(row$id, kem_ciphertext, secret_key)
  }
  tryCatch(zelm_decapsulate(row$id, kem_ciphertext, secret_key),
           error = function(e) NULL)
}

# The positions of `size` bytes after the first `skip`, as a compact integer
# range where the positions fit in an integer.
index_range <- function(skip, size) {
  if (size == 0) return(integer())
  if (skip + size <= .Machine$integer.max) {
    (as.integer(skip) + 1L):(as.integer(skip) + as.integer(size))
  } else {
    seq.int(skip + 1, length.out = size)
  }
}

# Number of chunks for n bytes of data: whole chunks, the last one shorter
# or full, and one empty chunk for no data.
chunk_count <- function(n) max(1, ceiling(n / chunk_size))

# The chunk count and the last chunk's ciphertext length for `size` bytes of
# chunk records, or NULL when no sequence of records has that size. Every
# record but the last is full; the last holds 1 to chunk_size bytes of
# ciphertext, or none when it is the only one.
record_layout <- function(size) {
  count <- max(1, ceiling(size / record_size))
  last <- size - (count - 1) * record_size - 32
  if (last < 0 || (last == 0 && count > 1)) return(NULL)
  list(count = count, last = last)
}

# Format 02 keys: an AES-256 key, an 8-byte nonce for the counter blocks and
# an HMAC-SHA256 key, from HKDF-SHA256 over the shared secret bound to the
# suite (the algorithm id) and the header (which holds the KEM ciphertext).
stream_keys <- function(algorithm, shared_secret, header) {
  expand <- key_schedule(charToRaw("zelm-box-v2"), algorithm, shared_secret,
                         header)
  list(key = expand("key", 32L), nonce = expand("nonce", 8L),
       mac_key = expand("mac", 32L))
}

# Format 01 keys, kept to open boxes made before format 02.
box_keys <- function(algorithm, shared_secret, header) {
  expand <- key_schedule(charToRaw("zelm-box-v1"), algorithm, shared_secret,
                         header)
  list(key = expand("key", 32L), counter = expand("iv", 16L),
       mac_key = expand("mac", 32L))
}

# HKDF-Extract of the shared secret, returned as the function that expands
# one labelled value of a given length.
key_schedule <- function(label, algorithm, shared_secret, header) {
  id <- charToRaw(algorithm)
  suite <- c(label, as.raw(length(id)), id)
  prk <- hkdf_extract(raw(), c(label, suite, charToRaw("secret"),
                               shared_secret))
  function(name, length) {
    hkdf_expand(prk, c(as.raw(c(length %/% 256L, length %% 256L)), label,
                       suite, charToRaw(name), header), length)
  }
}

# `x` (a whole number below 2^53) in `n` bytes, most significant first.
uint_bytes <- function(x, n) as.raw((x %/% 256^((n - 1):0)) %% 256)

# Chunk i (counted from 0) is encrypted with the counter blocks
# nonce || I2OSP(i * 65536 + j, 8), j = 0, 1, ...: each chunk has its own
# 65536 blocks (1 MiB) of keystream, and no block repeats under a key.
chunk_counter <- function(keys, i) {
  c(keys$nonce, uint_bytes(i, 6L), as.raw(c(0, 0)))
}

chunk_encrypt <- function(keys, i, plain) {
  plain_raw(openssl::aes_ctr_encrypt(plain, key = keys$key,
                                     iv = chunk_counter(keys, i)))
}

chunk_decrypt <- function(keys, i, sealed) {
  plain_raw(openssl::aes_ctr_decrypt(sealed, key = keys$key,
                                     iv = chunk_counter(keys, i)))
}

# The bytes of a result of openssl's ciphers as an ordinary raw vector.
# openssl returns them with an attribute added by structure(), which makes R
# wrap the vector; c() and subsetting then go through the wrapper byte by
# byte, several times slower than one copy of the bytes with readBin().
plain_raw <- function(x) readBin(x, "raw", length(x))

# The tag of chunk i binds its position and whether it is the last one, so
# chunks cannot be moved, dropped or appended without failing a tag.
chunk_tag <- function(keys, i, last, sealed) {
  hmac_sha256(keys$mac_key, c(uint_bytes(i, 8L), as.raw(last), sealed))
}

# The data of a format 01 box: one tag over the whole encrypted part.
open_box_1 <- function(box, algorithm, shared, header, refuse) {
  keys <- box_keys(algorithm, shared, header)
  header_length <- length(header)
  sealed_length <- length(box) - header_length - 32
  sealed <- raw_slice(box, header_length, sealed_length)
  tag <- box[header_length + sealed_length + 1:32]
  if (!same_bytes(hmac_sha256(keys$mac_key, sealed), tag)) refuse()
  data <- openssl::aes_ctr_decrypt(sealed, key = keys$key, iv = keys$counter)
  attributes(data) <- NULL
  data
}

# `length` bytes of x after its first `skip`, copied through a raw
# connection: subsetting with an index vector would first build an index as
# large as the data (four or eight bytes per byte) and is slow on long
# vectors.
raw_slice <- function(x, skip, length) {
  con <- rawConnection(x)
  on.exit(close(con))
  seek(con, skip)
  readBin(con, "raw", length)
}

# Whether two raw vectors of the same length are equal, looking at every
# byte whatever the first difference.
same_bytes <- function(a, b) {
  length(a) == length(b) && sum(as.integer(xor(a, b))) == 0L
}

hmac_sha256 <- function(key, data) {
  as.vector(unclass(openssl::sha256(data, key = key)))
}

# HKDF (RFC 5869) over HMAC-SHA256.
hkdf_extract <- function(salt, ikm) {
  if (length(salt) == 0L) salt <- raw(32L)
  hmac_sha256(salt, ikm)
}

hkdf_expand <- function(prk, info, length) {
  out <- raw()
  block <- raw()
  i <- 1L
  while (length(out) < length) {
    block <- hmac_sha256(prk, c(block, info, as.raw(i)))
    out <- c(out, block)
    i <- i + 1L
  }
  out[seq_len(length)]
}
