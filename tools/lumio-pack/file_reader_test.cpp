/*
 * Tests Prefetcher on real files in a temporary folder. It checks that every file arrives whole
 * and in list order even with a tiny queue. It also checks that growth, a missing file and a
 * failing sink give the documented errors and stop the reader.
 */
#include "tools/lumio-pack/file_reader.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/path.h"

namespace lumio::pack {
namespace {

class PrefetcherTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = base::MkdirTemp("", "prefetch-test-*").value(); }
  void TearDown() override { (void)base::RemoveAll(dir_); }
  Prefetcher::File Put(const std::string& name, const std::string& data) {
    std::string p = base::path::Join(dir_, name);
    EXPECT_TRUE(base::WriteFile(p, data));
    return {p, data.size()};
  }
  static base::Status Collect(Prefetcher& r, std::string& out) {
    out.clear();
    return r.Next([&](std::string_view d) {
      out += d;
      return base::Status{};
    });
  }
  std::string dir_;
};

TEST_F(PrefetcherTest, DeliversEveryFileInOrder) {
  // 3 MiB plus 5 bytes gives three full chunks and one 5-byte chunk. The position-based pattern
  // exposes any chunk delivered out of order.
  std::string big(3 * (1 << 20) + 5, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  std::vector<std::pair<std::string, std::string>> want = {
      {"a", "first"}, {"big", big}, {"empty", ""}, {"z", "last"}};
  std::vector<Prefetcher::File> files;
  for (const auto& [name, data] : want) files.push_back(Put(name, data));
  Prefetcher r(files, 2);  // little room: the reader waits for the packer
  std::string got;
  for (const auto& [name, data] : want) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Collect(r, got));
    EXPECT_EQ(got, data);
  }
}

TEST_F(PrefetcherTest, Failures) {
  auto ok = Put("ok", "fine");
  auto grown = Put("grown", "longer than listed");
  // The file holds 18 bytes but is listed as 4, so its first chunk trips the growth check.
  grown.size = 4;
  Prefetcher r({ok, grown, Put("after", "x")});
  std::string got;
  ASSERT_TRUE(Collect(r, got));
  auto st = Collect(r, got);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), grown.path + ": file grew while it was being packed");
  EXPECT_EQ(Collect(r, got).error().Message(), "reading stopped after an earlier failure");

  Prefetcher missing({{base::path::Join(dir_, "missing"), 1}});
  EXPECT_TRUE(base::IsNotExist(Collect(missing, got).error()));

  // A packer that gives up early leaves the reader waiting for room; it stops.
  std::vector<Prefetcher::File> many(50, Put("chunk", std::string(1 << 20, 'c')));
  // With room for one chunk the reader blocks almost at once. The test passes only if the
  // destructor can stop it while it waits in Push.
  Prefetcher early(many, 1);
  ASSERT_TRUE(Collect(early, got));
  auto refused = early.Next([](std::string_view) { return base::Status(base::Fail("full")); });
  EXPECT_EQ(refused.error().Message(), "full");
}

}  // namespace
}  // namespace lumio::pack
