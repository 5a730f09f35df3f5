#' Generate a key pair
#'
#' Draws a fresh key pair for any algorithm, signature scheme or KEM, from
#' the operating system's cryptographic random generator.
#'
#' The result is a list of class `zelm_keypair` that remembers its
#' algorithm (in the attribute `"algorithm"`). It prints as a short
#' description with the algorithm and the key sizes, never as key bytes, so
#' that a secret key does not end up on the console or in a log by
#' accident. Its elements are plain raw vectors: `keys$public_key` and
#' `keys$secret_key` are what the other functions take, and [lengths()]
#' gives the two sizes. Pass the elements, not the pair itself: a function
#' that takes one key refuses the whole pair with a message that says which
#' element to pass.
#'
#' @param algorithm An algorithm id, one string from `zelm_algorithms()$id`.
#' @return A list of class `zelm_keypair` of two raw vectors, `public_key`
#'   and `secret_key`, of the sizes listed by [zelm_algorithms()].
#' @section Errors:
#' `"algorithm id must be one non-missing string"`, `"unknown Zelm
#' algorithm: <id>"`, and `"key generation failed with status <n>"` when the
#' random generator fails.
#' @seealso [zelm_public_key()], [zelm_sign()], [zelm_encapsulate()],
#'   [zelm_write_key()]
#' @examples
#' keys <- zelm_keypair("SMAUG-T128")
#' keys                  # the algorithm and the sizes, no key bytes
#' lengths(keys)
#' length(keys$secret_key)
#' @export
zelm_keypair <- function(algorithm) {
  keys <- .Call(C_zelm_keypair, algorithm)
  structure(keys, algorithm = algorithm, class = "zelm_keypair")
}

#' @export
format.zelm_keypair <- function(x, ...) {
  sprintf("<zelm key pair: %s, public key %d bytes, secret key %d bytes>",
          attr(x, "algorithm"), length(x$public_key), length(x$secret_key))
}

#' @export
print.zelm_keypair <- function(x, ...) {
  cat(format(x), "\n", sep = "")
  invisible(x)
}

# str() would otherwise show the first bytes of the secret key.
#' @exportS3Method utils::str
str.zelm_keypair <- function(object, ...) {
  cat(format(object), "\n", sep = "")
  invisible()
}

#' The public key held in a secret key
#'
#' Every secret key determines its public key, so a lost public key can be
#' recovered from the secret key alone. For AIMer, HAETAE, SMAUG-T and
#' TiMER the secret key holds a byte copy of the public key, which is
#' returned. An NTRU+ secret key holds the inverse of the public polynomial
#' instead (and a digest of the public key); the public key is recomputed
#' by inverting that polynomial block by block in its transform domain and
#' packing the result, which gives exactly the bytes of the original public
#' key.
#'
#' @param algorithm An algorithm id, one string from `zelm_algorithms()$id`.
#' @param secret_key The secret key: a raw vector from [zelm_keypair()], or
#'   a secret key read by [zelm_read_key()] (whose algorithm must then be
#'   `algorithm`).
#' @return The public key, a raw vector of the algorithm's public-key size.
#' @section Errors:
#' `"algorithm id must be one non-missing string"`, `"unknown Zelm
#' algorithm: <id>"`, `"secret_key must be a raw vector"`, `"secret_key must
#' be <n> bytes (received <m>)"`, for a key from [zelm_read_key()] `"a
#' secret key is needed, but this is a public key"` and `"this is a <id>
#' key, not a <id> key"`, and for an NTRU+ secret key whose stored
#' polynomial is out of range or not invertible (no key pair produces one)
#' `"secret_key is not a valid <id> secret key"`.
#' @seealso [zelm_keypair()], [zelm_write_key()]
#' @examples
#' keys <- zelm_keypair("NTRU+768")
#' identical(zelm_public_key("NTRU+768", keys$secret_key), keys$public_key)
#' @export
zelm_public_key <- function(algorithm, secret_key) {
  row <- algorithm_row(algorithm)
  secret_key <- key_bytes(secret_key, algorithm, "secret")
  if (!is.raw(secret_key)) {
    stop("secret_key must be a raw vector", call. = FALSE)
  }
  if (length(secret_key) != row$secret_key) {
    stop(sprintf("secret_key must be %d bytes (received %d)", row$secret_key,
                 length(secret_key)), call. = FALSE)
  }
  # Where the secret key keeps its copy of the public key.
  offset <- switch(
    algorithm,
    "haetae-mode2" = , "haetae-mode3" = , "haetae-mode5" = 0L,
    # pt, then iv || ct, each field element a third of the secret key.
    "aimer-128f" = , "aimer-128s" = , "aimer-192f" = , "aimer-192s" = ,
    "aimer-256f" = , "aimer-256s" = row$secret_key %/% 3L,
    # k packed secret polynomials of 64 bytes and the 32-byte value d.
    "SMAUG-T128" = , "TiMER" = 2L * 64L + 32L,
    "SMAUG-T192" = 3L * 64L + 32L,
    "SMAUG-T256" = 4L * 64L + 32L,
    NA_integer_
  )
  if (!is.na(offset)) return(secret_key[offset + seq_len(row$public_key)])
  public_key <- ntrup_public_key(algorithm, secret_key, row$public_key)
  if (is.null(public_key)) {
    stop(sprintf("secret_key is not a valid %s secret key", algorithm),
         call. = FALSE)
  }
  public_key
}

# NTRU+ keeps polynomials in a transform domain made of n/k blocks of k
# coefficients modulo q; block 2j is a residue modulo X^k - g_j and block
# 2j + 1 one modulo X^k + g_j, with g_j the roots below (the roots of the
# transform's last level). The public key is the packed polynomial h; the
# secret key is the packed f, then the packed inverse of h, then a digest.
ntrup_q <- 3457

ntrup_roots <- list(
  "768" = c(
    22, 1709, 3182, 1108, 354, 1729, 2489, 858, 1221, 3239, 294, 2725,
    2362, 892, 1588, 2678, 1022, 2394, 1053, 1188, 417, 2066, 3430, 1831,
    1409, 1501, 1401, 251, 673, 582, 230, 3096, 1907, 1531, 2090, 3333,
    1458, 1379, 2517, 1776, 400, 274, 1914, 32, 1408, 2209, 3142, 1772,
    2702, 2162, 795, 631, 108, 3047, 2107, 1668, 1310, 2453, 910, 2179,
    2537, 1444, 1129, 2692, 2011, 496, 790, 714, 303, 3267, 1398, 2375,
    2715, 3329, 2361, 1600, 1260, 3283, 1535, 2175, 2281, 2928, 872, 1427,
    562, 3116, 3346, 2534, 415, 25, 3455, 1416, 78, 88, 2482, 2357),
  # The same roots serve n = 864 and n = 1152.
  "864/1152" = c(
    9, 2915, 139, 1616, 3061, 3106, 798, 1493, 3092, 855, 2045, 2834,
    2232, 407, 3359, 3213, 1743, 3352, 416, 683, 2819, 1163, 2438, 1061,
    1938, 3132, 1123, 3431, 1153, 472, 2443, 1144, 3219, 889, 2470, 2975,
    101, 2368, 1944, 466, 1970, 1589, 849, 3031, 3202, 2681, 671, 1459,
    2476, 309, 2134, 163, 1680, 232, 2900, 3199, 1758, 144, 1800, 2224,
    2159, 578, 311, 2397, 148, 1074, 3054, 1607, 402, 1142, 447, 1889,
    280, 1191, 2788, 3414, 1508, 2908, 1780, 1892, 936, 2401, 628, 2128,
    300, 1523, 24, 3164, 67, 2495, 1803, 891, 509, 844, 179, 2280, 372,
    644, 1136, 2264, 917, 2777, 1871, 637, 1046, 770, 2711, 753, 2374,
    690, 1711, 1438, 2904, 2574, 1062, 1727, 133, 825, 1670, 66, 593,
    1547, 324, 1230, 1564, 1072, 3029, 1192, 1686, 1023, 688, 3124, 1870,
    3386, 841, 824, 3068, 1148, 522, 3134, 3288, 1343, 1231, 384)
)

# The public key of an NTRU+ secret key, or NULL when the stored inverse is
# out of range or not invertible. Arithmetic is on doubles, reduced modulo
# q after every product, so every intermediate stays far below 2^53.
ntrup_public_key <- function(algorithm, secret_key, public_bytes) {
  q <- ntrup_q
  n <- public_bytes * 2L / 3L
  k <- if (n == 864L) 3L else 4L
  roots <- ntrup_roots[[if (n == 768L) "768" else "864/1152"]]
  inverse <- ntrup_unpack(secret_key[public_bytes + seq_len(public_bytes)])
  if (any(inverse >= q)) return(NULL)
  # One row per block: a[, j] is coefficient j - 1 of every block.
  a <- matrix(inverse, ncol = k, byrow = TRUE)
  c <- as.vector(rbind(roots, q - roots))
  m <- function(x, y) (x * y) %% q
  if (k == 4L) {
    # a = A(X^2) + X B(X^2); (A - X B)(A + X B) = F - X^2 G, and
    # (F - X^2 G)(F + X^2 G) = F^2 - c G^2 = D, an element of Z_q.
    f <- (m(a[, 1], a[, 1]) + m(c, m(a[, 3], a[, 3]) -
                                  2 * m(a[, 2], a[, 4]))) %% q
    g <- (m(a[, 2], a[, 2]) + m(c, m(a[, 4], a[, 4])) -
            2 * m(a[, 1], a[, 3])) %% q
    d <- (m(f, f) - m(c, m(g, g))) %% q
    result <- cbind(m(f, a[, 1]) + m(c, m(g, a[, 3])),
                    -(m(f, a[, 2]) + m(c, m(g, a[, 4]))),
                    m(f, a[, 3]) + m(g, a[, 1]),
                    -(m(f, a[, 4]) + m(g, a[, 2])))
  } else {
    e0 <- (m(a[, 1], a[, 1]) - m(c, m(a[, 2], a[, 3]))) %% q
    e1 <- (m(c, m(a[, 3], a[, 3])) - m(a[, 1], a[, 2])) %% q
    e2 <- (m(a[, 2], a[, 2]) - m(a[, 1], a[, 3])) %% q
    d <- (m(a[, 1], e0) + m(c, m(a[, 2], e2) + m(a[, 3], e1))) %% q
    result <- cbind(e0, e1, e2)
  }
  if (any(d == 0)) return(NULL)
  d_inverse <- ntrup_power(d, q - 2)
  result <- m(result %% q, d_inverse)
  ntrup_pack(as.vector(t(result)))
}

# x^e modulo q, elementwise, by square and multiply.
ntrup_power <- function(x, e) {
  q <- ntrup_q
  result <- rep(1, length(x))
  while (e > 0) {
    if (e %% 2 == 1) result <- (result * x) %% q
    x <- (x * x) %% q
    e <- e %/% 2
  }
  result
}

# Coefficients of 12 bits, two in three bytes, little-endian.
ntrup_unpack <- function(bytes) {
  b <- matrix(as.integer(bytes), nrow = 3L)
  as.vector(rbind(b[1, ] + (b[2, ] %% 16L) * 256L,
                  b[2, ] %/% 16L + b[3, ] * 16L))
}

ntrup_pack <- function(coefficients) {
  v <- matrix(as.integer(coefficients), nrow = 2L)
  as.raw(as.vector(rbind(v[1, ] %% 256L,
                         v[1, ] %/% 256L + (v[2, ] %% 16L) * 16L,
                         v[2, ] %/% 16L)))
}
