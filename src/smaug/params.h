// Parameter sets of SMAUG-T128, SMAUG-T192, SMAUG-T256 and TiMER.  The scheme
// code is written once as templates over one of these structs; every value is
// a compile-time constant of its variant.
#ifndef ZELM_SMAUG_PARAMS_H
#define ZELM_SMAUG_PARAMS_H

#include <cstddef>
#include <cstdint>

constexpr unsigned smaug_n = 256;

// Law of the ephemeral ternary coefficients, each with its own bit layout.
enum class smaug_ephemeral_rule {
  three_bits,  // P(+-1) = 1/8 each: 3 bits per coefficient
  two_bits,    // P(+-1) = 1/4 each: 2 bits per coefficient
  four_bits,   // P(+-1) = 3/16 each: 4 bits per coefficient
};

// How the message is spread over the encryption polynomial.
enum class smaug_message_code {
  one_bit_per_coefficient,  // bit i at coefficient i, 1 -> 32768
  timer_two_copies,         // bit i at coefficients i and i + 128, 1 -> 32767
};

struct smaug_params_t128 {
  static constexpr unsigned smaug_k = 2;
  static constexpr unsigned smaug_log_q = 10;
  static constexpr unsigned smaug_log_p = 8;
  static constexpr unsigned smaug_log_p_prime = 5;
  static constexpr unsigned smaug_secret_weight = 70;
  static constexpr smaug_ephemeral_rule ephemeral = smaug_ephemeral_rule::three_bits;
  static constexpr size_t ephemeral_bytes = 96;
  static constexpr size_t smaug_message_bytes = 32;
  static constexpr smaug_message_code message_code = smaug_message_code::one_bit_per_coefficient;
};

struct smaug_params_t192 {
  static constexpr unsigned smaug_k = 3;
  static constexpr unsigned smaug_log_q = 11;
  static constexpr unsigned smaug_log_p = 9;
  static constexpr unsigned smaug_log_p_prime = 4;
  static constexpr unsigned smaug_secret_weight = 88;
  static constexpr smaug_ephemeral_rule ephemeral = smaug_ephemeral_rule::two_bits;
  static constexpr size_t ephemeral_bytes = 64;
  static constexpr size_t smaug_message_bytes = 32;
  static constexpr smaug_message_code message_code = smaug_message_code::one_bit_per_coefficient;
};

struct smaug_params_t256 {
  static constexpr unsigned smaug_k = 4;
  static constexpr unsigned smaug_log_q = 11;
  static constexpr unsigned smaug_log_p = 9;
  static constexpr unsigned smaug_log_p_prime = 7;
  static constexpr unsigned smaug_secret_weight = 87;  // one fewer than T192
  static constexpr smaug_ephemeral_rule ephemeral = smaug_ephemeral_rule::four_bits;
  static constexpr size_t ephemeral_bytes = 128;
  static constexpr size_t smaug_message_bytes = 32;
  static constexpr smaug_message_code message_code = smaug_message_code::one_bit_per_coefficient;
};

// TiMER: the SMAUG-T128 lattice with a 16-byte message carried twice and a
// 3-bit second ciphertext component.
struct smaug_params_timer {
  static constexpr unsigned smaug_k = 2;
  static constexpr unsigned smaug_log_q = 10;
  static constexpr unsigned smaug_log_p = 8;
  static constexpr unsigned smaug_log_p_prime = 3;
  static constexpr unsigned smaug_secret_weight = 70;
  static constexpr smaug_ephemeral_rule ephemeral = smaug_ephemeral_rule::three_bits;
  static constexpr size_t ephemeral_bytes = 96;
  static constexpr size_t smaug_message_bytes = 16;
  static constexpr smaug_message_code message_code = smaug_message_code::timer_two_copies;
};

// Every variant, as X(prefix of its entry points, parameter struct): the
// registry's rows and the entry points are generated from this list.
#define SMAUG_VARIANTS(X)         \
  X(smaugt128, smaug_params_t128) \
  X(smaugt192, smaug_params_t192) \
  X(smaugt256, smaug_params_t256) \
  X(timer, smaug_params_timer)

// Sizes that follow from a parameter set.
template <class P>
struct smaug_sizes {
  static constexpr unsigned zeros = smaug_n - P::smaug_secret_weight;
  static constexpr size_t poly_q_bytes = 32 * P::smaug_log_q;
  static constexpr size_t poly_p_bytes = 32 * P::smaug_log_p;
  static constexpr size_t poly_p_prime_bytes = 32 * P::smaug_log_p_prime;
  static constexpr size_t secret_poly_bytes = 64;
  static constexpr size_t seed_bytes = 32;
  static constexpr size_t public_key_bytes = seed_bytes + P::smaug_k * poly_q_bytes;
  static constexpr size_t packed_secret_bytes = P::smaug_k * secret_poly_bytes;
  static constexpr size_t d_offset = packed_secret_bytes;
  static constexpr size_t public_key_offset = d_offset + 32;
  static constexpr size_t secret_key_bytes = public_key_offset + public_key_bytes;
  static constexpr size_t ciphertext_bytes = P::smaug_k * poly_p_bytes + poly_p_prime_bytes;
  static constexpr size_t shared_secret_bytes = 32;
};

#endif
