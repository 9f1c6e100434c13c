// The clock and sleep of the Windows backend.
#include <gtest/gtest.h>

#include "platform/FSPlatformClock.h"

namespace {

TEST(FSWinClock, TickCountNeverGoesBackAndFollowsSleep) {
  uint64_t Previous = FSPlatformTickCountGet();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t Now = FSPlatformTickCountGet();
    ASSERT_GE(Now, Previous);
    Previous = Now;
  }
  const uint64_t Start = FSPlatformTickCountGet();
  FSPlatformSleep(100);
  const uint64_t Slept = FSPlatformTickCountGet() - Start;
  // The tick count moves in steps of up to about 16 ms.
  EXPECT_GE(Slept, 100u - 16u);
}

}  // namespace
