// Each variant reproduces its shared known-answer record byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "binding/registry.h"
#include "support/kat.h"

namespace {

// The first line where two record texts part, for a readable failure.
std::string first_difference(const std::string &a, const std::string &b) {
  // Walks both texts one line at a time from the same offset and reports the first unequal pair.
  // If one text ends while the lines read so far are equal, it reports a length difference. It is
  // only called on texts that differ.
  size_t start = 0;
  while (true) {
    size_t ea = a.find('\n', start), eb = b.find('\n', start);
    std::string la = a.substr(start, ea == std::string::npos ? std::string::npos : ea - start);
    std::string lb = b.substr(start, eb == std::string::npos ? std::string::npos : eb - start);
    if (la != lb) return "got      " + la + "\nexpected " + lb;
    if (ea == std::string::npos || eb == std::string::npos) return "length differs";
    start = ea + 1;
  }
}

class SmaugKat : public ::testing::TestWithParam<const char *> {};

TEST_P(SmaugKat, MatchesRecord) {
  const kem_scheme *row = find_kem_scheme(GetParam());
  ASSERT_NE(row, nullptr);
  std::string reference = kat_reference(GetParam());
  ASSERT_FALSE(reference.empty());
  std::string error;
  // Builds one record with the scheme's own entry points. A non-empty error string means
  // generation itself failed, not the comparison.
  std::string text = kat_kem_records(*row, 1, &error);
  ASSERT_TRUE(error.empty()) << error;
  if (text != reference) ADD_FAILURE() << first_difference(text, reference);
}

INSTANTIATE_TEST_SUITE_P(Variants, SmaugKat,
                         ::testing::Values("SMAUG-T128", "SMAUG-T192", "SMAUG-T256", "TiMER"),
                         [](const auto &info) {
                           // gtest parameter names allow only letters, digits and underscores, so
                           // "SMAUG-T128" becomes "SMAUG_T128".
                           std::string n = info.param;
                           for (auto &ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
