// The .Call routines inside an embedded R, with failures injected below them:
// the random source failing at its k-th draw, AIMer's allocator failing at
// its k-th allocation, a signing entry point that reports a wrong length,
// and NTRU+ inputs the scheme rejects.  Each failure must reach R as the
// routine's exact error message, and every output vector must have been
// zeroed before the error was raised.
//
// The routines look their algorithm up through find_sig_scheme and
// find_kem_scheme.  This program links the real registry with those two
// renamed (see CMakeLists.txt) and answers the lookups itself with a copy of
// the real row whose entry points are wrapped: a wrapper fills each output
// with 0xA5 (so that a forgotten zeroing shows even where the scheme never
// wrote), records where the outputs are, arms the fault and calls the real
// entry point.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#define R_NO_REMAP
#include <Rembedded.h>
#include <Rinternals.h>
#define CSTACK_DEFNS
#include <Rinterface.h>

#include "alloc_seam.h"
#include "binding/registry.h"
#include "binding/routines.h"
#include "support/test_rng.h"

const sig_scheme *real_find_sig_scheme(const char *id);
const kem_scheme *real_find_kem_scheme(const char *id);

namespace {

// ---------------------------------------------------------------- faults

enum class fault { none, random_source, allocation, short_signature };

struct injection {
  fault kind = fault::none;
  unsigned long at = 0;  // the failing draw or allocation, 1-based
};

injection armed;

struct output_region {
  uint8_t *data;
  size_t length;
};
std::vector<output_region> outputs;  // the outputs of the last wrapped call

void take_output(uint8_t *data, size_t length) {
  std::memset(data, 0xA5, length);
  outputs.push_back({data, length});
}

void arm() {
  alloc_seam::arm(armed.kind == fault::allocation ? armed.at : 0);
  test_rng_fail_at(armed.kind == fault::random_source ? armed.at : 0);
}

// Leaves the allocation count for the caller to read.
void disarm() {
  test_rng_fail_at(0);
  alloc_seam::fail_at = 0;
}

// ---------------------------------------------------------------- wrapped rows

const sig_scheme *real_sig = nullptr;
const kem_scheme *real_kem = nullptr;
sig_scheme wrapped_sig;
kem_scheme wrapped_kem;

int sig_keypair(uint8_t *pk, uint8_t *sk) {
  take_output(pk, real_sig->public_key_bytes);
  take_output(sk, real_sig->secret_key_bytes);
  arm();
  const int status = real_sig->keypair(pk, sk);
  disarm();
  return status;
}

int sig_sign(uint8_t *sig, size_t *sig_length, const uint8_t *m, size_t m_length,
             const uint8_t *ctx, size_t ctx_length, const uint8_t *sk) {
  take_output(sig, real_sig->signature_bytes);
  arm();
  const int status = real_sig->sign(sig, sig_length, m, m_length, ctx, ctx_length, sk);
  disarm();
  if (armed.kind == fault::short_signature && status == 0) *sig_length -= 1;
  return status;
}

int sig_verify(const uint8_t *sig, size_t sig_length, const uint8_t *m, size_t m_length,
               const uint8_t *ctx, size_t ctx_length, const uint8_t *pk) {
  arm();
  const int status = real_sig->verify(sig, sig_length, m, m_length, ctx, ctx_length, pk);
  disarm();
  return status;
}

int kem_keypair(uint8_t *pk, uint8_t *sk) {
  take_output(pk, real_kem->public_key_bytes);
  take_output(sk, real_kem->secret_key_bytes);
  arm();
  const int status = real_kem->keypair(pk, sk);
  disarm();
  return status;
}

int kem_encapsulate(uint8_t *ct, uint8_t *ss, const uint8_t *pk) {
  take_output(ct, real_kem->ciphertext_bytes);
  take_output(ss, real_kem->shared_secret_bytes);
  arm();
  const int status = real_kem->encapsulate(ct, ss, pk);
  disarm();
  return status;
}

int kem_decapsulate(uint8_t *ss, const uint8_t *ct, const uint8_t *sk) {
  take_output(ss, real_kem->shared_secret_bytes);
  arm();
  const int status = real_kem->decapsulate(ss, ct, sk);
  disarm();
  return status;
}

// ---------------------------------------------------------------- calling R

struct call {
  SEXP (*body)(void *);
  SEXP args[5];
  SEXP value;
};

struct outcome {
  bool error = false;
  std::string message;
  SEXP value = R_NilValue;
};

SEXP run_body(void *data) {
  call *c = static_cast<call *>(data);
  c->value = c->body(c);
  return c->value;
}

SEXP on_error(SEXP condition, void *data) {
  outcome *o = static_cast<outcome *>(data);
  o->error = true;
  SEXP message = VECTOR_ELT(condition, 0);
  o->message = (TYPEOF(message) == STRSXP && XLENGTH(message) > 0)
                   ? CHAR(STRING_ELT(message, 0))
                   : "(no message)";
  return R_NilValue;
}

SEXP body_keypair(void *d) { return zelm_keypair(static_cast<call *>(d)->args[0]); }
SEXP body_sign(void *d) {
  SEXP *a = static_cast<call *>(d)->args;
  return zelm_sign(a[0], a[1], a[2], a[3]);
}
SEXP body_verify(void *d) {
  SEXP *a = static_cast<call *>(d)->args;
  return zelm_verify(a[0], a[1], a[2], a[3], a[4]);
}
SEXP body_encapsulate(void *d) {
  SEXP *a = static_cast<call *>(d)->args;
  return zelm_encapsulate(a[0], a[1]);
}
SEXP body_decapsulate(void *d) {
  SEXP *a = static_cast<call *>(d)->args;
  return zelm_decapsulate(a[0], a[1], a[2]);
}

SEXP raw_vector(const std::vector<uint8_t> &bytes) {
  SEXP v = Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(RAW(v), bytes.data(), bytes.size());
  return v;
}

std::vector<uint8_t> bytes_of(SEXP v) {
  return std::vector<uint8_t>(RAW(v), RAW(v) + XLENGTH(v));
}

// An argument of a routine: the algorithm id or a byte string.
struct arg {
  arg(const char *id) : id(id) {}
  arg(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
  const char *id = nullptr;
  std::vector<uint8_t> bytes;
};

// Runs one routine with the fault armed.  A full collection first leaves
// the heap with room, so that the failed call's unreachable outputs are
// still in place (not collected) when they are inspected afterwards; the
// arguments are made and protected after it.
outcome invoke(SEXP (*body)(void *), const std::vector<arg> &args, injection fault_to_inject) {
  R_gc();
  call c{body, {R_NilValue, R_NilValue, R_NilValue, R_NilValue, R_NilValue}, R_NilValue};
  for (size_t i = 0; i < args.size(); i++)
    c.args[i] = PROTECT(args[i].id ? Rf_mkString(args[i].id) : raw_vector(args[i].bytes));
  outputs.clear();
  armed = fault_to_inject;
  outcome o;
  R_tryCatchError(run_body, &c, on_error, &o);
  if (!o.error) o.value = c.value;
  UNPROTECT(static_cast<int>(args.size()));
  armed = injection{};
  return o;
}

// Every output of the last call, as it was left.
::testing::AssertionResult outputs_zeroed() {
  if (outputs.empty()) return ::testing::AssertionFailure() << "no output was handed out";
  for (size_t i = 0; i < outputs.size(); i++)
    for (size_t j = 0; j < outputs[i].length; j++)
      if (outputs[i].data[j] != 0)
        return ::testing::AssertionFailure()
               << "output " << i << " byte " << j << " is " << int(outputs[i].data[j]);
  return ::testing::AssertionSuccess();
}

void seed(uint64_t tag) {
  uint8_t s[48] = {0};
  for (int i = 0; i < 8; i++) s[i] = static_cast<uint8_t>(tag >> (8 * i));
  test_rng_seed(s);
}

struct sig_keys {
  std::vector<uint8_t> pk, sk;
};

sig_keys sig_keypair_ok(const char *id) {
  outcome o = invoke(body_keypair, {id}, {});
  EXPECT_FALSE(o.error) << o.message;
  return {bytes_of(VECTOR_ELT(o.value, 0)), bytes_of(VECTOR_ELT(o.value, 1))};
}

// The random draws an operation makes when nothing fails.
template <class Op>
unsigned long draws_of(uint64_t tag, Op op) {
  seed(tag);
  op();
  return test_rng_calls();
}

bool is_aimer(const char *id) { return std::strncmp(id, "aimer-", 6) == 0; }

class EmbeddedR : public ::testing::Environment {
 public:
  void SetUp() override {
    // The location of R's own files, fixed when the program was configured.
    setenv("R_HOME", ZELM_R_HOME, 0);
    char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-echo";
    char *argv[] = {arg0, arg1, arg2, arg3};
    Rf_initEmbeddedR(4, argv);
    R_CStackLimit = static_cast<uintptr_t>(-1);  // GoogleTest's frames are not R's concern
  }
};

// Fails draw k of the call for every k from 1 to n: each must reach R as
// `message`, with every output zeroed.
void expect_each_draw_failure(uint64_t tag, unsigned long n, SEXP (*body)(void *),
                              const std::vector<arg> &args, const std::string &message) {
  for (unsigned long k = 1; k <= n; k++) {
    seed(tag);
    outcome o = invoke(body, args, {fault::random_source, k});
    EXPECT_EQ(o.message, message) << "draw " << k;
    EXPECT_TRUE(outputs_zeroed()) << "draw " << k;
  }
}

// ---------------------------------------------------------------- tests

TEST(BindingFaults, RandomSourceFailureIsAnErrorWithZeroedOutputs) {
  for (size_t r = 0; r < sig_scheme_count; r++) {
    const char *id = sig_scheme_table[r].id;
    SCOPED_TRACE(id);
    const uint64_t tag = 100 + r;
    const unsigned long keypair_draws = draws_of(tag, [&] { sig_keypair_ok(id); });
    expect_each_draw_failure(tag, keypair_draws, body_keypair, {id},
                             "key generation failed with status -1");
    const sig_keys keys = sig_keypair_ok(id);
    const std::vector<uint8_t> msg = {'m'}, ctx;
    auto sign_args = [&] {
      return std::vector<arg>{id, msg, keys.sk, ctx};
    };
    const unsigned long sign_draws =
        draws_of(tag + 50, [&] { EXPECT_FALSE(invoke(body_sign, sign_args(), {}).error); });
    ASSERT_GT(sign_draws, 0u);
    expect_each_draw_failure(tag + 50, sign_draws, body_sign, sign_args(),
                             "signing failed with status -1");
    std::printf("%-14s failing draws through R: key pair %lu, signing %lu\n", id, keypair_draws,
                sign_draws);
  }
  for (size_t r = 0; r < kem_scheme_count; r++) {
    const char *id = kem_scheme_table[r].id;
    SCOPED_TRACE(id);
    const uint64_t tag = 200 + r;
    std::vector<uint8_t> pk;
    const unsigned long keypair_draws = draws_of(tag, [&] {
      outcome o = invoke(body_keypair, {id}, {});
      ASSERT_FALSE(o.error) << o.message;
      pk = bytes_of(VECTOR_ELT(o.value, 0));
    });
    expect_each_draw_failure(tag, keypair_draws, body_keypair, {id},
                             "key generation failed with status -1");
    const unsigned long encaps_draws = draws_of(tag + 50, [&] {
      EXPECT_FALSE(invoke(body_encapsulate, {id, pk}, {}).error);
    });
    ASSERT_GT(encaps_draws, 0u);
    expect_each_draw_failure(tag + 50, encaps_draws, body_encapsulate, {id, pk},
                             "encapsulation failed with status -1");
    std::printf("%-14s failing draws through R: key pair %lu, encapsulation %lu\n", id,
                keypair_draws, encaps_draws);
  }
}

TEST(BindingFaults, AimerAllocationFailureIsAnError) {
  for (size_t r = 0; r < sig_scheme_count; r++) {
    const char *id = sig_scheme_table[r].id;
    if (!is_aimer(id)) continue;
    SCOPED_TRACE(id);
    seed(300 + r);
    const sig_keys keys = sig_keypair_ok(id);
    const unsigned long keypair_allocs = alloc_seam::calls;
    ASSERT_GT(keypair_allocs, 0u);
    for (unsigned long k = 1; k <= keypair_allocs; k++) {
      outcome o = invoke(body_keypair, {id}, {fault::allocation, k});
      EXPECT_EQ(o.message, "key generation failed with status -2") << "allocation " << k;
      EXPECT_TRUE(outputs_zeroed());
    }
    const std::vector<uint8_t> msg = {1, 2, 3}, ctx = {9};
    auto sign_args = [&] {
      return std::vector<arg>{id, msg, keys.sk, ctx};
    };
    outcome signed_ok = invoke(body_sign, sign_args(), {});
    ASSERT_FALSE(signed_ok.error) << signed_ok.message;
    const std::vector<uint8_t> sig = bytes_of(signed_ok.value);
    const unsigned long sign_allocs = alloc_seam::calls;
    ASSERT_GT(sign_allocs, 0u);
    for (unsigned long k = 1; k <= sign_allocs; k++) {
      outcome o = invoke(body_sign, sign_args(), {fault::allocation, k});
      EXPECT_EQ(o.message, "signing failed with status -2") << "allocation " << k;
      EXPECT_TRUE(outputs_zeroed());
    }
    auto verify_args = [&] {
      return std::vector<arg>{id, msg, sig, keys.pk, ctx};
    };
    outcome verified = invoke(body_verify, verify_args(), {});
    ASSERT_FALSE(verified.error) << verified.message;
    EXPECT_EQ(LOGICAL(verified.value)[0], TRUE);
    const unsigned long verify_allocs = alloc_seam::calls;
    ASSERT_GT(verify_allocs, 0u);
    for (unsigned long k = 1; k <= verify_allocs; k++) {
      outcome o = invoke(body_verify, verify_args(), {fault::allocation, k});
      EXPECT_EQ(o.message, "verification failed because memory allocation failed")
          << "allocation " << k;
    }
    EXPECT_EQ(alloc_seam::live, 0);
    std::printf("%-14s failing allocations through R: key pair %lu, signing %lu, verification %lu\n",
                id, keypair_allocs, sign_allocs, verify_allocs);
  }
}

TEST(BindingFaults, WrongSignatureLengthIsAnErrorWithZeroedSignature) {
  for (const char *id : {"aimer-128f", "haetae-mode2"}) {
    SCOPED_TRACE(id);
    seed(400);
    const sig_keys keys = sig_keypair_ok(id);
    const std::vector<uint8_t> msg = {7}, ctx;
    outcome o = invoke(body_sign, {id, msg, keys.sk, ctx}, {fault::short_signature, 0});
    EXPECT_EQ(o.message, "signing returned an invalid signature size");
    EXPECT_TRUE(outputs_zeroed());
  }
}

// NTRU+ rejects packed values outside [0, q) with status 1, so these paths
// need no injected fault.
TEST(BindingFaults, RejectedNtruPlusInputsAreErrorsWithZeroedOutputs) {
  for (const char *id : {"NTRU+768", "NTRU+864", "NTRU+1152"}) {
    SCOPED_TRACE(id);
    const kem_scheme *row = real_find_kem_scheme(id);
    ASSERT_NE(row, nullptr);
    seed(500);
    outcome keys = invoke(body_keypair, {id}, {});
    ASSERT_FALSE(keys.error) << keys.message;
    const std::vector<uint8_t> sk = bytes_of(VECTOR_ELT(keys.value, 1));
    const std::vector<uint8_t> bad_pk(row->public_key_bytes, 0xFF),
        bad_ct(row->ciphertext_bytes, 0xFF);

    outcome e = invoke(body_encapsulate, {id, bad_pk}, {});
    EXPECT_EQ(e.message, "encapsulation failed with status 1");
    EXPECT_TRUE(outputs_zeroed());

    outcome d = invoke(body_decapsulate, {id, bad_ct, sk}, {});
    EXPECT_EQ(d.message, "decapsulation failed with status 1");
    EXPECT_TRUE(outputs_zeroed());
  }
}

}  // namespace

// ---------------------------------------------------------------- seams

const sig_scheme *find_sig_scheme(const char *id) {
  real_sig = real_find_sig_scheme(id);
  if (real_sig == nullptr) return nullptr;
  wrapped_sig = *real_sig;
  wrapped_sig.keypair = sig_keypair;
  wrapped_sig.sign = sig_sign;
  wrapped_sig.verify = sig_verify;
  return &wrapped_sig;
}

const kem_scheme *find_kem_scheme(const char *id) {
  real_kem = real_find_kem_scheme(id);
  if (real_kem == nullptr) return nullptr;
  wrapped_kem = *real_kem;
  wrapped_kem.keypair = kem_keypair;
  wrapped_kem.encapsulate = kem_encapsulate;
  wrapped_kem.decapsulate = kem_decapsulate;
  return &wrapped_kem;
}

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new EmbeddedR);
  return RUN_ALL_TESTS();
}
