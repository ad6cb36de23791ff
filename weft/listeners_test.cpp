/*
 * Unit tests for the ordered listener lists and Preventable events: firing order and once entries,
 * changes made from inside a callback, removers that outlive their list, and a cancel flag the
 * firer reads after every listener has run.
 */
#include "weft/listeners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace weft {
namespace {

TEST(Listeners, FireInOrderAndDropOnceEntries) {
  listeners<void(int)> l;
  std::vector<std::string> got;
  l.add([&](int v) { got.push_back("a" + std::to_string(v)); });
  l.add([&](int v) { got.push_back("once" + std::to_string(v)); }, true);
  l.add([&](int v) { got.push_back("c" + std::to_string(v)); });
  l.fire(1);
  l.fire(2);
  // The once entry is called on the first fire only, so the second fire yields just a2 and c2.
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "once1", "c1", "a2", "c2"}));
  EXPECT_EQ(l.len(), 2u);
}

TEST(Listeners, ChangesDuringFireApplyFromTheNextFire) {
  listeners<void()> l;
  int first = 0, second = 0, added = 0;
  remover removeSecond;
  l.add([&] {
    ++first;
    removeSecond();  // removed mid-fire: still called this time
    l.add([&] { ++added; });
  });
  removeSecond = l.add([&] { ++second; });
  l.fire();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  // The listener added during the first fire is not in that fire's snapshot, so it first runs on
  // the second fire.
  EXPECT_EQ(added, 0);
  l.fire();
  EXPECT_EQ(second, 1);
  EXPECT_EQ(added, 1);
}

TEST(Listeners, RemoverDeletesOnlyItsEntryAndOutlivesTheList) {
  remover r;
  {
    listeners<void()> l;
    int a = 0, b = 0;
    r = l.add([&] { ++a; });
    l.add([&] { ++b; });
    r();
    r();  // a second call finds nothing to delete
    l.fire();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
  }
  r();  // the list is gone; nothing happens
}

TEST(Preventable, ListenersAllRunAndTheFirerReadsTheAnswer) {
  listeners<void(QuitEvent&)> l;
  int after = 0;
  l.add([](QuitEvent& e) { e.PreventDefault(); });
  l.add([&](QuitEvent&) { ++after; });
  QuitEvent e;
  l.fire(e);
  EXPECT_TRUE(e.DefaultPrevented());
  EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace weft
