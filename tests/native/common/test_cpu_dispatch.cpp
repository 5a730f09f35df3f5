// The dispatch decisions: each zelm_use_* query against the rule it stands
// for (the CPU has the feature and no forcing switch forbids it), and the
// first query made by several threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/cpu.h"

namespace {

// Every decision, in the order of the rules below.
std::vector<bool> decisions() {
  return {zelm_use_bmi2(),  zelm_use_avx2(), zelm_use_avx512vl(), zelm_use_avx512ifma(),
          zelm_use_pclmul(), zelm_use_gfni(), zelm_use_neon(),     zelm_use_sha3(),
          zelm_use_pmull()};
}

std::vector<bool> rules() {
  const bool portable = zelm_force_portable(), avx2_only = zelm_force_avx2();
  const bool avx512vl = zelm_cpu_has_avx512vl() && !portable && !avx2_only;
  const bool avx2 = zelm_cpu_has_avx2() && !portable;
  return {zelm_cpu_has_bmi2() && !portable,
          avx2,
          avx512vl,
          zelm_cpu_has_avx512ifma() && avx512vl,
          zelm_cpu_has_pclmul() && !portable,
          zelm_cpu_has_gfni() && avx2 && !avx2_only,
          ZELM_ARM64 && !portable,
          zelm_cpu_has_sha3() && !portable,
          zelm_cpu_has_pmull() && !portable};
}

TEST(CpuDispatch, DecisionsFollowCpuAndSwitches) {
  EXPECT_EQ(decisions(), rules());
  EXPECT_NE(zelm_path_bits.load() & zelm_path_known, 0u);
}

// Threads that all find the word not yet worked out agree with each other
// and with the rules.
TEST(CpuDispatch, ConcurrentFirstQueries) {
  const std::vector<bool> want = rules();
  for (int round = 0; round < 20; ++round) {
    zelm_path_bits.store(0);
    std::vector<std::vector<bool>> got(4);
    std::vector<std::thread> threads;
    for (auto &g : got) threads.emplace_back([&g] { g = decisions(); });
    for (auto &t : threads) t.join();
    for (const auto &g : got) ASSERT_EQ(g, want) << "round " << round;
  }
}

}  // namespace
