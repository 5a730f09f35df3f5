// Each NTRU+ variant reproduces its shared known-answer record byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "binding/registry.h"
#include "support/kat.h"

namespace {

// First line where two record texts differ, for a readable failure.
std::string first_difference(const std::string &a, const std::string &b) {
  // Walks both texts one line at a time from pos; at the first unequal line it returns both
  // versions cut to 80 characters, and otherwise an empty string when the lengths also match.
  size_t pos = 0;
  while (pos < a.size() && pos < b.size()) {
    size_t ea = a.find('\n', pos), eb = b.find('\n', pos);
    // When find returns npos the count npos - pos is huge, and substr clamps it, so a last line
    // without a newline is taken whole.
    std::string la = a.substr(pos, ea - pos), lb = b.substr(pos, eb - pos);
    if (la != lb) return "got:      " + la.substr(0, 80) + "...\nexpected: " + lb.substr(0, 80) + "...";
    if (ea == std::string::npos || eb == std::string::npos) break;
    pos = ea + 1;
  }
  return a.size() == b.size() ? "" : "texts differ in length";
}

class NtrupKat : public ::testing::TestWithParam<const char *> {};

TEST_P(NtrupKat, MatchesRecord) {
  const kem_scheme *row = find_kem_scheme(GetParam());
  ASSERT_NE(row, nullptr);
  std::string reference = kat_reference(row->id);
  ASSERT_FALSE(reference.empty());
  std::string err;
  std::string text = kat_kem_records(*row, 1, &err);
  ASSERT_TRUE(err.empty()) << err;
  EXPECT_TRUE(text == reference) << first_difference(text, reference);
}

INSTANTIATE_TEST_SUITE_P(All, NtrupKat, ::testing::Values("NTRU+768", "NTRU+864", "NTRU+1152"),
                         [](const auto &info) {
                           std::string n = info.param;
                           // Test names drop the five-character prefix "NTRU+", so the cases are
                           // named 768, 864 and 1152.
                           return n.substr(5);
                         });

}  // namespace
