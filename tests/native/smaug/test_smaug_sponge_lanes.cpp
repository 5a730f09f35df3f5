// The four-lane sponge runner: every job must give the one-shot function's
// bytes, whatever lane it lands on and whatever runs beside it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/fips202.h"
#include "smaug/sponge_lanes.h"

namespace {

enum class fn { sha3_256, shake128, shake256 };

struct job_case {
  fn f;
  size_t inlen;
  size_t outlen;
};

std::vector<uint8_t> one_shot(fn f, const std::vector<uint8_t> &in, size_t outlen) {
  std::vector<uint8_t> out(outlen);
  switch (f) {
    case fn::sha3_256: sha3_256(out.data(), in.data(), in.size()); break;
    case fn::shake128: shake128(out.data(), outlen, in.data(), in.size()); break;
    case fn::shake256: shake256(out.data(), outlen, in.data(), in.size()); break;
  }
  return out;
}

void run_and_compare(const std::vector<job_case> &cases, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> in(cases.size()), out(cases.size());
  std::vector<smaug_sponge_job> jobs;
  for (size_t i = 0; i < cases.size(); i++) {
    in[i].resize(cases[i].inlen + 1);  // never a null pointer, even when empty
    for (auto &b : in[i]) b = static_cast<uint8_t>(rng());
    in[i].resize(cases[i].inlen);
    out[i].assign(cases[i].outlen, 0xA5);
    switch (cases[i].f) {
      case fn::sha3_256:
        ASSERT_EQ(cases[i].outlen, 32u);
        jobs.push_back(smaug_sha3_256_job(out[i].data(), in[i].data(), in[i].size()));
        break;
      case fn::shake128:
        jobs.push_back(
            smaug_shake128_job(out[i].data(), out[i].size(), in[i].data(), in[i].size()));
        break;
      case fn::shake256:
        jobs.push_back(
            smaug_shake256_job(out[i].data(), out[i].size(), in[i].data(), in[i].size()));
        break;
    }
  }
  smaug_run_sponge_lanes<32>(jobs.data(), static_cast<unsigned>(jobs.size()));
  for (size_t i = 0; i < cases.size(); i++)
    EXPECT_EQ(out[i], one_shot(cases[i].f, in[i], cases[i].outlen))
        << "job " << i << " (input " << cases[i].inlen << " bytes, output "
        << cases[i].outlen << ")";
}

TEST(SmaugSpongeLanes, EveryJobEqualsItsOneShotFunction) {
  // Inputs at and around block boundaries (136 for SHA3-256 and SHAKE256,
  // 168 for SHAKE128), empty ones, outputs of several blocks with partial
  // tails, and the public-key, ciphertext and matrix jobs of the KEM.
  const std::vector<std::vector<job_case>> tables = {
      {{fn::sha3_256, 672, 32}},
      {{fn::sha3_256, 0, 32}, {fn::shake128, 0, 1}, {fn::shake256, 0, 200}},
      {{fn::sha3_256, 135, 32}, {fn::sha3_256, 136, 32}, {fn::sha3_256, 137, 32},
       {fn::sha3_256, 272, 32}},
      {{fn::shake128, 167, 168}, {fn::shake128, 168, 169}, {fn::shake256, 136, 136},
       {fn::shake256, 7, 137}},
      // More jobs than lanes, of unequal lengths: lanes run several in turn.
      {{fn::sha3_256, 1440, 32}, {fn::sha3_256, 1376, 32}, {fn::shake128, 34, 368},
       {fn::shake128, 34, 368}, {fn::shake128, 34, 368}, {fn::shake128, 34, 368},
       {fn::shake128, 34, 368}, {fn::shake128, 34, 368}, {fn::shake128, 34, 368},
       {fn::shake128, 34, 368}, {fn::shake128, 34, 368}, {fn::shake256, 64, 64},
       {fn::shake256, 48, 64}, {fn::shake128, 34, 336}},
      // Lanes absorbing, padding (domain and final bit in one byte) and
      // squeezing in the same rounds, with jobs handing over mid-run.
      {{fn::shake256, 135, 300}, {fn::shake128, 1, 500}, {fn::sha3_256, 500, 32},
       {fn::shake128, 335, 1}, {fn::shake256, 0, 136}, {fn::sha3_256, 271, 32},
       {fn::shake128, 167, 170}},
  };
  for (size_t t = 0; t < tables.size(); t++) {
    SCOPED_TRACE("table " + std::to_string(t));
    run_and_compare(tables[t], static_cast<unsigned>(t));
  }
}

}  // namespace
