// Buffer discipline of every entry point: outputs framed by canary bytes,
// every input and output at an odd address, inputs in guarded copies.  An
// entry point may write its outputs and nothing else, must leave its inputs
// alone, and must give the same bytes as a call on aligned buffers with the
// same random stream.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "harness.h"

namespace {

constexpr size_t kGuard = 64;

// n bytes at a chosen misalignment inside a region filled with `fill`.
class guarded {
 public:
  guarded(size_t n, size_t misalign, uint8_t fill)
      : mem_(n + 2 * kGuard, fill), off_(kGuard - 16 + misalign), n_(n), fill_(fill) {}
  guarded(const bytes &content, size_t misalign, uint8_t fill)
      : guarded(content.size(), misalign, fill) {
    if (!content.empty()) std::memcpy(data(), content.data(), content.size());
  }
  uint8_t *data() { return mem_.data() + off_; }
  bytes content() const { return bytes(mem_.begin() + off_, mem_.begin() + off_ + n_); }
  // Offset of the first canary byte that changed (relative to the payload's
  // start), or 0 with ok = true when all are intact.
  bool intact(long *where) const {
    for (size_t i = 0; i < mem_.size(); i++) {
      if (i >= off_ && i < off_ + n_) continue;
      if (mem_[i] != fill_) {
        *where = static_cast<long>(i) - static_cast<long>(off_);
        return false;
      }
    }
    return true;
  }

 private:
  bytes mem_;
  size_t off_, n_;
  uint8_t fill_;
};

#define EXPECT_INTACT(g, what)                                                  \
  do {                                                                          \
    long where_ = 0;                                                            \
    EXPECT_TRUE((g).intact(&where_)) << what << ": byte written at offset "    \
                                     << where_ << " outside the buffer";        \
  } while (0)

// After a call: each buffer's canaries intact and its payload as expected.
struct checked {
  const guarded &buffer;
  const char *what;
  const bytes &want;
};

void expect_buffers(std::initializer_list<checked> list) {
  for (const checked &c : list) {
    EXPECT_INTACT(c.buffer, c.what);
    EXPECT_EQ(c.buffer.content(), c.want) << c.what;
  }
}

// Two canary values, so that a stray store of either value is still seen.
const uint8_t kFills[] = {0xA5, 0x00};

struct layout {
  size_t a, b, c, d;  // misalignments of up to four buffers of one call
};
const layout kLayouts[] = {{1, 3, 5, 7}, {7, 5, 3, 1}, {9, 2, 15, 4}};

class SigBuffers : public ::testing::TestWithParam<size_t> {};
class KemBuffers : public ::testing::TestWithParam<size_t> {};

TEST_P(SigBuffers, CanariesAndOddAddresses) {
  const sig_scheme &s = sig_scheme_table[GetParam()];
  // Each case: message and context lengths, canary value, misalignments.
  // Signing is slow for the small-signature AIMer sets, so the cases are few
  // and each varies everything at once.
  struct sigcase {
    size_t message, context;
    uint8_t fill;
    layout l;
  };
  const sigcase cases[] = {{0, 0, kFills[0], kLayouts[0]},
                           {1, 255, kFills[1], kLayouts[1]},
                           {33, 17, kFills[0], kLayouts[2]},
                           {100, 0, kFills[1], kLayouts[0]}};
  uint64_t tag = 100;
  for (const sigcase &mc : cases) {
    const uint8_t fill = mc.fill;
    const layout &l = mc.l;
    tag++;
    SCOPED_TRACE(testing::Message() << "message " << mc.message << ", context "
                                    << mc.context << ", fill " << int(fill)
                                    << ", misalignment " << l.a);
    const bytes msg = harness_bytes(tag, mc.message), ctx = harness_bytes(~tag, mc.context);
    const sig_run ref = harness_sig_run(s, tag, msg, ctx);
    ASSERT_EQ(ref.keypair_status, 0);
    ASSERT_EQ(ref.sign_status, 0);
    ASSERT_EQ(ref.verify_status, 0);

    guarded pk(s.public_key_bytes, l.a, fill), sk(s.secret_key_bytes, l.b, fill);
    harness_seed(tag);
    ASSERT_EQ(s.keypair(pk.data(), sk.data()), 0);
    expect_buffers({{pk, "keypair public_key", ref.public_key},
                    {sk, "keypair secret_key", ref.secret_key}});

    guarded sig(s.signature_bytes, l.c, fill), m(msg, l.d, fill), c(ctx, l.a, fill),
        skin(ref.secret_key, l.c, fill);
    size_t siglen = 0;
    harness_seed(tag + 1);
    ASSERT_EQ(s.sign(sig.data(), &siglen, m.data(), msg.size(), c.data(), ctx.size(),
                     skin.data()),
              0);
    EXPECT_EQ(siglen, s.signature_bytes);
    expect_buffers({{sig, "sign signature", ref.signature},
                    {m, "sign message", msg},
                    {c, "sign context", ctx},
                    {skin, "sign secret_key", ref.secret_key}});

    guarded sigin(ref.signature, l.b, fill), pkin(ref.public_key, l.d, fill);
    EXPECT_EQ(s.verify(sigin.data(), s.signature_bytes, m.data(), msg.size(), c.data(),
                       ctx.size(), pkin.data()),
              0);
    expect_buffers({{sigin, "verify signature", ref.signature},
                    {pkin, "verify public_key", ref.public_key}});
  }
}

TEST_P(KemBuffers, CanariesAndOddAddresses) {
  const kem_scheme &s = kem_scheme_table[GetParam()];
  uint64_t tag = 200;
  for (uint8_t fill : kFills) {
    for (const layout &l : kLayouts) {
      tag++;
      SCOPED_TRACE(testing::Message() << "fill " << int(fill) << ", misalignment " << l.a);
      const kem_run ref = harness_kem_run(s, tag);
      ASSERT_EQ(ref.keypair_status, 0);
      ASSERT_EQ(ref.encapsulate_status, 0);
      ASSERT_EQ(ref.decapsulate_status, 0);
      ASSERT_EQ(ref.decapsulated, ref.shared_secret);

      guarded pk(s.public_key_bytes, l.a, fill), sk(s.secret_key_bytes, l.b, fill);
      harness_seed(tag);
      ASSERT_EQ(s.keypair(pk.data(), sk.data()), 0);
      expect_buffers({{pk, "keypair public_key", ref.public_key},
                      {sk, "keypair secret_key", ref.secret_key}});

      guarded ct(s.ciphertext_bytes, l.c, fill), ss(s.shared_secret_bytes, l.d, fill),
          pkin(ref.public_key, l.b, fill);
      harness_seed(tag + 1);
      ASSERT_EQ(s.encapsulate(ct.data(), ss.data(), pkin.data()), 0);
      expect_buffers({{ct, "encapsulate ciphertext", ref.ciphertext},
                      {ss, "encapsulate shared_secret", ref.shared_secret},
                      {pkin, "encapsulate public_key", ref.public_key}});

      // Valid and tampered ciphertexts both: the rejection path writes the
      // shared secret too and must stay inside it.
      const bytes *inputs[] = {&ref.ciphertext, &ref.tampered_ciphertext};
      const bytes *expected[] = {&ref.decapsulated, &ref.tampered_secret};
      const int statuses[] = {ref.decapsulate_status, ref.tampered_status};
      for (int i = 0; i < 2; i++) {
        guarded ctin(*inputs[i], l.a, fill), skin(ref.secret_key, l.c, fill),
            out(s.shared_secret_bytes, l.b, fill);
        EXPECT_EQ(s.decapsulate(out.data(), ctin.data(), skin.data()), statuses[i]);
        EXPECT_INTACT(out, "decapsulate shared_secret");
        if (statuses[i] == 0) {
          EXPECT_EQ(out.content(), *expected[i]);
        }
        expect_buffers({{ctin, "decapsulate ciphertext", *inputs[i]},
                        {skin, "decapsulate secret_key", ref.secret_key}});
      }
    }
  }
}

std::string sig_name(const testing::TestParamInfo<size_t> &info) {
  return harness_name(sig_scheme_table[info.param].id);
}
std::string kem_name(const testing::TestParamInfo<size_t> &info) {
  return harness_name(kem_scheme_table[info.param].id);
}

INSTANTIATE_TEST_SUITE_P(Registry, SigBuffers, ::testing::Range<size_t>(0, sig_scheme_count),
                         sig_name);
INSTANTIATE_TEST_SUITE_P(Registry, KemBuffers, ::testing::Range<size_t>(0, kem_scheme_count),
                         kem_name);

}  // namespace
