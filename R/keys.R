# Keys as the R functions take them: a raw vector (checked for size by the
# native routines) or a zelm_key object from zelm_read_key(), which carries
# its algorithm and kind and is checked against what the call needs.

# The raw bytes of `key` for an operation of `algorithm` that needs a key of
# `kind` ("public" or "secret"). A zelm_key of another kind or another
# algorithm is refused here with a message that names both; anything that
# is not a zelm_key is returned as it is, so the native routine's own
# checks ("secret_key must be a raw vector", the size messages) stay the
# ones the user sees. A whole key pair from zelm_keypair() is refused with
# a message that names the element to pass.
key_bytes <- function(key, algorithm, kind) {
  if (inherits(key, "zelm_keypair")) {
    stop(sprintf("this is a key pair: pass its %s_key element", kind),
         call. = FALSE)
  }
  if (!inherits(key, "zelm_key")) return(key)
  if (!identical(key$kind, kind)) {
    stop(sprintf("a %s key is needed, but this is a %s key", kind, key$kind),
         call. = FALSE)
  }
  if (is.character(algorithm) && length(algorithm) == 1L &&
      !is.na(algorithm) && !identical(key$algorithm, algorithm)) {
    stop(sprintf("this is a %s key, not a %s key", key$algorithm, algorithm),
         call. = FALSE)
  }
  key$key
}
