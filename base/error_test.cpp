/*
 * Checks that wrapping concatenates messages and keeps OS codes and sentinel identity reachable
 * through the chain, and that Result and Fail carry an Error.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Error, WrapRendersPrefixAndKeepsChain) {
  static const Error kSentinel = Error::New("未找到内嵌的安装数据包");
  Error os = Error::Os(OsCodeKind::kWin32, 32, "open x: sharing violation");
  Error mid = Wrap("替换文件 a.txt 失败: ", os);
  Error top = Wrap("写入卸载程序失败：", mid);
  EXPECT_EQ(top.Message(), "写入卸载程序失败：替换文件 a.txt 失败: open x: sharing violation");
  // Code 32 sits two links below top, so this exercises OsCode walking the cause chain; no errno
  // code exists anywhere in it, hence 0.
  EXPECT_EQ(OsCode(top, OsCodeKind::kWin32), 32);
  EXPECT_EQ(OsCode(top, OsCodeKind::kErrno), 0);
  EXPECT_FALSE(Is(top, kSentinel));
  Error wrapped = Wrap("x: ", kSentinel);
  EXPECT_TRUE(Is(wrapped, kSentinel));
  EXPECT_TRUE(Is(kSentinel, kSentinel));
  // Same text is not the same error.
  EXPECT_FALSE(Is(Error::New(kSentinel.Message()), kSentinel));
  EXPECT_EQ(top.Cause().Message(), mid.Message());
  // An Os error wraps nothing, so its Cause is the null Error.
  EXPECT_TRUE(os.Cause().IsNull());
}

TEST(Error, WrapWithSuffixAndResult) {
  Error e = WrapWith("a ", Error::New("b"), " c");
  EXPECT_EQ(e.Message(), "a b c");
  Result<int> r = Fail("bad");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "bad");
}

}  // namespace
}  // namespace base
