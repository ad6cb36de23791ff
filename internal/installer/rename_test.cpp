#include "internal/installer/rename.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumio::installer {
namespace {

base::Error Win32Err(int code) { return base::Error::Os(base::OsCodeKind::kWin32, code, "e"); }

TEST(RenameRetry, TransientCodes) {
  EXPECT_TRUE(isTransientRenameErr(Win32Err(5)));
  EXPECT_TRUE(isTransientRenameErr(base::Wrap("x: ", Win32Err(32))));
  EXPECT_TRUE(isTransientRenameErr(Win32Err(33)));
  EXPECT_FALSE(isTransientRenameErr(Win32Err(2)));
  EXPECT_FALSE(isTransientRenameErr(base::Error::New("no code")));
  // errno 5 (EIO) is not a sharing conflict.
  EXPECT_FALSE(isTransientRenameErr(base::Error::Os(base::OsCodeKind::kErrno, 5, "eio")));
}

TEST(RenameRetry, WaitsGrowAndStopAfterTwenty) {
  std::vector<int> waits;
  int attempts = 0;
  auto st = retryTransient(
      [&]() -> base::Status {
        ++attempts;
        return base::Fail(Win32Err(32));
      },
      [&](std::chrono::milliseconds d) { waits.push_back(static_cast<int>(d.count())); });
  ASSERT_FALSE(st);
  EXPECT_EQ(attempts, 20);
  ASSERT_EQ(waits.size(), 20u);
  int total = 0;
  for (size_t k = 0; k < waits.size(); ++k) {
    EXPECT_EQ(waits[k], 10 * static_cast<int>(k + 1));
    total += waits[k];
  }
  EXPECT_EQ(total, 2100);
}

TEST(RenameRetry, StopsOnSuccessOrPermanentError) {
  int attempts = 0;
  auto ok = retryTransient(
      [&]() -> base::Status {
        return ++attempts < 3 ? base::Status(base::Fail(Win32Err(5))) : base::Status();
      },
      [](std::chrono::milliseconds) {});
  EXPECT_TRUE(ok);
  EXPECT_EQ(attempts, 3);
  attempts = 0;
  auto missing = retryTransient(
      [&]() -> base::Status {
        ++attempts;
        return base::Fail(Win32Err(2));
      },
      [](std::chrono::milliseconds) {});
  EXPECT_FALSE(missing);
  EXPECT_EQ(attempts, 1);
}

}  // namespace
}  // namespace lumio::installer
