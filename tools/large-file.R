# Encrypts and decrypts one large file (ZELM_LARGE_FILE_MB megabytes, 1024
# MiB by default) with zelm_encrypt_file() and zelm_decrypt_file(), checks
# that the data comes back, and that the peak memory of the whole R process
# stays under ZELM_LARGE_FILE_LIMIT_MB (default 300) megabytes. Opt-in: it
# runs only when ZELM_LARGE_FILE=1, and needs room for three times the data
# in the temporary folder. Run with the installed package on the library
# path:
#   ZELM_LARGE_FILE=1 R_LIBS=<library> Rscript tools/large-file.R
# Linux only (the peak comes from /proc/self/status).
if (!identical(Sys.getenv("ZELM_LARGE_FILE"), "1")) {
  cat("large file: skipped (set ZELM_LARGE_FILE=1 to run it)\n")
  quit(status = 0)
}
suppressPackageStartupMessages(library(zelm))

peak_bytes <- function() {
  status <- readLines("/proc/self/status")
  line <- grep("^VmHWM:", status, value = TRUE)
  as.numeric(sub("^VmHWM:[[:space:]]*([0-9]+) kB$", "\\1", line)) * 1024
}

mib <- as.numeric(Sys.getenv("ZELM_LARGE_FILE_MB", "1024"))
limit <- as.numeric(Sys.getenv("ZELM_LARGE_FILE_LIMIT_MB", "300"))
id <- "SMAUG-T128"
keys <- zelm_keypair(id)
dir <- tempfile("zelm-large-file-")
dir.create(dir)
plain <- file.path(dir, "plain")
sealed <- file.path(dir, "plain.zelm")
opened <- file.path(dir, "opened")

# The data: 1 MiB blocks that differ from each other, written in pieces.
block <- as.raw(sample.int(256L, 1048576L, replace = TRUE) - 1L)
con <- file(plain, "wb")
for (i in seq_len(ceiling(mib))) {
  writeBin(xor(block, as.raw(i %% 256L)), con)
}
close(con)
rm(block)
digest <- openssl::sha256(file(plain))
invisible(gc())

encrypt_time <- system.time(zelm_encrypt_file(id, plain, sealed,
                                               keys$public_key))
decrypt_time <- system.time(zelm_decrypt_file(sealed, opened,
                                              keys$secret_key))
ok <- identical(openssl::sha256(file(opened)), digest)
peak <- peak_bytes() / 2^20
size <- file.size(plain) / 2^20
encrypt_s <- encrypt_time[["elapsed"]]
decrypt_s <- decrypt_time[["elapsed"]]
cpu <- function(t) t[["user.self"]] + t[["sys.self"]]
unlink(dir, recursive = TRUE)

cat(sprintf(paste0("large file: %.0f MiB, encrypt %.1f s (%.0f MiB/s, ",
                   "%.1f s CPU), decrypt %.1f s (%.0f MiB/s, %.1f s CPU), ",
                   "peak memory of the R process %.0f MiB (limit %g)\n"),
            size, encrypt_s, size / encrypt_s, cpu(encrypt_time), decrypt_s,
            size / decrypt_s, cpu(decrypt_time), peak, limit))
if (!ok) {
  cat("large file: the decrypted file differs from the data\n")
  quit(status = 1)
}
if (peak > limit) {
  cat("large file: peak memory above the limit\n")
  quit(status = 1)
}
cat("large file: ok\n")
