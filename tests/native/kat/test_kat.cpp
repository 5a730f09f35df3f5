// Every variant reproduces its shared known-answer record byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "support/kat.h"

namespace {

template <typename Row, typename Gen>
void check_record(const Row &row, Gen generate) {
  std::string reference = kat_reference(row.id);
  ASSERT_FALSE(reference.empty()) << "no record for " << row.id;
  std::string error;
  std::string text = generate(row, 1, &error);
  ASSERT_TRUE(error.empty()) << row.id << ": " << error;
  EXPECT_TRUE(text == reference) << row.id << " differs from its record";
}

}  // namespace

class SigKat : public ::testing::TestWithParam<size_t> {};
class KemKat : public ::testing::TestWithParam<size_t> {};

TEST_P(SigKat, MatchesRecord) {
  check_record(sig_scheme_table[GetParam()], kat_sig_records);
}
TEST_P(KemKat, MatchesRecord) {
  check_record(kem_scheme_table[GetParam()], kat_kem_records);
}

INSTANTIATE_TEST_SUITE_P(All, SigKat, ::testing::Range<size_t>(0, sig_scheme_count),
                         [](const auto &info) {
                           std::string n = sig_scheme_table[info.param].id;
                           for (auto &ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });
INSTANTIATE_TEST_SUITE_P(All, KemKat, ::testing::Range<size_t>(0, kem_scheme_count),
                         [](const auto &info) {
                           std::string n = kem_scheme_table[info.param].id;
                           for (auto &ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });
