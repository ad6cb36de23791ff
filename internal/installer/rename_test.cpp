/*
 * Tests the rename retry. Injected callbacks check which error codes count as transient, the
 * growing waits, the 20-attempt cap, and the early stop on success or on a permanent error. On
 * Windows, a real target is held open until a background thread closes it.
 */
#include "internal/installer/rename.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace lumio::installer {
namespace {

base::Error Win32Err(int code) { return base::Error::Os(base::OsCodeKind::kWin32, code, "e"); }

TEST(RenameRetry, TransientCodes) {
  EXPECT_TRUE(isTransientRenameErr(Win32Err(5)));
  // OsCode still finds the Win32 code inside an error wrapped by base::Wrap, so classification
  // sees through the added prefix.
  EXPECT_TRUE(isTransientRenameErr(base::Wrap("x: ", Win32Err(32))));
  EXPECT_TRUE(isTransientRenameErr(Win32Err(33)));
  EXPECT_FALSE(isTransientRenameErr(Win32Err(2)));
  // An error carrying no OS code is never transient.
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
    // The k-th wait is 10 × k ms (10, 20, … 200), which sums to 2100.
    EXPECT_EQ(waits[k], 10 * static_cast<int>(k + 1));
    total += waits[k];
  }
  EXPECT_EQ(total, 2100);
}

TEST(RenameRetry, StopsOnSuccessOrPermanentError) {
  int attempts = 0;
  auto ok = retryTransient(
      [&]() -> base::Status {
        // Attempts 1 and 2 fail with code 5, access denied, which is transient. The third attempt
        // succeeds, so the count is 3.
        return ++attempts < 3 ? base::Status(base::Fail(Win32Err(5))) : base::Status();
      },
      [](std::chrono::milliseconds) {});
  EXPECT_TRUE(ok);
  EXPECT_EQ(attempts, 3);
  attempts = 0;
  auto missing = retryTransient(
      [&]() -> base::Status {
        ++attempts;
        // Code 2 (file not found) is not transient, so one attempt ends the loop.
        return base::Fail(Win32Err(2));
      },
      [](std::chrono::milliseconds) {});
  EXPECT_FALSE(missing);
  EXPECT_EQ(attempts, 1);
}

#ifdef _WIN32
// A target held open without sharing (a scanner, the shell's icon cache) for
// half a second is absorbed by the retries; a missing source is not retried.
TEST(RenameRetry, AbsorbsATargetHeldOpenWithoutSharing) {
  std::string dir = base::MkdirTemp("", "rename-test-*").value();
  std::string src = base::path::Join(dir, "new.bin");
  std::string dst = base::path::Join(dir, "Uninstall.exe");
  ASSERT_TRUE(base::WriteFile(src, "new"));
  ASSERT_TRUE(base::WriteFile(dst, "old"));
  // A share mode of 0 denies all sharing, so renaming onto dst fails while this handle is open.
  HANDLE h = CreateFileW(base::Utf8ToWide(dst).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Without retries the rename fails with a sharing violation.
  auto once = base::Rename(src, dst);
  ASSERT_FALSE(once);
  EXPECT_TRUE(isTransientRenameErr(once.error())) << once.error().Message();
  // The handle closes after 500 ms. The cumulative waits reach 450 ms after nine failures and 550
  // ms after ten, so the rename succeeds at about the eleventh attempt, well inside the 2.1 s
  // budget.
  std::jthread closer([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    CloseHandle(h);
  });
  auto st = renameWithRetry(src, dst);
  EXPECT_TRUE(st) << st.error().Message();
  closer.join();
  EXPECT_EQ(base::ReadFile(dst).value(), "new");
  auto missing = renameWithRetry(base::path::Join(dir, "gone"), dst);
  ASSERT_FALSE(missing);
  // A missing source fails with code 2 and is not retried.
  EXPECT_EQ(base::OsCode(missing.error(), base::OsCodeKind::kWin32), 2);
  (void)base::RemoveAll(dir);
}
#endif

}  // namespace
}  // namespace lumio::installer
