// Handling of secret data, the same in every scheme: masks for decisions on
// secrets, declassification with a stated reason, and wiping.
//
// What is secret: the secret key in every unpacked or expanded form, the
// seeds it comes from, the random bytes drawn for a key pair, a signature
// or an encapsulation, every value computed from those before it is
// published (masks and responses of rejected signing attempts, ephemeral
// polynomials, messages and keys of the KEMs), and every sponge state that
// absorbed any of them.
//
// Where it is wiped: the function that holds a secret in automatic storage
// wipes it before it returns, on every return path.  Scheme code does this
// by naming its secret locals in a zelm_wipe_scope right after declaring
// them (or by keeping them in one scratch record that a scope wipes), and
// AIMer wipes its heap block before releasing it.  Outputs handed to the
// caller are the caller's to keep or wipe.  What a primitive's own frame
// holds (a permutation's lanes in registers or spilled) is not chased.
//
// Decisions on secrets use ct_mask, never a branch; a value becomes public
// only through zelm_declassify, whose reason says why revealing it is safe
// (a rejection outcome that rejection sampling makes independent of the
// key, a seed the output publishes).
#ifndef ZELM_COMMON_SECRET_H
#define ZELM_COMMON_SECRET_H

#include <cstddef>
#include <cstdint>

#include "common/ct.h"
#include "common/wipe.h"

// All ones or all zeros, derived and combined without branches.
struct ct_mask {
  uint32_t bits;

  // All ones when x == 0.
  static ct_mask is_zero(uint32_t x) {
    return {static_cast<uint32_t>((static_cast<uint64_t>(x) - 1) >> 32)};
  }
  static ct_mask equal(uint32_t a, uint32_t b) { return is_zero(a ^ b); }
  // All ones when the lowest bit of b is set.
  static ct_mask from_bit(uint32_t b) { return {0u - (b & 1u)}; }

  ct_mask operator~() const { return {~bits}; }
  ct_mask operator&(ct_mask o) const { return {bits & o.bits}; }
  ct_mask operator|(ct_mask o) const { return {bits | o.bits}; }

  // a where the mask is set, else b.
  uint8_t select_byte(uint8_t a, uint8_t b) const {
    return static_cast<uint8_t>(b ^ (static_cast<uint8_t>(bits) & (a ^ b)));
  }
};

// All ones when the n bytes of a and b differ anywhere.
inline ct_mask ct_bytes_differ(const uint8_t *a, const uint8_t *b, size_t n) {
  uint32_t d = 0;
  for (size_t i = 0; i < n; i++) d |= static_cast<uint32_t>(a[i] ^ b[i]);
  return ~ct_mask::is_zero(d);
}

// Marks n bytes at p as public from here on.  The reason is for the reader
// (and the constant-time check's notes); it costs nothing at run time.
inline void zelm_declassify(const volatile void *p, size_t n, const char *reason) {
  (void)reason;
  zelm_ct_declassify(p, n);
}

// A flag computed from secrets, made public so that code may branch on it:
//   if (zelm_declassify_flag(rejected, "a rejected draw says nothing of the
//                            accepted one")) continue;
template <class T>
inline T zelm_declassify_flag(T flag, const char *reason) {
  zelm_declassify(&flag, sizeof flag, reason);
  return flag;
}

// Wipes the objects it names when it goes out of scope, on every return
// path of the function that declares it:
//   zelm_wipe_scope wipe(s1, e, key);
template <size_t N>
class zelm_wipe_scope {
 public:
  template <class... T>
  explicit zelm_wipe_scope(T &...objects)
      : where_{static_cast<void *>(&objects)...}, size_{sizeof(T)...} {}
  ~zelm_wipe_scope() {
    for (size_t i = 0; i < N; i++) secure_wipe(where_[i], size_[i]);
  }
  zelm_wipe_scope(const zelm_wipe_scope &) = delete;
  zelm_wipe_scope &operator=(const zelm_wipe_scope &) = delete;

 private:
  void *where_[N];
  size_t size_[N];
};

template <class... T>
zelm_wipe_scope(T &...) -> zelm_wipe_scope<sizeof...(T)>;

#endif
