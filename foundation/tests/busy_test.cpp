/*
 * Checks that CBusyGuard holders add up in one count across nested scopes and threads, and that
 * the rescan flag and the device-change event number read back as expected.
 */
#include "foundation/busy.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

TEST(Busy, EachHolderKeepsTheProgramBusyUntilItEnds) {
  EXPECT_EQ(IsBusy(), 0);
  std::optional<CBusyGuard> progress;
  {
    CBusyGuard player;
    progress.emplace();
    EXPECT_EQ(GetBusyCount(), 2);
    progress.reset();  // one holder ending leaves the other's busy state
    EXPECT_EQ(IsBusy(), 1);
  }
  EXPECT_EQ(IsBusy(), 0);
}

TEST(Busy, HoldersOnSeveralThreadsBalance) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      // Each guard ends with its own iteration, so the threads run 4000 paired changes at once;
      // the count returns to zero only if none is lost.
      for (int i = 0; i < 1000; ++i) CBusyGuard guard;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(GetBusyCount(), 0);
}

TEST(Busy, RescanPendingAndTheDeviceChangeEvent) {
  SetRescanPending(1);
  EXPECT_EQ(IsRescanPending(), 1);
  SetRescanPending(0);
  EXPECT_EQ(IsRescanPending(), 0);
  EXPECT_GT(DeviceChangeEventType(), 1000);
  EXPECT_EQ(DeviceChangeEventType(), DeviceChangeEventType());
}
