/*
 * Checks that a manual clock moves only by sleeps and advances, and that leaving a scope brings
 * back the earlier clock.
 */
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

namespace orv {

TEST(Clock, ManualClockMovesOnlyWhenToldAndSleepsAdvanceIt) {
  ManualClock manual(1000);
  ScopedClock scope(&manual);
  EXPECT_EQ(Clock().NowMs(), 1000);
  Clock().SleepMs(250);
  manual.Advance(5);
  // 1000 + 250 slept + 5 advanced.
  EXPECT_EQ(Clock().NowMs(), 1255);
  EXPECT_EQ(manual.SleepCount(), 1);
}

TEST(Clock, ScopeRestoresTheSystemClock) {
  IClock* system = &Clock();
  {
    ManualClock manual;
    ScopedClock scope(&manual);
    EXPECT_EQ(&Clock(), &manual);
  }
  EXPECT_EQ(&Clock(), system);
  int64_t a = Clock().NowMs();
  EXPECT_GE(Clock().NowMs(), a);
}

}  // namespace orv
