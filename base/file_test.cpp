/*
 * Tests the file helpers against a fresh temporary directory for each test, created in SetUp by
 * MkdirTemp and removed in TearDown by RemoveAll.
 */
#include "base/file.h"

#include <gtest/gtest.h>

#include "base/path.h"

namespace base {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = MkdirTemp("", "base-file-test-*");
    ASSERT_TRUE(d) << d.error().Message();
    dir_ = *d;
  }
  void TearDown() override { (void)RemoveAll(dir_); }
  std::string dir_;
};

TEST_F(FileTest, AtomicWriteReplacesAndLeavesNoTemp) {
  std::string p = path::Join(dir_, "settings.json");
  ASSERT_TRUE(WriteFile(p, "old"));
  ASSERT_TRUE(WriteFileAtomic(p, "new content"));
  EXPECT_EQ(ReadFile(p).value(), "new content");
  // Only the target remains, showing that WriteFileAtomic left no temporary file in the directory.
  EXPECT_EQ(ListDir(dir_).value(), std::vector<std::string>{"settings.json"});
}

TEST_F(FileTest, ErrorsCarryOsCodes) {
  auto r = ReadFile(path::Join(dir_, "missing"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(IsNotExist(r.error()));
  auto t = CreateTemp(dir_, "x-*.tmp");
  ASSERT_TRUE(t);
  // Opening the name CreateTemp just made, again with kWriteExclusive, must fail with an "exists"
  // code.
  auto again = File::Open(t->path, OpenMode::kWriteExclusive);
  ASSERT_FALSE(again);
  EXPECT_TRUE(IsExist(again.error()));
}

TEST_F(FileTest, AppendCreatesThenAddsAtTheEndOfEveryWriter) {
  std::string p = path::Join(dir_, "log.jsonl");
  auto a = File::Open(p, OpenMode::kAppend).value();
  auto b = File::Open(p, OpenMode::kAppend).value();
  ASSERT_TRUE(a.Write("one\n"));
  ASSERT_TRUE(b.Write("two\n"));  // not over "one": b writes at the end too
  ASSERT_TRUE(a.Write("three\n"));
  ASSERT_TRUE(a.Close());
  ASSERT_TRUE(b.Close());
  // Both handles append at the end, so the lines appear in call order even though they were
  // written through two open files.
  EXPECT_EQ(ReadFile(p).value(), "one\ntwo\nthree\n");
}

TEST_F(FileTest, MkdirAllRemoveAllAndStat) {
  std::string deep = path::Join({dir_, "a", "b", "c"});
  ASSERT_TRUE(MkdirAll(deep));
  ASSERT_TRUE(MkdirAll(deep));  // idempotent
  ASSERT_TRUE(WriteFile(path::Join(deep, "f.bin"), std::string(70000, 'x')));
  auto info = Lstat(path::Join(deep, "f.bin"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, FileType::kFile);
  EXPECT_EQ(info->size, 70000);
  auto f = File::Open(path::Join(deep, "f.bin"), OpenMode::kRead).value();
  char buf[4];
  // 69996 + 4 is exactly the size of 70000, so the last four bytes are read; at 69998 only two
  // bytes remain and ReadFullAt fails.
  ASSERT_TRUE(f.ReadFullAt(buf, 4, 69996));
  EXPECT_FALSE(f.ReadFullAt(buf, 4, 69998));
  ASSERT_TRUE(f.Close());
  EXPECT_FALSE(Remove(path::Join(dir_, "a")));  // not empty
  ASSERT_TRUE(RemoveAll(path::Join(dir_, "a")));
  EXPECT_TRUE(IsNotExist(Lstat(path::Join(dir_, "a")).error()));
  EXPECT_TRUE(RemoveAll(path::Join(dir_, "a")));  // missing is fine
}

}  // namespace
}  // namespace base
