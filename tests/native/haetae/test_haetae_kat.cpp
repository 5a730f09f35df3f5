// Known-answer records of the three modes, byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "binding/registry.h"
#include "support/kat.h"

namespace {

// Walks both texts line by line. It returns an empty string only when both run out at the same
// line. Otherwise it gives the 1-based line number and up to 200 characters of each side.
std::string first_difference(const std::string &got, const std::string &want) {
  std::istringstream a(got), b(want);
  std::string la, lb;
  int line = 0;
  while (true) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    ++line;
    if (!ha && !hb) return "";
    if (!ha || !hb || la != lb)
      return "line " + std::to_string(line) + "\n got: " + la.substr(0, 200) +
             "\nwant: " + lb.substr(0, 200);
  }
}

class HaetaeKat : public ::testing::TestWithParam<const char *> {};

TEST_P(HaetaeKat, MatchesReferenceRecords) {
  const sig_scheme *scheme = find_sig_scheme(GetParam());
  ASSERT_NE(scheme, nullptr);
  const std::string want = kat_reference(GetParam());
  // An empty reference would make the comparison prove nothing, so the test stops there.
  ASSERT_FALSE(want.empty());
  std::string err;
  const std::string got = kat_sig_records(*scheme, 1, &err);
  // Any error text from generating the records fails the test, even if the records themselves
  // match.
  EXPECT_EQ(err, "");
  EXPECT_EQ(first_difference(got, want), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, HaetaeKat,
                         ::testing::Values("haetae-mode2", "haetae-mode3", "haetae-mode5"));

}  // namespace
