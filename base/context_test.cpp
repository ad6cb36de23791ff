/*
 * Checks that cancel reaches descendants but not ancestors, and that a child of a canceled context
 * starts done. Also checks that WaitFor ends early with the matching sentinel on a deadline or on
 * a cancel from another thread, while on Background it just sleeps.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <thread>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelPropagatesToChildrenNotParents) {
  Context parent = Context::WithCancel(Context::Background());
  Context child = Context::WithCancel(parent);
  // The one-hour timeout has not passed, so the Canceled checked below can only come from the
  // child's cancel.
  Context grandchild = Context::WithTimeout(child, 1h);
  EXPECT_TRUE(child.Err().IsNull());
  child.Cancel();
  EXPECT_TRUE(Is(child.Err(), Canceled()));
  EXPECT_TRUE(Is(grandchild.Err(), Canceled()));
  EXPECT_TRUE(parent.Err().IsNull());
  // A child made from a canceled parent starts canceled.
  EXPECT_TRUE(Context::WithCancel(child).Done());
}

TEST(Context, DeadlineAndWait) {
  Context c = Context::WithTimeout(Context::Background(), 20ms);
  EXPECT_TRUE(Is(c.WaitFor(10s), DeadlineExceeded()));
  EXPECT_EQ(c.Err().Message(), "context deadline exceeded");

  Context w = Context::WithCancel(Context::Background());
  std::jthread t([&] {
    std::this_thread::sleep_for(10ms);
    w.Cancel();
  });
  EXPECT_TRUE(Is(w.WaitFor(10s), Canceled()));
  EXPECT_TRUE(Context::Background().WaitFor(1ms).IsNull());
}

}  // namespace
}  // namespace base
