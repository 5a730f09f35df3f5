# A strict base64 codec (RFC 4648, standard alphabet, with padding), so that
# key files can be read and written without any optional package.

base64_alphabet <- c(LETTERS, letters, as.character(0:9), "+", "/")

# Raw vector to one base64 string.
base64_encode <- function(bytes) {
  n <- length(bytes)
  if (n == 0L) return("")
  padding <- (3L - n %% 3L) %% 3L
  b <- c(as.integer(bytes), integer(padding))
  i <- seq.int(1L, length(b), by = 3L)
  triple <- b[i] * 65536L + b[i + 1L] * 256L + b[i + 2L]
  sextets <- rbind(triple %/% 262144L, (triple %/% 4096L) %% 64L,
                   (triple %/% 64L) %% 64L, triple %% 64L)
  chars <- base64_alphabet[as.vector(sextets) + 1L]
  if (padding > 0L) {
    chars[(length(chars) - padding + 1L):length(chars)] <- "="
  }
  paste(chars, collapse = "")
}

# One base64 string to a raw vector. Returns a character string describing
# the fault instead when the text is not canonical base64: a character
# outside the alphabet, a length that is not a multiple of four, padding
# anywhere but at the end, or non-zero bits in the unused part of the last
# character.
base64_decode <- function(text) {
  chars <- strsplit(text, "", fixed = TRUE)[[1]]
  n <- length(chars)
  if (n == 0L) return(raw())
  if (n %% 4L != 0L) {
    return("its length is not a multiple of four characters")
  }
  padding <- 0L
  if (chars[n] == "=") padding <- if (chars[n - 1L] == "=") 2L else 1L
  body <- chars[seq_len(n - padding)]
  values <- match(body, base64_alphabet) - 1L
  if (anyNA(values)) {
    bad <- body[is.na(values)][[1]]
    if (bad == "=") return("padding appears before the end")
    return(sprintf("it contains the character \"%s\"", bad))
  }
  values <- c(values, integer(padding))
  i <- seq.int(1L, length(values), by = 4L)
  triple <- values[i] * 262144L + values[i + 1L] * 4096L +
    values[i + 2L] * 64L + values[i + 3L]
  last <- triple[length(triple)]
  if ((padding == 1L && last %% 256L != 0L) ||
      (padding == 2L && last %% 65536L != 0L)) {
    return("the padding is not canonical")
  }
  bytes <- as.vector(rbind(triple %/% 65536L, (triple %/% 256L) %% 256L,
                           triple %% 256L))
  as.raw(bytes[seq_len(length(bytes) - padding)])
}
