/*
 * Checks both digests against known values for empty, short and million-byte inputs. Checks that
 * feeding data in uneven pieces gives the one-shot digest and that Finish restarts the state.
 * Checks that two random draws differ from each other and from all zeros.
 */
#include "base/crypto.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(CryptoTest, KnownDigests) {
  struct Case {
    std::string input;
    const char* sha1;
    const char* sha256;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexLower(Sha1Of(c.input)), c.sha1);
    EXPECT_EQ(HexLower(Sha256Of(c.input)), c.sha256);
  }
}

TEST(CryptoTest, IncrementalEqualsOneShotAndRestarts) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>(i * 7));
  Sha1 s1;
  Sha256 s256;
  // Step sizes stay in 1 to 257 and run 1, 4, 13, 40, 121, 107, and so on, so pieces of many
  // lengths are fed, including ones that cross block boundaries.
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 257 + 1) {
    std::string_view piece = std::string_view(data).substr(at, step);
    s1.Update(piece);
    s256.Update(piece);
  }
  EXPECT_EQ(s1.Finish(), Sha1Of(data));
  EXPECT_EQ(s256.Finish(), Sha256Of(data));
  // After Finish the object starts over.
  s1.Update("abc");
  EXPECT_EQ(HexLower(s1.Finish()), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(CryptoTest, RandomBytesDiffer) {
  std::array<uint8_t, 32> a{}, b{};
  ASSERT_TRUE(RandomBytes(a));
  ASSERT_TRUE(RandomBytes(b));
  // Two independent 32-byte draws are not expected to match.
  EXPECT_NE(a, b);
  EXPECT_NE(a, (std::array<uint8_t, 32>{}));
}

}  // namespace
}  // namespace base
