#include <gtest/gtest.h>

#include "platform/FSPlatformClock.h"

namespace {

TEST(FSPosixClockTest, TickCountNeverGoesBack) {
  uint64_t Previous = FSPlatformTickCountGet();
  for (int i = 0; i < 100000; ++i) {
    const uint64_t Now = FSPlatformTickCountGet();
    ASSERT_GE(Now, Previous);
    Previous = Now;
  }
}

TEST(FSPosixClockTest, SleepLastsAtLeastItsTime) {
  // A lower bound only: a sleep may always take longer on a busy machine.
  for (uint32_t Milliseconds : {1u, 20u}) {
    const uint64_t Start = FSPlatformTickCountGet();
    FSPlatformSleep(Milliseconds);
    EXPECT_GE(FSPlatformTickCountGet() - Start, Milliseconds);
  }
  FSPlatformSleep(0);  // yields and returns
}

}  // namespace
