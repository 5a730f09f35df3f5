# Round trips for every algorithm, with the names and types of every result
# (test-algorithms.R checks their sizes against the algorithm table).

for (id in signature_ids()) {
  test_that(paste(id, "signs and verifies, binding message, context and key"), {
    keys <- zelm_keypair(id)
    expect_named(keys, c("public_key", "secret_key"))
    expect_type(keys$public_key, "raw")

    # Empty message, empty context.
    empty <- zelm_sign(id, raw(), keys$secret_key)
    expect_type(empty, "raw")
    expect_true(zelm_verify(id, raw(), empty, keys$public_key))
    expect_false(zelm_verify(id, raw(), empty, keys$public_key, as.raw(0)))
    expect_false(zelm_verify(id, as.raw(0), empty, keys$public_key))

    # A context of the largest size.
    message <- charToRaw("zelm round trip")
    context <- as.raw(0:254)
    signature <- zelm_sign(id, message, keys$secret_key, context)
    expect_true(zelm_verify(id, message, signature, keys$public_key, context))
    expect_false(zelm_verify(id, message, signature, keys$public_key))
    expect_false(zelm_verify(id, message, signature, keys$public_key,
                             context[-255]))
    expect_false(zelm_verify(id, flip_bit(message), signature,
                             keys$public_key, context))
    expect_false(zelm_verify(id, message, flip_bit(signature),
                             keys$public_key, context))
    expect_false(zelm_verify(id, message, signature[-1], keys$public_key,
                             context))
    other <- zelm_keypair(id)
    expect_false(zelm_verify(id, message, signature, other$public_key,
                             context))
  })
}

for (id in kem_ids()) {
  test_that(paste(id, "agrees on a shared secret and resists tampering"), {
    keys <- zelm_keypair(id)
    expect_named(keys, c("public_key", "secret_key"))

    sent <- zelm_encapsulate(id, keys$public_key)
    expect_named(sent, c("ciphertext", "shared_secret"))
    expect_type(sent$ciphertext, "raw")
    received <- zelm_decapsulate(id, sent$ciphertext, keys$secret_key)
    expect_identical(received, sent$shared_secret)

    # Fresh randomness every time.
    again <- zelm_encapsulate(id, keys$public_key)
    expect_false(identical(again$shared_secret, sent$shared_secret))
    expect_false(identical(again$ciphertext, sent$ciphertext))

    tampered <- flip_bit(sent$ciphertext)
    other <- zelm_keypair(id)
    if (startsWith(id, "NTRU+")) {
      # NTRU+ rejects explicitly.
      expect_zelm_error(zelm_decapsulate(id, tampered, keys$secret_key),
                        "decapsulation failed with status 1")
      expect_zelm_error(
        zelm_decapsulate(id, sent$ciphertext, other$secret_key),
        "decapsulation failed with status 1")
    } else {
      # SMAUG-T and TiMER reject implicitly: a secret nobody else has.
      wrong <- zelm_decapsulate(id, tampered, keys$secret_key)
      expect_length(wrong, length(sent$shared_secret))
      expect_false(identical(wrong, sent$shared_secret))
      expect_identical(zelm_decapsulate(id, tampered, keys$secret_key), wrong)
      wrong_key <- zelm_decapsulate(id, sent$ciphertext, other$secret_key)
      expect_false(identical(wrong_key, sent$shared_secret))
    }
  })
}
