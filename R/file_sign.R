#' Sign a file and verify a file signature
#'
#' `zelm_sign_file()` signs a file of any size with a secret key;
#' `zelm_verify_file()` checks the signature with the matching public key.
#' The file is read once, in chunks of half a megabyte, through SHA-512, so
#' memory use does not grow with the file's size; what is signed is a short
#' message that names the purpose and the hash and holds the file's digest.
#' Both functions need the \pkg{openssl} package, which supplies SHA-512.
#'
#' @section Signed message:
#' With `||` for concatenation and labels as their ASCII bytes, the message
#' given to [zelm_sign()] (with the `context`, if any) is the 95 bytes
#' \preformatted{
#' "zelm-file-signature-v1" || 00 || "SHA-512" || 00 || SHA-512(file)
#' }
#' (22 + 1 + 7 + 1 + 64 bytes). The file's bytes themselves are never
#' signed, so a file signature does not verify with [zelm_verify()] as a
#' signature of the file's contents, and a signature made by [zelm_sign()]
#' over a file's contents does not verify with `zelm_verify_file()`. The
#' signature is an ordinary signature of the algorithm, of the size listed
#' by [zelm_algorithms()].
#'
#' @param algorithm A signature algorithm id, as for [zelm_sign()].
#' @param path The path of the file to sign or check.
#' @param secret_key,public_key The keys: raw vectors from [zelm_keypair()],
#'   or keys read by [zelm_read_key()], whose algorithm and kind are then
#'   checked.
#' @param signature The signature from `zelm_sign_file()`, a raw vector.
#' @param context An optional raw vector of 0 to 255 bytes bound into the
#'   signature, as for [zelm_sign()]; `NULL` is the empty context.
#' @return `zelm_sign_file()`: the signature, a raw vector.
#'   `zelm_verify_file()`: `TRUE` when the signature is valid for this
#'   file's contents, context and public key, otherwise `FALSE` (including
#'   for a signature of the wrong length).
#' @section Errors:
#' `"the openssl package is needed to sign and verify files: install it with
#' install.packages(\"openssl\")"`, `"path must be one file path"`, `"path
#' is a folder, not a file: <path>"`, `"cannot read file: <path>"`, and the
#' errors of [zelm_sign()] and [zelm_verify()] for the algorithm, the key,
#' the signature and the context, which are checked before the file is
#' read. A missing or unreadable file is an error, never `FALSE`.
#' @seealso [zelm_sign()], [zelm_read_key()]
#' @examplesIf requireNamespace("openssl", quietly = TRUE)
#' keys <- zelm_keypair("haetae-mode2")
#' path <- tempfile(fileext = ".csv")
#' write.csv(mtcars, path)
#' signature <- zelm_sign_file("haetae-mode2", path, keys$secret_key)
#' zelm_verify_file("haetae-mode2", path, signature, keys$public_key)
#'
#' # Any change to the file and the signature no longer verifies
#' cat("extra line\n", file = path, append = TRUE)
#' zelm_verify_file("haetae-mode2", path, signature, keys$public_key)
#' unlink(path)
#' @export
zelm_sign_file <- function(algorithm, path, secret_key, context = raw()) {
  secret_key <- key_bytes(secret_key, algorithm, "secret")
  check_file_signature_arguments(algorithm, secret_key, "secret", context)
  zelm_sign(algorithm, file_signed_message(path), secret_key, context)
}

#' @rdname zelm_sign_file
#' @export
zelm_verify_file <- function(algorithm, path, signature, public_key,
                             context = raw()) {
  public_key <- key_bytes(public_key, algorithm, "public")
  check_file_signature_arguments(algorithm, public_key, "public", context,
                                 signature)
  zelm_verify(algorithm, file_signed_message(path), signature, public_key,
              context)
}

file_signature_label <- c(charToRaw("zelm-file-signature-v1"), as.raw(0L),
                          charToRaw("SHA-512"), as.raw(0L))

# The checks that zelm_sign() and zelm_verify() make, with their messages,
# made before the file is read, so that a mistaken argument is reported at
# once rather than after hashing a large file.
check_file_signature_arguments <- function(algorithm, key, kind, context,
                                           signature = raw()) {
  if (!is.character(algorithm) || length(algorithm) != 1L ||
      is.na(algorithm)) {
    stop("algorithm id must be one non-missing string", call. = FALSE)
  }
  table <- zelm_algorithms()
  row <- table[table$kind == "signature" & table$id == algorithm, ]
  if (nrow(row) != 1L) {
    stop("algorithm does not support signatures: ", algorithm, call. = FALSE)
  }
  if (!is.raw(signature)) {
    stop("signature must be a raw vector", call. = FALSE)
  }
  name <- paste0(kind, "_key")
  if (!is.raw(key)) stop(name, " must be a raw vector", call. = FALSE)
  if (length(key) != row[[name]]) {
    stop(sprintf("%s must be %d bytes (received %d)", name, row[[name]],
                 length(key)), call. = FALSE)
  }
  if (!is.null(context) && !is.raw(context)) {
    stop("context must be a raw vector", call. = FALSE)
  }
  if (length(context) > 255L) {
    stop("context cannot exceed 255 bytes", call. = FALSE)
  }
}

# The message that stands for the file at `path` in a file signature.
file_signed_message <- function(path) {
  if (!requireNamespace("openssl", quietly = TRUE)) {
    stop("the openssl package is needed to sign and verify files: install ",
         "it with install.packages(\"openssl\")", call. = FALSE)
  }
  if (!is.character(path) || length(path) != 1L || is.na(path) ||
      !nzchar(path)) {
    stop("path must be one file path", call. = FALSE)
  }
  path <- path.expand(path)
  if (dir.exists(path)) {
    stop("path is a folder, not a file: ", path, call. = FALSE)
  }
  con <- tryCatch(file(path, "rb"), error = function(e) NULL,
                  warning = function(w) NULL)
  if (is.null(con)) stop("cannot read file: ", path, call. = FALSE)
  on.exit(close(con))
  # openssl reads a binary connection in chunks of 512 KiB and feeds each
  # to the hash, so the whole file is never held in memory.
  digest <- tryCatch(openssl::sha512(con), error = function(e) NULL)
  if (is.null(digest)) stop("cannot read file: ", path, call. = FALSE)
  c(file_signature_label, as.vector(unclass(digest)))
}
