// Seed trees, reveal paths, the message digest and the hidden indices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "aimer/params.h"
#include "aimer/hash.h"

namespace {

template <typename T>
class AimerTree : public ::testing::Test {};
using Variants = ::testing::Types<aimer_params_128f, aimer_params_128s, aimer_params_256f>;
// The typed tests run on the 128f, 128s and 256f parameter sets.
TYPED_TEST_SUITE(AimerTree, Variants, ::testing::internal::DefaultNameGenerator);

// The salt is bytes 0 to B-1 and the root is 0xA0 + k. The tree holds 2N - 1 nodes of B bytes;
// node k (counting from 1) sits at offset (k - 1) B, and the leaves are nodes N to 2N - 1.
template <class P>
std::vector<uint8_t> make_tree(uint8_t *salt, unsigned r) {
  uint8_t root[P::B];
  for (unsigned k = 0; k < P::B; ++k) {
    salt[k] = static_cast<uint8_t>(k);
    root[k] = static_cast<uint8_t>(0xA0 + k);
  }
  std::vector<uint8_t> tree((2 * P::N - 1) * P::B);
  aimer_expand_tree<P>(tree.data(), salt, r, root);
  return tree;
}

TYPED_TEST(AimerTree, NodeExpansionInput) {
  using P = TypeParam;
  uint8_t salt[P::B];
  const std::vector<uint8_t> tree = make_tree<P>(salt, 3);
  // Node 1's children: XOF(0x04 || salt || r || 1 || root).
  std::vector<uint8_t> in = {0x04};
  in.insert(in.end(), salt, salt + P::B);
  in.push_back(3);
  in.push_back(1);
  in.insert(in.end(), tree.begin(), tree.begin() + P::B);
  uint8_t want[2 * P::B];
  if (P::xof_shake128) shake128(want, sizeof want, in.data(), in.size());
  else shake256(want, sizeof want, in.data(), in.size());
  EXPECT_EQ(std::memcmp(want, tree.data() + P::B, 2 * P::B), 0);
}

TYPED_TEST(AimerTree, ExtremePathsAndReconstruction) {
  using P = TypeParam;
  constexpr unsigned N = P::N, B = P::B, D = P::log2_N;
  uint8_t salt[B];
  const unsigned r = 5;
  const std::vector<uint8_t> tree = make_tree<P>(salt, r);
  // node() maps a 1-based heap index to its B bytes; the children of node k are 2k and 2k + 1.
  auto node = [&](unsigned k) { return tree.data() + (k - 1) * B; };
  uint8_t path[D * B];

  // Hidden party 0: nodes N + 1, N/2 + 1, ..., 3.  Hidden N - 1: 2N - 2, N - 2, ..., 2.
  aimer_reveal_path<P>(path, tree.data(), 0);
  // Party 0 is leaf N. At depth d its ancestor is N >> d, and that ancestor's sibling (N >> d) + 1
  // is revealed; for N = 16 this gives 17, 9, 5, 3.
  for (unsigned d = 0; d < D; ++d)
    EXPECT_EQ(std::memcmp(path + d * B, node((N >> d) + 1), B), 0) << d;
  aimer_reveal_path<P>(path, tree.data(), N - 1);
  // Party N - 1 is leaf 2N - 1. Its ancestor at depth d is (2N - 1) >> d, and the sibling is one
  // less; for N = 16 this gives 30, 14, 6, 2.
  for (unsigned d = 0; d < D; ++d)
    EXPECT_EQ(std::memcmp(path + d * B, node(((2 * N - 1) >> d) - 1), B), 0) << d;

  // The rebuilt tree omits the root, so node k sits at (k - 2) B, and leaf N + p sits at (N + p -
  // 2) B.
  std::vector<uint8_t> nodes((2 * N - 2) * B);
  for (unsigned hidden = 0; hidden < N; ++hidden) {
    std::fill(nodes.begin(), nodes.end(), 0);
    aimer_reveal_path<P>(path, tree.data(), hidden);
    aimer_reconstruct_tree<P>(nodes.data(), salt, r, path, hidden);
    // The buffer is zeroed before each rebuild. Every leaf except the hidden one must come back,
    // and the hidden one must not.
    for (unsigned p = 0; p < N; ++p) {
      const bool equal = std::memcmp(nodes.data() + (N + p - 2) * B, node(N + p), B) == 0;
      EXPECT_EQ(equal, p != hidden) << "hidden " << hidden << " party " << p;
    }
  }
}

TYPED_TEST(AimerTree, DigestBindsContextWithItsLength) {
  using P = TypeParam;
  constexpr unsigned B = P::B;
  uint8_t pk[2 * B], mu[2 * B], mu2[2 * B], want[2 * B];
  for (unsigned k = 0; k < 2 * B; ++k) pk[k] = static_cast<uint8_t>(k * 3);
  const uint8_t msg[3] = {'a', 'b', 'c'};
  static const uint8_t empty[1] = {0};
  aimer_hash_message<P>(mu, pk, empty, 0, msg, sizeof msg);
  // The digest input is the prefix byte, the 2B public key, the context length byte, the context,
  // and then the message.
  std::vector<uint8_t> in = {P::digest_prefix};
  in.insert(in.end(), pk, pk + 2 * B);
  in.push_back(0);  // the length byte of the empty context
  in.insert(in.end(), msg, msg + sizeof msg);
  if (P::xof_shake128) shake128(want, sizeof want, in.data(), in.size());
  else shake256(want, sizeof want, in.data(), in.size());
  EXPECT_EQ(std::memcmp(mu, want, sizeof mu), 0);

  // Moving a byte between context and message changes the digest.
  aimer_hash_message<P>(mu2, pk, msg, 1, msg + 1, 2);
  EXPECT_NE(std::memcmp(mu, mu2, sizeof mu), 0);
  std::vector<uint8_t> ctx(255, 0x5C);
  aimer_hash_message<P>(mu2, pk, ctx.data(), ctx.size(), msg, sizeof msg);
  EXPECT_NE(std::memcmp(mu, mu2, sizeof mu), 0);
}

TYPED_TEST(AimerTree, HiddenIndicesKeepTheLowBits) {
  using P = TypeParam;
  uint8_t h2[2 * P::B], bytes[P::tau];
  for (unsigned k = 0; k < sizeof h2; ++k) h2[k] = static_cast<uint8_t>(0xF0 ^ k);
  if (P::xof_shake128) shake128(bytes, sizeof bytes, h2, sizeof h2);
  else shake256(bytes, sizeof bytes, h2, sizeof h2);
  unsigned hidden[P::tau];
  aimer_hidden_indices<P>(hidden, h2);
  // Each hidden index is the matching XOF byte of h2 reduced modulo N; with N = 16, a byte 0x93
  // would give 3.
  for (unsigned r = 0; r < P::tau; ++r) EXPECT_EQ(hidden[r], bytes[r] % P::N);
}

}  // namespace
