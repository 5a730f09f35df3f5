// Each AIMer variant reproduces its shared known-answer record byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "binding/registry.h"
#include "support/kat.h"

namespace {

// Six variants: three security levels, each in an f and an s form.
const char *const kIds[] = {"aimer-128f", "aimer-128s", "aimer-192f",
                            "aimer-192s", "aimer-256f", "aimer-256s"};

class AimerKat : public ::testing::TestWithParam<const char *> {};

TEST_P(AimerKat, MatchesRecord) {
  const sig_scheme *row = find_sig_scheme(GetParam());
  ASSERT_NE(row, nullptr);
  std::string reference = kat_reference(GetParam());
  ASSERT_FALSE(reference.empty());
  std::string error;
  // One record is generated and compared with the stored reference text.
  std::string text = kat_sig_records(*row, 1, &error);
  ASSERT_TRUE(error.empty()) << error;
  if (text == reference) return;
  // On a mismatch, the texts are walked line by line and the first differing line and column are
  // reported, showing up to 60 characters of each.
  size_t line = 0, pos = 0;
  while (pos < text.size() && pos < reference.size()) {
    size_t a = text.find('\n', pos), b = reference.find('\n', pos);
    std::string la = text.substr(pos, a - pos), lb = reference.substr(pos, b - pos);
    if (la != lb) {
      size_t c = 0;
      while (c < la.size() && c < lb.size() && la[c] == lb[c]) ++c;
      FAIL() << "line " << line << " differs at column " << c << ":\n  got  "
             << la.substr(0, 60) << "\n  want " << lb.substr(0, 60);
    }
    pos = a + 1;
    ++line;
  }
  // Reached when every compared line matched but one text ran out first.
  FAIL() << "lengths differ";
}

// Test names may not contain the hyphens in the ids, so every non-alphanumeric character becomes
// an underscore.
INSTANTIATE_TEST_SUITE_P(All, AimerKat, ::testing::ValuesIn(kIds),
                         [](const auto &info) {
                           std::string n = info.param;
                           for (auto &ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
