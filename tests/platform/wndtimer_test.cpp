// Window timers: ids, restart, stop, lifetime and the period clamp.
#include "platform/wndtimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/wait.h"

namespace {
struct Window {
  std::unique_ptr<QObject> obj = std::make_unique<QObject>();
  std::vector<UINT> fired;
  CWndTimers* timers = new CWndTimers(obj.get(), [this](UINT id) { fired.push_back(id); });
  int Count(UINT id) const {
    int n = 0;
    for (UINT f : fired) n += f == id;
    return n;
  }
};
}  // namespace

TEST(WndTimer, FiresRepeatedlyWithItsIdUntilKilled) {
  Window w;
  w.timers->SetTimer(2, 20);
  w.timers->SetTimer(3, 5000);
  EXPECT_TRUE(w.timers->IsActive(2));
  EXPECT_EQ(w.timers->Interval(2), 20);
  ASSERT_TRUE(WaitUntil([&] { return w.Count(2) >= 2; }));
  EXPECT_EQ(w.Count(3), 0);

  w.timers->KillTimer(2);
  EXPECT_FALSE(w.timers->IsActive(2));
  EXPECT_EQ(w.timers->Interval(2), -1);
  const size_t firedAtKill = w.fired.size();
  PumpEvents(100);
  EXPECT_EQ(w.fired.size(), firedAtKill);
  w.timers->KillTimer(7);  // unknown id: nothing
}

TEST(WndTimer, SetTimerAgainRestartsTheCountdown) {
  Window w;
  w.timers->SetTimer(2, 300);
  for (int i = 0; i < 8; ++i) {  // 8 x 50 ms, each restarting a 300 ms timer
    PumpEvents(50);
    w.timers->SetTimer(2, 300);
  }
  EXPECT_EQ(w.Count(2), 0);
  // A new period replaces the old one.
  w.timers->SetTimer(2, 20);
  EXPECT_EQ(w.timers->Interval(2), 20);
  EXPECT_TRUE(WaitUntil([&] { return w.Count(2) >= 1; }));
}

TEST(WndTimer, TimersDieWithTheirWindow) {
  Window w;
  w.timers->SetTimer(2, 10);
  w.obj.reset();  // deletes the table and its timers
  PumpEvents(60);
  EXPECT_TRUE(w.fired.empty());
}

TEST(WndTimer, PeriodIsClampedToThePlatformRange) {
  Window w;
  w.timers->SetTimer(2, 0);
  EXPECT_EQ(w.timers->Interval(2), 10);
  w.timers->SetTimer(3, 0xFFFFFFFFu);
  EXPECT_EQ(w.timers->Interval(3), 0x7FFFFFFF);
  // A 0 ms timer runs at 10 ms: it cannot fire on every turn of the loop.
  PumpEvents(100);
  EXPECT_GE(w.Count(2), 1);
  EXPECT_LE(w.Count(2), 12);
}
