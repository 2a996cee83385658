// The worker's lanes: one web view's long work holds no other's, each lane keeps its order, hand-backs wait
// for redrawing and go with the worker.

#include "shell/gtk/bridge/worker.hpp"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "shell/gtk/glib/source.hpp"

namespace orvelle::shell::testing {
namespace {

using gtk::Worker;

TEST(Worker, OneLanesLongWorkHoldsNoOtherLane) {
  Worker worker;
  std::atomic<bool> release{false};
  bool slowBack = false;
  bool quickBack = false;
  // The slow work busy-waits on `release`, so its lane stays occupied until the test sets it,
  // while the quick piece goes to another lane.
  worker.run("slow", [&] { while (!release) std::this_thread::sleep_for(1ms); }, [&] { slowBack = true; });
  worker.run("quick", [] {}, [&] { quickBack = true; });
  EXPECT_TRUE(spin_until([&] { return quickBack; }));
  // Checked only after the quick hand-back arrived, so the quick lane finished while the slow lane
  // was still held.
  EXPECT_FALSE(slowBack);
  release = true;
  EXPECT_TRUE(spin_until([&] { return slowBack; }));
}

TEST(Worker, ALanesPiecesRunAndHandBackInTheOrderTheyCame) {
  Worker worker;
  std::vector<int> ran;
  std::vector<int> back;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  for (int i = 0; i < 50; ++i) {
    worker.run("lane", [&, i] {
      // A nonzero count before this increment means two pieces of the lane were inside their work
      // at once; `ran` is unguarded and relies on no overlap.
      if (running.fetch_add(1) != 0) overlapped = true;
      ran.push_back(i);
      running.fetch_sub(1);
    }, [&, i] { back.push_back(i); });
  }
  // An assertion, because the indexing below would read past the end if fewer than 50 came back.
  ASSERT_TRUE(spin_until([&] { return back.size() == 50; }));
  EXPECT_FALSE(overlapped);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(back[static_cast<std::size_t>(i)], i);
  }
}

TEST(Worker, AHandBackWaitsForRedrawing) {
  Worker worker;
  std::vector<std::string> order;
  worker.run("lane", {}, [&] { order.emplace_back("hand-back"); });
  // The redraw source is added after the hand-back was queued, yet the expected order puts it
  // first.
  auto redraw = gtk::Source::idle(GDK_PRIORITY_REDRAW, [&] {
    order.emplace_back("redraw");
    return false;
  });
  ASSERT_TRUE(spin_until([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"redraw", "hand-back"}));
}

TEST(Worker, HandBacksStillDueGoWithIt) {
  bool handedBack = false;
  std::atomic<bool> worked{false};
  {
    Worker worker;
    // The scope ends only after the work has run, so the worker is destroyed while its hand-back
    // may still be due.
    worker.run("lane", [&] { worked = true; }, [&] { handedBack = true; });
    while (!worked) std::this_thread::sleep_for(1ms);
  }
  // A low-priority idle source gives the loop a chance to dispatch anything still queued before
  // handedBack is checked.
  auto later = gtk::Source::idle(G_PRIORITY_LOW, [] { return false; });
  spin_until([&] { return !later.pending(); });
  EXPECT_FALSE(handedBack);
}

}  // namespace
}  // namespace orvelle::shell::testing
