// Every variant reproduces its shared known-answer record byte for byte.  The
// registry tables drive the cases, so a variant added there is checked here.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/kat.h"

namespace {

// The first line where two record texts part, for a readable failure.
std::string first_difference(const std::string &got, const std::string &want) {
  size_t start = 0;
  for (int line = 1;; line++) {
    const size_t eg = got.find('\n', start), ew = want.find('\n', start);
    // A count of npos takes the rest of the text, so a last line without a trailing newline is
    // still compared whole.
    const std::string lg = got.substr(start, eg == std::string::npos ? eg : eg - start);
    const std::string lw = want.substr(start, ew == std::string::npos ? ew : ew - start);
    if (lg != lw || (eg == std::string::npos) != (ew == std::string::npos))
      return "line " + std::to_string(line) + "\n  got:  " + lg.substr(0, 120) +
             "\n  want: " + lw.substr(0, 120);
    // Both texts ended on the same equal line, so the empty string means no difference.
    if (eg == std::string::npos) return "";
    start = eg + 1;
  }
}

template <typename Row, typename Gen>
void check_record(const Row &row, Gen generate) {
  const std::string reference = kat_reference(row.id);
  // Stops the case before generating anything when the registry id has no stored record.
  ASSERT_FALSE(reference.empty()) << "no record for " << row.id;
  std::string error;
  const std::string text = generate(row, 1, &error);
  ASSERT_TRUE(error.empty()) << row.id << ": " << error;
  // Comparing with == keeps the two long texts out of the message; only the first differing line,
  // cut to 120 characters, is printed.
  EXPECT_TRUE(text == reference) << row.id << " differs from its record at "
                                 << first_difference(text, reference);
}

std::string test_name(const char *id) {
  std::string n = id;
  // The cast avoids passing a negative char to isalnum. Test names may hold only letters, digits
  // and underscores.
  for (auto &ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class SigKat : public ::testing::TestWithParam<size_t> {};
class KemKat : public ::testing::TestWithParam<size_t> {};

TEST_P(SigKat, MatchesRecord) {
  check_record(sig_scheme_table[GetParam()], kat_sig_records);
}
TEST_P(KemKat, MatchesRecord) {
  check_record(kem_scheme_table[GetParam()], kat_kem_records);
}

// The half-open range gives one case per table row, indices 0 to count - 1.
INSTANTIATE_TEST_SUITE_P(All, SigKat, ::testing::Range<size_t>(0, sig_scheme_count),
                         [](const auto &info) { return test_name(sig_scheme_table[info.param].id); });
INSTANTIATE_TEST_SUITE_P(All, KemKat, ::testing::Range<size_t>(0, kem_scheme_count),
                         [](const auto &info) { return test_name(kem_scheme_table[info.param].id); });

}  // namespace
