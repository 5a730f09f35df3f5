// The wiping rule of src/common/secret.h, seen from outside: after an
// operation with a known secret key returns, the stack it ran on holds
// neither the unpacked secret nor the seeds the key came from.
//
// The stack below the test's frame is painted, the operation runs there, and
// a frame of the same size placed at the same depth is then searched for the
// secret in the representation the scheme computes with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "binding/registry.h"
#include "haetae/packing.h"
#include "haetae/poly.h"
#include "ntruplus/encode.h"
#include "ntruplus/params.h"
#include "ntruplus/ring.h"
#include "common/cpu.h"
#include "smaug/format.h"
#include "smaug/poly_avx2.h"
#include "support/test_rng.h"

namespace {

// Deeper than any operation's stack (HAETAE mode 5 signing: about 170 KiB).
constexpr size_t kArea = 512 * 1024;

// The empty asm statements hide from the compiler what the pointer points
// to, so that neither the painting nor the reading can be dropped.
__attribute__((noinline)) void paint_stack() {
  uint8_t area[kArea];
  uint8_t *p = area;
  std::memset(p, 0xA5, kArea);
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

// A copy of the stack region that the painted frame covered.
__attribute__((noinline)) void copy_stack(std::vector<uint8_t> *out) {
  uint8_t area[kArea];
  uint8_t *p = area;
  __asm__ __volatile__("" : "+r"(p) : : "memory");
  std::memcpy(out->data(), p, kArea);
}

std::vector<uint8_t> stack_after(const std::function<void()> &operation) {
  std::vector<uint8_t> seen(kArea);
  paint_stack();
  operation();
  copy_stack(&seen);
  return seen;
}

bool holds(const std::vector<uint8_t> &haystack, const void *needle, size_t n) {
  const uint8_t *p = static_cast<const uint8_t *>(needle);
  return std::search(haystack.begin(), haystack.end(), p, p + n) != haystack.end();
}

void seed_rng(uint8_t tag) {
  uint8_t seed[48] = {tag, 0x3C};
  test_rng_seed(seed);
}

// What a signature variant's secret key holds, in memory form, and the
// window of it that the stack must not show.
struct secret_form {
  std::string what;
  std::vector<uint8_t> bytes;
};

template <class P>
std::vector<secret_form> haetae_forms(const std::vector<uint8_t> &sk) {
  haetae_poly s1[P::M], e[P::K];
  uint8_t key[32];
  haetae_unpack_sk<P>(s1, e, key, sk.data());
  std::vector<secret_form> forms;
  forms.push_back({"s1 (first 64 coefficients)",
                   std::vector<uint8_t>(reinterpret_cast<uint8_t *>(s1[0].coeffs),
                                        reinterpret_cast<uint8_t *>(s1[0].coeffs + 64))});
  haetae_poly s1_hat = s1[0];
  haetae_ntt(&s1_hat);
  forms.push_back({"NTT of s1 (first 32 coefficients)",
                   std::vector<uint8_t>(reinterpret_cast<uint8_t *>(s1_hat.coeffs),
                                        reinterpret_cast<uint8_t *>(s1_hat.coeffs + 32))});
  forms.push_back({"signing key", std::vector<uint8_t>(key, key + 32)});
  return forms;
}

template <class P>
std::vector<secret_form> smaug_forms(const std::vector<uint8_t> &sk) {
  smaug_polyvec<P> s;
  smaug_unpack_secret<P>(&s, sk.data());
  const uint8_t *first = reinterpret_cast<const uint8_t *>(s.vec[0].coeffs);
  std::vector<secret_form> forms = {
      {"s (first 64 coefficients)", std::vector<uint8_t>(first, first + 128)},
      {"d", std::vector<uint8_t>(sk.begin() + smaug_sizes<P>::d_offset,
                                 sk.begin() + smaug_sizes<P>::d_offset + 32)}};
#if ZELM_X86_VECTOR
  // The vector paths multiply by s in evaluated form, in the layout of the
  // path this CPU takes.
  if (zelm_use_avx2()) {
    smaug_poly_eval se;
    if (zelm_use_avx512vl())
      smaug_poly_eval_avx2<P, true>(&se, &s.vec[0], 0);
    else
      smaug_poly_eval_avx2<P, false>(&se, &s.vec[0], 0);
    const uint8_t *ev = reinterpret_cast<const uint8_t *>(se.v);
    forms.push_back({"evaluated s (first 64 values)", std::vector<uint8_t>(ev, ev + 128)});
  }
#endif
  return forms;
}

std::vector<secret_form> ntrup768_forms(const std::vector<uint8_t> &sk) {
  ntrup_poly<ntrup_params_768> f;
  EXPECT_EQ(ntrup_poly_frombytes<ntrup_params_768>(f, sk.data()), 0);
  const uint8_t *first = reinterpret_cast<const uint8_t *>(f.coeffs);
  return {{"f-hat (first 64 coefficients)", std::vector<uint8_t>(first, first + 128)}};
}

void expect_wiped(const char *id, const char *operation, const std::vector<uint8_t> &stack,
                  const std::vector<secret_form> &forms) {
  for (const secret_form &f : forms)
    EXPECT_FALSE(holds(stack, f.bytes.data(), f.bytes.size()))
        << id << ": " << f.what << " is still on the stack after " << operation;
}

struct sig_case {
  const char *id;
  std::vector<secret_form> (*forms)(const std::vector<uint8_t> &);
};

struct kem_case {
  const char *id;
  std::vector<secret_form> (*forms)(const std::vector<uint8_t> &);
};

TEST(SecretWiping, SignatureKeyPairAndSigningLeaveNoSecretOnTheStack) {
  const sig_case cases[] = {
      {"haetae-mode2", haetae_forms<haetae_params_mode2>},
      {"haetae-mode3", haetae_forms<haetae_params_mode3>},
      {"haetae-mode5", haetae_forms<haetae_params_mode5>},
  };
  for (const sig_case &c : cases) {
    const sig_scheme *s = find_sig_scheme(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    std::vector<uint8_t> pk(s->public_key_bytes), sk(s->secret_key_bytes),
        sig(s->signature_bytes), message(40, 0x61);
    size_t length = 0;
    int status = -1;
    seed_rng(1);
    const std::vector<uint8_t> after_keypair =
        stack_after([&] { status = s->keypair(pk.data(), sk.data()); });
    ASSERT_EQ(status, 0) << c.id;
    const std::vector<secret_form> forms = c.forms(sk);
    expect_wiped(c.id, "keypair", after_keypair, forms);

    seed_rng(2);
    const std::vector<uint8_t> after_sign = stack_after([&] {
      status = s->sign(sig.data(), &length, message.data(), message.size(), message.data(), 0,
                       sk.data());
    });
    ASSERT_EQ(status, 0) << c.id;
    expect_wiped(c.id, "sign", after_sign, forms);
  }
}

TEST(SecretWiping, KemKeyPairAndDecapsulationLeaveNoSecretOnTheStack) {
  const kem_case cases[] = {
      {"NTRU+768", ntrup768_forms},
      {"SMAUG-T128", smaug_forms<smaug_params_t128>},
      {"SMAUG-T192", smaug_forms<smaug_params_t192>},
      {"SMAUG-T256", smaug_forms<smaug_params_t256>},
      {"TiMER", smaug_forms<smaug_params_timer>},
  };
  for (const kem_case &c : cases) {
    const kem_scheme *s = find_kem_scheme(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    std::vector<uint8_t> pk(s->public_key_bytes), sk(s->secret_key_bytes),
        ct(s->ciphertext_bytes), ss(s->shared_secret_bytes), ss2(s->shared_secret_bytes);
    int status = -1;
    seed_rng(3);
    const std::vector<uint8_t> after_keypair =
        stack_after([&] { status = s->keypair(pk.data(), sk.data()); });
    ASSERT_EQ(status, 0) << c.id;
    const std::vector<secret_form> forms = c.forms(sk);
    expect_wiped(c.id, "keypair", after_keypair, forms);

    seed_rng(4);
    ASSERT_EQ(s->encapsulate(ct.data(), ss.data(), pk.data()), 0) << c.id;
    const std::vector<uint8_t> after_decapsulate =
        stack_after([&] { status = s->decapsulate(ss2.data(), ct.data(), sk.data()); });
    ASSERT_EQ(status, 0) << c.id;
    EXPECT_EQ(ss2, ss) << c.id;
    expect_wiped(c.id, "decapsulate", after_decapsulate, forms);
  }
}

// The search itself finds a secret that is left behind: a function that
// unpacks the key and returns without wiping.
__attribute__((noinline)) void unpack_and_leave(const uint8_t *sk) {
  haetae_poly s1[haetae_params_mode2::M], e[haetae_params_mode2::K];
  uint8_t key[32];
  haetae_unpack_sk<haetae_params_mode2>(s1, e, key, sk);
  __asm__ __volatile__("" : : "r"(s1), "r"(e), "r"(key) : "memory");
}

TEST(SecretWiping, SearchFindsAnUnwipedSecret) {
  const sig_scheme *s = find_sig_scheme("haetae-mode2");
  ASSERT_NE(s, nullptr);
  std::vector<uint8_t> pk(s->public_key_bytes), sk(s->secret_key_bytes);
  seed_rng(5);
  ASSERT_EQ(s->keypair(pk.data(), sk.data()), 0);
  const std::vector<secret_form> forms = haetae_forms<haetae_params_mode2>(sk);
  const std::vector<uint8_t> stack = stack_after([&] { unpack_and_leave(sk.data()); });
  EXPECT_TRUE(holds(stack, forms[0].bytes.data(), forms[0].bytes.size()));
}

}  // namespace
