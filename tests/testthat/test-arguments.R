# Every message of the argument checks, each reached with the smallest input
# that gets there, and the order in which the checks run.

test_that("each argument check stops with its own message", {
  sk2 <- raw(1408)  # haetae-mode2 sizes
  pk2 <- raw(992)
  cases <- list(
    list(function() zelm_keypair(c("haetae-mode2", "TiMER")),
         "algorithm id must be one non-missing string"),
    list(function() zelm_keypair(NA_character_),
         "algorithm id must be one non-missing string"),
    list(function() zelm_keypair(character()),
         "algorithm id must be one non-missing string"),
    list(function() zelm_keypair(as.name("TiMER")),
         "algorithm id must be one non-missing string"),
    list(function() zelm_sign(1, raw(), raw()),
         "algorithm id must be one non-missing string"),
    list(function() zelm_verify(NULL, raw(), raw(), raw()),
         "algorithm id must be one non-missing string"),
    list(function() zelm_encapsulate(list("TiMER"), raw()),
         "algorithm id must be one non-missing string"),
    list(function() zelm_decapsulate(factor("TiMER"), raw(), raw()),
         "algorithm id must be one non-missing string"),

    list(function() zelm_keypair("ntru+768"), "unknown Zelm algorithm: ntru+768"),
    list(function() zelm_keypair("NTRU+768 "), "unknown Zelm algorithm: NTRU+768 "),
    list(function() zelm_keypair("aimer-128"), "unknown Zelm algorithm: aimer-128"),
    list(function() zelm_keypair(""), "unknown Zelm algorithm: "),

    list(function() zelm_sign("NTRU+768", raw(), raw()),
         "algorithm does not support signatures: NTRU+768"),
    list(function() zelm_verify("TiMER", raw(), raw(), raw()),
         "algorithm does not support signatures: TiMER"),
    list(function() zelm_sign("haetae-mode4", raw(), raw()),
         "algorithm does not support signatures: haetae-mode4"),
    list(function() zelm_encapsulate("haetae-mode2", raw()),
         "algorithm does not support KEM operations: haetae-mode2"),
    list(function() zelm_decapsulate("aimer-128f", raw(), raw()),
         "algorithm does not support KEM operations: aimer-128f"),

    list(function() zelm_sign("haetae-mode2", "hello", sk2),
         "message must be a raw vector"),
    list(function() zelm_sign("haetae-mode2", raw(), as.integer(sk2)),
         "secret_key must be a raw vector"),
    list(function() zelm_sign("haetae-mode2", raw(), sk2, "ctx"),
         "context must be a raw vector"),
    list(function() zelm_verify("haetae-mode2", NULL, raw(), pk2),
         "message must be a raw vector"),
    list(function() zelm_verify("haetae-mode2", raw(), "sig", pk2),
         "signature must be a raw vector"),
    list(function() zelm_verify("haetae-mode2", raw(), raw(), list(pk2)),
         "public_key must be a raw vector"),
    list(function() zelm_verify("haetae-mode2", raw(), raw(), pk2, 1L),
         "context must be a raw vector"),
    list(function() zelm_encapsulate("TiMER", NULL),
         "public_key must be a raw vector"),
    list(function() zelm_decapsulate("TiMER", "ct", raw(832)),
         "ciphertext must be a raw vector"),
    list(function() zelm_decapsulate("TiMER", raw(608), FALSE),
         "secret_key must be a raw vector"),

    list(function() zelm_sign("haetae-mode2", raw(), raw(1407)),
         "secret_key must be 1408 bytes (received 1407)"),
    list(function() zelm_sign("aimer-128f", raw(), raw(49)),
         "secret_key must be 48 bytes (received 49)"),
    list(function() zelm_verify("haetae-mode2", raw(), raw(1474), raw(0)),
         "public_key must be 992 bytes (received 0)"),
    list(function() zelm_encapsulate("NTRU+768", raw(1151)),
         "public_key must be 1152 bytes (received 1151)"),
    list(function() zelm_decapsulate("TiMER", raw(672), raw(832)),
         "ciphertext must be 608 bytes (received 672)"),
    list(function() zelm_decapsulate("TiMER", raw(608), raw(833)),
         "secret_key must be 832 bytes (received 833)"),

    list(function() zelm_sign("haetae-mode2", raw(), sk2, raw(256)),
         "context cannot exceed 255 bytes"),
    list(function() zelm_verify("haetae-mode2", raw(), raw(1474), pk2, raw(256)),
         "context cannot exceed 255 bytes")
  )
  for (case in cases) {
    expect_zelm_error(case[[1]](), case[[2]])
  }
})

test_that("arguments are checked in their fixed order", {
  # Message before secret key, secret key before context.
  expect_zelm_error(zelm_sign("haetae-mode2", "hello", raw(1), "ctx"),
                    "message must be a raw vector")
  expect_zelm_error(zelm_sign("haetae-mode2", raw(), raw(1), "ctx"),
                    "secret_key must be 1408 bytes (received 1)")
  expect_zelm_error(zelm_sign("haetae-mode2", raw(), raw(1408), raw(300)),
                    "context cannot exceed 255 bytes")
  # The kind of algorithm is decided before any byte string is looked at.
  expect_zelm_error(zelm_sign("TiMER", "hello", "key"),
                    "algorithm does not support signatures: TiMER")
  # Ciphertext before secret key.
  expect_zelm_error(zelm_decapsulate("SMAUG-T128", raw(1), raw(1)),
                    "ciphertext must be 672 bytes (received 1)")
  expect_zelm_error(zelm_decapsulate("SMAUG-T128", "ct", "sk"),
                    "ciphertext must be a raw vector")
  # In verification the signature's length is compared only after every
  # check, so a wrong public key or context is reported even then.
  expect_zelm_error(zelm_verify("haetae-mode2", raw(), raw(3), raw(991)),
                    "public_key must be 992 bytes (received 991)")
  expect_zelm_error(zelm_verify("haetae-mode2", raw(), raw(3), raw(992), raw(256)),
                    "context cannot exceed 255 bytes")
  expect_zelm_error(zelm_verify("haetae-mode2", 1, "sig", 2),
                    "message must be a raw vector")
})

test_that("a signature of the wrong length is not valid, and not an error", {
  for (id in signature_ids()) {
    size <- zelm_algorithms()$signature[zelm_algorithms()$id == id]
    pk <- raw(zelm_algorithms()$public_key[zelm_algorithms()$id == id])
    for (length in c(0L, size - 1L, size + 1L)) {
      expect_false(zelm_verify(id, raw(), raw(length), pk))
    }
    # Contexts of 0 and 255 bytes pass the checks.
    expect_false(zelm_verify(id, raw(), raw(size - 1L), pk, raw(255)))
  }
})

test_that("verification answers FALSE, never an error, for garbage of the right size", {
  for (id in c("haetae-mode2", "aimer-128f")) {
    a <- zelm_algorithms()[zelm_algorithms()$id == id, ]
    expect_false(zelm_verify(id, raw(), raw(a$signature), raw(a$public_key)))
    expect_false(zelm_verify(id, as.raw(1:10), as.raw(rep(255L, a$signature)),
                             as.raw(rep(7L, a$public_key)), raw(255)))
  }
})

test_that("malformed NTRU+ keys and ciphertexts are rejected with status 1", {
  for (id in c("NTRU+768", "NTRU+864", "NTRU+1152")) {
    keys <- zelm_keypair(id)
    a <- zelm_algorithms()[zelm_algorithms()$id == id, ]
    # Packed 12-bit values of 4095 are not below the modulus.
    expect_zelm_error(zelm_encapsulate(id, as.raw(rep(255L, a$public_key))),
                      "encapsulation failed with status 1")
    expect_zelm_error(
      zelm_decapsulate(id, as.raw(rep(255L, a$ciphertext)), keys$secret_key),
      "decapsulation failed with status 1")
  }
})
