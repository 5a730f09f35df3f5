## ----setup, include = FALSE---------------------------------------------------
knitr::opts_chunk$set(collapse = TRUE, comment = "#>", fig.width = 7,
                      fig.height = 4.5)
has_openssl <- requireNamespace("openssl", quietly = TRUE)
has_future <- requireNamespace("future.apply", quietly = TRUE)

## -----------------------------------------------------------------------------
library(zelm)

## -----------------------------------------------------------------------------
keys <- zelm_keypair("haetae-mode2")
lengths(keys)

message <- charToRaw("pay 10 EUR to Alice")
signature <- zelm_sign("haetae-mode2", message, keys$secret_key)
zelm_verify("haetae-mode2", message, signature, keys$public_key)
zelm_verify("haetae-mode2", charToRaw("pay 99 EUR to Alice"), signature,
            keys$public_key)

## -----------------------------------------------------------------------------
invoice <- charToRaw("invoice v1")
signature <- zelm_sign("haetae-mode2", message, keys$secret_key, invoice)
zelm_verify("haetae-mode2", message, signature, keys$public_key, invoice)
zelm_verify("haetae-mode2", message, signature, keys$public_key,
            charToRaw("audit log v1"))

## -----------------------------------------------------------------------------
dir <- tempfile("zelm-keys")
dir.create(dir)
zelm_write_key("haetae-mode2", keys$public_key, file.path(dir, "me.pub"))
zelm_write_key("haetae-mode2", keys$secret_key, file.path(dir, "me.key"))
cat(readLines(file.path(dir, "me.pub"))[1:3], "...", sep = "\n")

## -----------------------------------------------------------------------------
file.info(file.path(dir, "me.key"))$mode
try(zelm_write_key("haetae-mode2", keys$secret_key,
                   file.path(dir, "me.key")))

## -----------------------------------------------------------------------------
secret <- zelm_read_key(file.path(dir, "me.key"), kind = "secret")
secret
signature <- zelm_sign(secret$algorithm, message, secret$key)
try(zelm_read_key(file.path(dir, "me.pub"), kind = "secret"))

## ----eval = has_openssl-------------------------------------------------------
report <- file.path(dir, "report.csv")
write.csv(mtcars, report)
public <- zelm_read_key(file.path(dir, "me.pub"), kind = "public")
signature <- zelm_sign_file("haetae-mode2", report, secret)
zelm_verify_file("haetae-mode2", report, signature, public)
cat("one more line\n", file = report, append = TRUE)
zelm_verify_file("haetae-mode2", report, signature, public)
try(zelm_sign_file("haetae-mode2", report, public))

## ----eval = has_openssl && requireNamespace("sodium", quietly = TRUE)---------
zelm_write_key("haetae-mode2", keys$secret_key,
               file.path(dir, "protected.key"), password = "a long passphrase")
try(zelm_read_key(file.path(dir, "protected.key")))
secret <- zelm_read_key(file.path(dir, "protected.key"),
                        password = "a long passphrase")
identical(zelm_public_key("haetae-mode2", secret), keys$public_key)

## ----eval = has_openssl-------------------------------------------------------
receiver <- zelm_keypair("SMAUG-T128")
zelm_write_key("SMAUG-T128", receiver$public_key,
               file.path(dir, "receiver.pub"))

# The sender needs only the receiver's public key file.
public <- zelm_read_key(file.path(dir, "receiver.pub"), kind = "public")
report <- serialize(head(mtcars), NULL)
box <- zelm_encrypt("SMAUG-T128", report, public)
length(report)
length(box)

# The receiver opens it with the secret key.
head(unserialize(zelm_decrypt(box, receiver$secret_key)), 3)

## ----eval = has_openssl-------------------------------------------------------
altered <- box
altered[length(box) - 20] <- xor(altered[length(box) - 20], as.raw(1))
try(zelm_decrypt(altered, receiver$secret_key))
try(zelm_decrypt(box, zelm_keypair("SMAUG-T128")$secret_key))

## ----include = FALSE, eval = has_openssl--------------------------------------
unlink(dir, recursive = TRUE)

## ----eval = has_openssl-------------------------------------------------------
folder <- tempfile("files")
dir.create(folder)
data_file <- file.path(folder, "cars.csv")
write.csv(mtcars, data_file)

zelm_encrypt_file("SMAUG-T128", data_file, file.path(folder, "cars.zelm"),
                  receiver$public_key)
zelm_decrypt_file(file.path(folder, "cars.zelm"),
                  file.path(folder, "cars-opened.csv"), receiver$secret_key)
head(read.csv(file.path(folder, "cars-opened.csv"), row.names = 1), 3)

## ----eval = has_openssl-------------------------------------------------------
sealed <- readBin(file.path(folder, "cars.zelm"), "raw",
                  file.size(file.path(folder, "cars.zelm")))
writeBin(sealed[-length(sealed)], file.path(folder, "cut.zelm"))
try(zelm_decrypt_file(file.path(folder, "cut.zelm"),
                      file.path(folder, "cut.csv"), receiver$secret_key))
file.exists(file.path(folder, "cut.csv"))

## ----include = FALSE----------------------------------------------------------
unlink(folder, recursive = TRUE)

## -----------------------------------------------------------------------------
zelm_algorithms()

## ----fig.height = 6-----------------------------------------------------------
result <- zelm_benchmark(min_time = 0.02, progress = FALSE)
plot(result)

## ----fig.height = 5.5---------------------------------------------------------
zelm_plot_algorithms(result)

## -----------------------------------------------------------------------------
library(parallel)
signer <- zelm_keypair("haetae-mode2")
messages <- lapply(1:200, function(i) charToRaw(sprintf("record %d", i)))
signatures <- lapply(messages, zelm_sign, algorithm = "haetae-mode2",
                     secret_key = signer$secret_key)

cluster <- makeCluster(2)
invisible(clusterCall(cluster, .libPaths, .libPaths()))
invisible(clusterEvalQ(cluster, library(zelm)))
valid <- clusterMap(cluster, zelm_verify, messages, signatures,
                    MoreArgs = list(algorithm = "haetae-mode2",
                                    public_key = signer$public_key),
                    SIMPLIFY = TRUE, .scheduling = "static")
stopCluster(cluster)
all(valid)

## ----eval = FALSE-------------------------------------------------------------
# valid <- unlist(mclapply(seq_along(messages), function(i) {
#   zelm_verify("haetae-mode2", messages[[i]], signatures[[i]],
#               signer$public_key)
# }, mc.cores = 2))

## ----eval = has_future--------------------------------------------------------
old_plan <- future::plan(future::multisession, workers = 2)
valid <- future.apply::future_mapply(
  function(message, signature, key) {
    zelm::zelm_verify("haetae-mode2", message, signature, key)
  },
  messages, signatures, MoreArgs = list(key = signer$public_key))
future::plan(old_plan)
all(valid)

