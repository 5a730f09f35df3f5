// Fault injection.  The random source fails on its k-th call for every k an
// operation reaches: key generation, signing and encapsulation must stop at
// that draw (no retry of a failed draw) and answer -1.  Verification and
// decapsulation draw nothing and are unaffected.  For AIMer, the allocator
// fails on its k-th allocation for every k an operation reaches: the
// operation answers -2 and releases everything it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "harness.h"
#include "support/test_rng.h"

#include "alloc_seam.h"

namespace {

// Number of random draws fn makes after the source is seeded with tag.
template <class F>
unsigned long draws(uint64_t tag, F fn, int *status) {
  harness_seed(tag);
  test_rng_fail_at(0);
  *status = fn();
  return test_rng_calls();
}

// Runs fn with the k-th draw failing, for every k from 1 to n; each must
// answer -1 having made exactly k draws.  Random bytes are drawn before any
// output is written, so the outputs must still hold what they held before.
template <class F>
void fail_every_draw(const char *what, uint64_t tag, unsigned long n, F fn,
                     const std::vector<bytes *> &outputs, unsigned long *covered) {
  for (unsigned long k = 1; k <= n; k++) {
    for (bytes *o : outputs) std::fill(o->begin(), o->end(), 0xC3);
    harness_seed(tag);
    test_rng_fail_at(k);
    int status = fn();
    unsigned long made = test_rng_calls();
    test_rng_fail_at(0);
    EXPECT_EQ(status, -1) << what << " with draw " << k << " of " << n << " failing";
    EXPECT_EQ(made, k) << what << " went on drawing after draw " << k << " failed";
    bool untouched = true;
    for (bytes *o : outputs)
      for (uint8_t b : *o) untouched = untouched && b == 0xC3;
    EXPECT_TRUE(untouched) << what << " wrote an output before draw " << k << " failed";
  }
  *covered += n;
}

// Key generation for the seed tag: its draws counted, each failed in turn,
// and then run once more so that pk and sk hold the keys of that seed.
template <class F>
void check_keypair_draws(uint64_t tag, F keypair, bytes *pk, bytes *sk,
                         unsigned long *covered) {
  int status = 0;
  const unsigned long n = draws(tag, keypair, &status);
  ASSERT_EQ(status, 0);
  ASSERT_GE(n, 1u);
  fail_every_draw("keypair", tag, n, keypair, {pk, sk}, covered);
  ASSERT_EQ(draws(tag, keypair, &status), n);
  ASSERT_EQ(status, 0);
}

// One variant as the draw test drives it: key generation, the operation
// that draws (signing or encapsulation) and the one that must not draw
// (verification or decapsulation), over buffers of the right sizes.
struct draw_case {
  const char *id;
  const char *drawing, *reading;  // names of the two operations
  uint64_t first_tag;
  bytes pk, sk;
  bytes message, context;  // signing's other inputs
  std::vector<bytes> out;  // what the drawing operation writes
  std::function<int()> keypair;
  // Writes out; checks what a failed call leaves beside its outputs.
  std::function<int()> draw;
  // Runs the reading operation on the outputs `good` of a successful draw
  // and checks what it gives back.
  std::function<int(const std::vector<bytes> &good)> read;
};

// The part common to both kinds: names, seeds, key buffers and generation.
template <class Scheme>
std::unique_ptr<draw_case> new_draw_case(const Scheme &s, const char *drawing,
                                         const char *reading, uint64_t first_tag) {
  auto c = std::make_unique<draw_case>();
  draw_case &d = *c;
  d.id = s.id;
  d.drawing = drawing;
  d.reading = reading;
  d.first_tag = first_tag;
  d.pk.resize(s.public_key_bytes);
  d.sk.resize(s.secret_key_bytes);
  d.keypair = [&s, &d] { return s.keypair(d.pk.data(), d.sk.data()); };
  return c;
}

std::unique_ptr<draw_case> sig_case(const sig_scheme &s) {
  auto c = new_draw_case(s, "sign", "verify", 300);
  draw_case &d = *c;
  d.out = {bytes(s.signature_bytes)};
  d.message = harness_bytes(1, 40);
  d.context = harness_bytes(2, 9);
  d.draw = [&s, &d] {
    size_t siglen = 12345;
    const int status = s.sign(d.out[0].data(), &siglen, d.message.data(), d.message.size(),
                              d.context.data(), d.context.size(), d.sk.data());
    // A failed signing reports length 0.
    if (status != 0) {
      EXPECT_EQ(siglen, 0u) << "signature length after a failed draw";
    }
    return status;
  };
  d.read = [&s, &d](const std::vector<bytes> &good) {
    return s.verify(good[0].data(), s.signature_bytes, d.message.data(), d.message.size(),
                    d.context.data(), d.context.size(), d.pk.data());
  };
  return c;
}

std::unique_ptr<draw_case> kem_case(const kem_scheme &s) {
  auto c = new_draw_case(s, "encapsulate", "decapsulate", 400);
  draw_case &d = *c;
  d.out = {bytes(s.ciphertext_bytes), bytes(s.shared_secret_bytes)};
  d.draw = [&s, &d] { return s.encapsulate(d.out[0].data(), d.out[1].data(), d.pk.data()); };
  d.read = [&s, &d](const std::vector<bytes> &good) {
    bytes ss(s.shared_secret_bytes);
    const int status = s.decapsulate(ss.data(), good[0].data(), d.sk.data());
    EXPECT_EQ(ss, good[1]) << "decapsulation with a failing source";
    return status;
  };
  return c;
}

// Rows: every signature variant, then every KEM variant.
constexpr size_t draw_case_count = sig_scheme_count + kem_scheme_count;

std::unique_ptr<draw_case> make_draw_case(size_t row) {
  return row < sig_scheme_count ? sig_case(sig_scheme_table[row])
                                : kem_case(kem_scheme_table[row - sig_scheme_count]);
}

class DrawFaults : public ::testing::TestWithParam<size_t> {};
class SigFaults : public ::testing::TestWithParam<size_t> {};

TEST_P(DrawFaults, EveryDrawFails) {
  const std::unique_ptr<draw_case> c = make_draw_case(GetParam());
  draw_case &d = *c;
  std::vector<bytes *> outputs;
  for (bytes &o : d.out) outputs.push_back(&o);
  unsigned long covered[2] = {0, 0};
  // Several seeds, so that key generations with different numbers of attempts
  // are covered.
  for (uint64_t tag = d.first_tag; tag < d.first_tag + 4; tag++) {
    ASSERT_NO_FATAL_FAILURE(check_keypair_draws(tag, d.keypair, &d.pk, &d.sk, &covered[0]));
    int status = 0;
    const unsigned long n = draws(tag + 1, d.draw, &status);
    ASSERT_EQ(status, 0);
    ASSERT_GE(n, 1u);
    const std::vector<bytes> good = d.out;
    fail_every_draw(d.drawing, tag + 1, n, d.draw, outputs, &covered[1]);

    // The reading operation draws nothing, so a failing source cannot touch
    // it.
    harness_seed(tag);
    test_rng_fail_at(1);
    EXPECT_EQ(d.read(good), 0) << d.reading << " with a failing source";
    EXPECT_EQ(test_rng_calls(), 0u) << d.reading << " drew random bytes";
    test_rng_fail_at(0);
  }
  std::fprintf(stderr, "%s: failing draws covered: keypair %lu, %s %lu\n", d.id, covered[0],
               d.drawing, covered[1]);
}

// Arguments out of range: a context of 256 bytes or more, a signature of
// the wrong length (in an exactly sized buffer, so that the sanitizer build
// sees any read past it).  Signing answers -1 with length 0 and draws
// nothing; verification rejects without reading past the signature.
TEST_P(SigFaults, ArgumentsOutOfRange) {
  const sig_scheme &s = sig_scheme_table[GetParam()];
  const bytes msg = harness_bytes(5, 30), ctx = harness_bytes(6, 256);
  const sig_run ok = harness_sig_run(s, 310, msg, bytes(ctx.begin(), ctx.begin() + 255));
  ASSERT_EQ(ok.verify_status, 0) << "a 255-byte context must be accepted";

  bytes sig(s.signature_bytes, 0xC3);
  size_t siglen = 12345;
  harness_seed(311);
  EXPECT_EQ(s.sign(sig.data(), &siglen, msg.data(), msg.size(), ctx.data(), 256,
                   ok.secret_key.data()),
            -1);
  EXPECT_EQ(siglen, 0u);
  EXPECT_EQ(test_rng_calls(), 0u) << "sign drew random bytes for a context it rejects";

  EXPECT_NE(s.verify(ok.signature.data(), s.signature_bytes, msg.data(), msg.size(), ctx.data(),
                     256, ok.public_key.data()),
            0);
  for (size_t len : {size_t{0}, size_t{1}, s.signature_bytes - 1, s.signature_bytes + 1}) {
    bytes cut(ok.signature.begin(),
              ok.signature.begin() + static_cast<long>(std::min(len, s.signature_bytes)));
    cut.resize(len, 0);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[len == 0 ? 1 : len]);
    if (len) std::memcpy(exact.get(), cut.data(), len);
    const int status = s.verify(exact.get(), len, msg.data(), msg.size(), ctx.data(), 255,
                                ok.public_key.data());
    EXPECT_NE(status, 0) << "signature of " << len << " bytes accepted";
    EXPECT_NE(status, -2) << "signature of " << len << " bytes";
  }
}

std::string draw_name(const testing::TestParamInfo<size_t> &info) {
  return harness_name(info.param < sig_scheme_count
                          ? sig_scheme_table[info.param].id
                          : kem_scheme_table[info.param - sig_scheme_count].id);
}
std::string sig_name(const testing::TestParamInfo<size_t> &info) {
  return harness_name(sig_scheme_table[info.param].id);
}

INSTANTIATE_TEST_SUITE_P(Registry, DrawFaults, ::testing::Range<size_t>(0, draw_case_count),
                         draw_name);
INSTANTIATE_TEST_SUITE_P(Registry, SigFaults, ::testing::Range<size_t>(0, sig_scheme_count),
                         sig_name);

}  // namespace

namespace {

class AimerAllocFaults : public ::testing::TestWithParam<size_t> {};

// Runs fn with allocation k failing for every k it reaches.
template <class F>
unsigned long fail_every_allocation(const char *what, uint64_t tag, F fn) {
  harness_seed(tag);
  alloc_seam::arm(0);
  alloc_seam::live = 0;
  const int status = fn();
  EXPECT_EQ(status, 0) << what;
  if (status != 0) return 0;
  const unsigned long n = alloc_seam::calls;
  EXPECT_EQ(alloc_seam::live, 0) << what << " kept memory after success";
  for (unsigned long k = 1; k <= n; k++) {
    harness_seed(tag);
    alloc_seam::arm(k);
    alloc_seam::live = 0;
    int status = fn();
    alloc_seam::arm(0);
    EXPECT_EQ(status, -2) << what << " with allocation " << k << " of " << n << " failing";
    EXPECT_EQ(alloc_seam::live, 0) << what << " leaked after allocation " << k << " failed";
  }
  return n;
}

TEST_P(AimerAllocFaults, EveryAllocationFails) {
  const sig_scheme &s = sig_scheme_table[GetParam()];
  const bytes msg = harness_bytes(3, 21), ctx = harness_bytes(4, 5);
  bytes pk(s.public_key_bytes), sk(s.secret_key_bytes), sig(s.signature_bytes);
  size_t siglen = 0;
  harness_seed(500);
  ASSERT_EQ(s.keypair(pk.data(), sk.data()), 0);
  harness_seed(501);
  ASSERT_EQ(s.sign(sig.data(), &siglen, msg.data(), msg.size(), ctx.data(), ctx.size(),
                   sk.data()),
            0);
  const bytes good = sig;

  const unsigned long nk =
      fail_every_allocation("keypair", 500, [&] { return s.keypair(pk.data(), sk.data()); });
  const unsigned long ns = fail_every_allocation("sign", 501, [&] {
    return s.sign(sig.data(), &siglen, msg.data(), msg.size(), ctx.data(), ctx.size(),
                  sk.data());
  });
  const unsigned long nv = fail_every_allocation("verify", 502, [&] {
    return s.verify(good.data(), s.signature_bytes, msg.data(), msg.size(), ctx.data(),
                    ctx.size(), pk.data());
  });
  std::fprintf(stderr, "%s: failing allocations covered: keypair %lu, sign %lu, verify %lu\n",
               s.id, nk, ns, nv);
  EXPECT_GE(ns, 1u) << "sign allocates nothing: the seam is not in use";
  EXPECT_GE(nv, 1u) << "verify allocates nothing: the seam is not in use";
}

std::string aimer_name(const testing::TestParamInfo<size_t> &info) {
  return harness_name(sig_scheme_table[info.param].id);
}

std::vector<size_t> aimer_rows() {
  std::vector<size_t> rows;
  for (size_t r = 0; r < sig_scheme_count; r++)
    if (std::strncmp(sig_scheme_table[r].id, "aimer-", 6) == 0) rows.push_back(r);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Registry, AimerAllocFaults, ::testing::ValuesIn(aimer_rows()),
                         aimer_name);

}  // namespace

