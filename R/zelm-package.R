#' zelm: post-quantum signatures and key encapsulation
#'
#' zelm gives R post-quantum public-key cryptography: sixteen parameter sets
#' of five schemes, all implemented in the package's own C++ code, with no
#' system library to install. Every algorithm is named by a string id; see
#' [zelm_algorithms()] for the full list with the size of every key,
#' signature, ciphertext and shared secret.
#'
#' @section Two kinds of algorithm:
#' *Signature schemes* (AIMer: `"aimer-128f"` to `"aimer-256s"`; HAETAE:
#' `"haetae-mode2"`, `"haetae-mode3"`, `"haetae-mode5"`) let the holder of a
#' secret key sign a message so that anyone with the public key can check it:
#' [zelm_keypair()], then [zelm_sign()] and [zelm_verify()].
#'
#' *Key-encapsulation mechanisms* (KEMs: NTRU+ `"NTRU+768"`, `"NTRU+864"`,
#' `"NTRU+1152"`; SMAUG-T `"SMAUG-T128"`, `"SMAUG-T192"`, `"SMAUG-T256"`; and
#' `"TiMER"`) let anyone holding a public key agree on a fresh secret with
#' the holder of the secret key: [zelm_keypair()], then [zelm_encapsulate()]
#' by the sender, who transmits the ciphertext, and [zelm_decapsulate()] by
#' the receiver. Both sides end up with the same 32-byte shared secret. It is
#' meant to key a symmetric cipher or a message authentication code, not to
#' be used as a message itself. To encrypt data to a public key in one call,
#' use [zelm_encrypt()] and [zelm_decrypt()], which do the key encapsulation,
#' the key derivation and the authenticated encryption together.
#'
#' @section Raw vectors:
#' Keys, messages, contexts, signatures, ciphertexts and shared secrets are
#' all raw vectors. Turn text into bytes with [charToRaw()] (after
#' [enc2utf8()] if the text may not be UTF-8), any R object with
#' [serialize()] (`serialize(x, NULL)`), and a file with [readBin()]
#' (`readBin(path, "raw", file.size(path))`). Keys are plain raw vectors too;
#' [zelm_write_key()] stores one in a text file that names its algorithm and
#' kind (secret keys readable by their owner only) and [zelm_read_key()]
#' reads it back. Keep secret keys away from version control and shared
#' drives. `vignette("zelm")` walks through signing, key files, encryption
#' and the choice of an algorithm.
#'
#' @section Contexts:
#' A context is an optional byte string of 0 to 255 bytes that is bound into a
#' signature: a signature made with one context verifies only with the same
#' context. Use it to separate the purposes a key signs for, for example
#' `charToRaw("invoice v1")` and `charToRaw("audit log v1")`, so that a
#' signature made for one can never be passed off as the other. The default is
#' the empty context.
#'
#' @section Errors:
#' Every function checks its arguments before doing any work and stops with a
#' fixed message:
#' * `"algorithm id must be one non-missing string"` (every function);
#' * `"unknown Zelm algorithm: <id>"` ([zelm_keypair()]);
#' * `"algorithm does not support signatures: <id>"` ([zelm_sign()],
#'   [zelm_verify()] given a KEM id or an unknown id);
#' * `"algorithm does not support KEM operations: <id>"`
#'   ([zelm_encapsulate()], [zelm_decapsulate()] given a signature id or an
#'   unknown id);
#' * `"<argument> must be a raw vector"`, `"<argument> is too large"`;
#' * `"<argument> must be <n> bytes (received <m>)"` for keys and
#'   ciphertexts of the wrong length;
#' * `"context cannot exceed 255 bytes"` ([zelm_sign()], [zelm_verify()]).
#'
#' [zelm_tour()] and [zelm_benchmark()] check theirs the same way:
#' `"algorithms must be a character vector of algorithm ids"`,
#' `"unknown Zelm algorithm: <id>"` and `"algorithms must not repeat an id:
#' <id>"`, and for the benchmark `"min_time must be one non-negative number
#' of seconds"`, `"message_bytes must be one whole number from 0 to
#' 2147483647"` and `"progress must be TRUE or FALSE"`.
#'
#' The operation itself can fail with `"key generation failed with status
#' <n>"`, `"signing failed with status <n>"`, `"signing returned an invalid
#' signature size"`, `"encapsulation failed with status <n>"` or
#' `"decapsulation failed with status <n>"` (for example when the operating
#' system's random generator fails, or when an NTRU+ public key or ciphertext
#' is rejected), and verification with `"verification failed because memory
#' allocation failed"`. A signature that does not verify is not an error:
#' [zelm_verify()] returns `FALSE`. After a failed operation no part of a
#' result is left in memory.
#'
#' @section Damaged keys:
#' A secret key of the right length is used as it is, whatever its bytes. A
#' damaged or forged HAETAE secret key may be unable to produce any
#' signature: signing then gives up after a fixed number of attempts (far
#' more than an intact key ever needs; a second or two at most) and stops with
#' `"signing failed with status -1"`. Other damaged secret keys still give a
#' result, but a signature that does not verify or a shared secret that does
#' not match the sender's; a damaged NTRU+ key may instead stop with
#' `"decapsulation failed with status 1"`. No operation runs unbounded,
#' whatever the bytes of its key.
#'
#' @examples
#' keys <- zelm_keypair("haetae-mode2")
#' message <- charToRaw("hello")
#' signature <- zelm_sign("haetae-mode2", message, keys$secret_key)
#' zelm_verify("haetae-mode2", message, signature, keys$public_key)
#'
#' @seealso [zelm_algorithms()], [zelm_tour()], [zelm_benchmark()]
#' @keywords internal
"_PACKAGE"

#' @useDynLib zelm, .registration = TRUE, .fixes = "C_"
NULL
