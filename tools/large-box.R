# Encrypts and decrypts one large box (ZELM_LARGE_BOX_MB megabytes, 300 by
# default) and checks that the data comes back and that the process's peak
# memory grew by no more than ZELM_LARGE_BOX_FACTOR (default 5) times the
# data's size. Run with the installed package on the library path:
#   R_LIBS=<library> Rscript tools/large-box.R
# Linux only (the peak comes from /proc/self/status).
suppressPackageStartupMessages(library(zelm))

peak_bytes <- function() {
  status <- readLines("/proc/self/status")
  line <- grep("^VmHWM:", status, value = TRUE)
  as.numeric(sub("^VmHWM:[[:space:]]*([0-9]+) kB$", "\\1", line)) * 1024
}

megabytes <- as.numeric(Sys.getenv("ZELM_LARGE_BOX_MB", "300"))
factor <- as.numeric(Sys.getenv("ZELM_LARGE_BOX_FACTOR", "5"))
n <- megabytes * 1e6
id <- "SMAUG-T128"
keys <- zelm_keypair(id)
# Load everything the round trip touches before taking the baseline.
invisible(zelm_decrypt(zelm_encrypt(id, as.raw(1:10), keys$public_key),
                       keys$secret_key))

data <- rep_len(as.raw(c(0:255, 7L)), n)
digest <- openssl::sha256(data)
invisible(gc())
baseline <- peak_bytes() - n   # the data itself does not count
started <- Sys.time()
box <- zelm_encrypt(id, data, keys$public_key)
encrypted <- Sys.time()
rm(data)
invisible(gc())
opened <- zelm_decrypt(box, keys$secret_key)
decrypted <- Sys.time()
ok <- length(opened) == n && identical(openssl::sha256(opened), digest)
growth <- (peak_bytes() - baseline) / n

cat(sprintf(paste0("large box: %g MB of data, box of %.0f bytes (%d more), ",
                   "encrypt %.1f s, decrypt %.1f s, peak memory %.2f times ",
                   "the data (limit %g)\n"),
            megabytes, length(box), length(box) - as.integer(n),
            as.numeric(encrypted - started, units = "secs"),
            as.numeric(decrypted - encrypted, units = "secs"), growth,
            factor))
if (!ok) {
  cat("large box: the decrypted data differs from the data\n")
  quit(status = 1)
}
if (growth > factor) {
  cat("large box: peak memory above the limit\n")
  quit(status = 1)
}
cat("large box: ok\n")
