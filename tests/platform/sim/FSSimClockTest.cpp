// The simulator's clock on manual time and its refusals. The contract it
// shares with the OS clock is in FSPlatformClockTest.
#include "platform/sim/FSSimClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/FSPlatformSyncTestSupport.h"

namespace {

using namespace FSPlatformTest;

// Gives each test a new clock, which starts on real time. Threads in the tests use it by
// reference, so they have to end before the fixture goes away; a test that leaves one blocked on
// manual time must step the clock far enough first.
class FSSimClockTest : public testing::Test {
 protected:
  // A thread blocked on the clock stays blocked: its end event is not set
  // and it is still counted.
  void ExpectStillBlocked(const FSTestEvent& Done, size_t Count = 1) {
    // A limit of 0 only looks at the event. This wait is the OS one, not the clock's, so the check
    // itself is not counted as blocked.
    EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Done, 0));
    EXPECT_EQ(Count, m_Clock.BlockedCountGet());
  }

  FSSimClock m_Clock;
};

TEST_F(FSSimClockTest, ManualTimeStandsStillGoesOnFromTheSwitchAndMovesOnlyWhenStepped) {
  EXPECT_FALSE(m_Clock.ManualGet());
  EXPECT_FALSE(m_Clock.AdvanceMilliseconds(5));  // real time is not stepped
  const uint64_t Before = m_Clock.MicrosecondsGet();
  m_Clock.ManualSet(true);
  EXPECT_TRUE(m_Clock.ManualGet());
  // Manual time starts from the real reading at the switch, not from zero, so times taken earlier
  // remain in the past.
  const uint64_t AtSwitch = m_Clock.MicrosecondsGet();
  EXPECT_GE(AtSwitch, Before);
  // Real time passes; the reading does not.
  FSPlatformSleep(5);
  EXPECT_EQ(AtSwitch, m_Clock.MicrosecondsGet());

  ASSERT_TRUE(m_Clock.AdvanceMicroseconds(1500));
  EXPECT_EQ(AtSwitch + 1500, m_Clock.MicrosecondsGet());
  ASSERT_TRUE(m_Clock.AdvanceMilliseconds(2));
  EXPECT_EQ(AtSwitch + 3500, m_Clock.MicrosecondsGet());
  // The tick count is the same reading in whole milliseconds, with the rest cut off: 3500
  // microseconds add three and a half ticks.
  EXPECT_EQ((AtSwitch + 3500) / 1000, m_Clock.TickCountGet());
  m_Clock.ManualSet(true);  // already manual: nothing moves
  EXPECT_EQ(AtSwitch + 3500, m_Clock.MicrosecondsGet());

  // Back on real time the reading goes on from the manual one.
  m_Clock.ManualSet(false);
  const uint64_t Real = m_Clock.MicrosecondsGet();
  // Going back must not let the reading fall behind the stepped time, even though less real time
  // than that may have passed.
  EXPECT_GE(Real, AtSwitch + 3500);
  FSPlatformSleep(5);
  EXPECT_GT(m_Clock.MicrosecondsGet(), Real);
}

TEST_F(FSSimClockTest, ASleepEndsOnlyWhenTheClockIsSteppedToItsEnd) {
  m_Clock.ManualSet(true);
  const uint64_t Start = m_Clock.MicrosecondsGet();
  FSTestEvent Done(true, false);
  FSTestThread Sleeper([&]() -> uint32_t {
    m_Clock.Sleep(100);
    FSPlatformEventSet(Done);
    return 0;
  });
  // The step has to wait until the thread is blocked. A sleep begun after the step would count its
  // 100 ms from the later reading and not end where the test expects.
  ASSERT_TRUE(m_Clock.BlockedWait(1, kLongWait));
  // One microsecond short of the 100 ms, which are 100000 microseconds; the single microsecond
  // that follows ends the sleep.
  ASSERT_TRUE(m_Clock.AdvanceMicroseconds(99999));
  ExpectStillBlocked(Done);
  ASSERT_TRUE(m_Clock.AdvanceMicroseconds(1));
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Done, kLongWait));
  EXPECT_EQ(Start + 100000, m_Clock.MicrosecondsGet());
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Sleeper.Handle(), kLongWait));
  EXPECT_EQ(0u, m_Clock.BlockedCountGet());
}

TEST_F(FSSimClockTest, OneStepEndsEverySleepAndWaitItReachesAndNoneItDoesNot) {
  m_Clock.ManualSet(true);
  // Is not signalled by this test, so the waits on it can end only by their time limit.
  FSTestEvent Never(false, false);
  struct FSBlocked {
    uint32_t Milliseconds;
    bool bSleep;
    bool bEndsAt30;
  };
  // The step is 30 ms: the limit of 30 lies exactly on it and must end, while 31 is one
  // millisecond beyond and must not. Sleeps and waits stand on both sides.
  const FSBlocked kBlocked[] = {
      {10, true, true}, {30, false, true}, {31, true, false}, {50, false, false}};
  std::vector<std::unique_ptr<FSTestEvent>> Done;
  std::vector<std::unique_ptr<FSTestThread>> Threads;
  std::atomic<int> TimedOut{0};
  for (const FSBlocked& Blocked : kBlocked) {
    Done.emplace_back(new FSTestEvent(true, false));
    FSTestEvent* pDone = Done.back().get();
    // The entry and the event's pointer are captured by value, as both names end with the loop
    // pass. The event itself is on the heap and stays put when the vector grows.
    Threads.emplace_back(new FSTestThread([&, Blocked, pDone]() -> uint32_t {
      if (Blocked.bSleep)
        m_Clock.Sleep(Blocked.Milliseconds);
      else if (m_Clock.WaitForSingleObject(Never, Blocked.Milliseconds) == FS_SYS_WAIT_TIMEOUT)
        ++TimedOut;
      FSPlatformEventSet(*pDone);
      return 0;
    }));
  }
  ASSERT_TRUE(m_Clock.BlockedWait(4, kLongWait));
  ASSERT_TRUE(m_Clock.AdvanceMilliseconds(30));
  // Waits for both threads that end before the next loop counts the blocked ones; counting in the
  // same loop could still catch a thread on its way out.
  for (size_t i = 0; i < Done.size(); ++i) {
    SCOPED_TRACE(kBlocked[i].Milliseconds);
    if (kBlocked[i].bEndsAt30) {
      EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(*Done[i], kLongWait));
    }
  }
  for (size_t i = 0; i < Done.size(); ++i) {
    if (!kBlocked[i].bEndsAt30) ExpectStillBlocked(*Done[i], 2);
  }
  // Brings the total to 50 ms, which reaches the two that are left, at 31 and 50.
  ASSERT_TRUE(m_Clock.AdvanceMilliseconds(20));
  for (const auto& pDone : Done)
    EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(*pDone, kLongWait));
  Threads.clear();
  // The waits of 30 and 50 ms; the two sleeps do not count.
  EXPECT_EQ(2, TimedOut.load());
}

TEST_F(FSSimClockTest, ATimedWaitEndsOnItsEventWithoutAStepAndHandlesWinOverTheDeadline) {
  m_Clock.ManualSet(true);
  const uint64_t Start = m_Clock.MicrosecondsGet();
  FSTestEvent First(false, false);
  FSTestEvent Second(false, false);
  const FS_HANDLE Handles[] = {First, Second};
  // A start value that differs from the expected results, so a waiter that stored nothing is
  // noticed.
  std::atomic<uint32_t> Result{0xDEAD};

  {
    // The inner scope ends the waiter's life before Result is read; the test relies on the thread
    // having finished by then.
    FSTestThread Waiter([&]() -> uint32_t {
      Result = m_Clock.WaitForMultipleObjects(2, Handles, 500);
      return 0;
    });
    ASSERT_TRUE(m_Clock.BlockedWait(1, kLongWait));
    ASSERT_TRUE(FSPlatformEventSet(Second));
  }
  // The answer is the index of the signalled handle, here 1 for Second. The clock was not stepped,
  // so its reading is still Start.
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0 + 1, Result.load());
  EXPECT_EQ(Start, m_Clock.MicrosecondsGet());
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Second, 0));  // consumed

  // Signalled, then the deadline reached: the handle is the answer, whichever
  // the waiter sees first.
  {
    FSTestThread Waiter([&]() -> uint32_t {
      Result = m_Clock.WaitForMultipleObjects(2, Handles, 500);
      return 0;
    });
    ASSERT_TRUE(m_Clock.BlockedWait(1, kLongWait));
    ASSERT_TRUE(FSPlatformEventSet(First));
    ASSERT_TRUE(m_Clock.AdvanceMilliseconds(500));
  }
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, Result.load());

  // Signalled before the wait: it ends at once and never counts as blocked.
  ASSERT_TRUE(FSPlatformEventSet(Second));
  // Made on the test's own thread, where nobody could step the clock: if this wait blocked, the
  // test would hang.
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0 + 1, m_Clock.WaitForMultipleObjects(2, Handles, 500));
  EXPECT_EQ(0u, m_Clock.BlockedCountGet());
}

TEST_F(FSSimClockTest, BackOnRealTimeBlockedThreadsRunOutTheirRestInRealTime) {
  m_Clock.ManualSet(true);
  FSTestEvent Never(false, false);
  std::atomic<uint32_t> Result{0xDEAD};
  FSTestThread Sleeper([&]() -> uint32_t {
    m_Clock.Sleep(200);
    return 0;
  });
  FSTestThread Waiter([&]() -> uint32_t {
    Result = m_Clock.WaitForSingleObject(Never, 200);
    return 0;
  });
  ASSERT_TRUE(m_Clock.BlockedWait(2, kLongWait));
  ASSERT_TRUE(m_Clock.AdvanceMilliseconds(100));
  // Both threads asked for 200 ms and 100 have been stepped, so each has 100 ms left to run in
  // real time from this reading.
  const uint64_t Switched = m_Clock.MicrosecondsGet();
  m_Clock.ManualSet(false);
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Sleeper.Handle(), kLongWait));
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Waiter.Handle(), kLongWait));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, Result.load());
  // Neither ended before its last 100 ms had passed in real time (an OS
  // timer may end up to a tick early).
  EXPECT_GE(m_Clock.MicrosecondsGet(), Switched + 100000 - 16000);
}

TEST_F(FSSimClockTest, AManualWaitTakesOneHandleFewerThanTheOsWait) {
  m_Clock.ManualSet(true);
  FSTestEvent Event(true, true);
  // The same signalled event in each place. It stays signalled, so a wait that is accepted ends at
  // once with index 0, and only the number of handles decides the outcome.
  std::vector<FS_HANDLE> Handles(FS_SYS_MAXIMUM_WAIT_OBJECTS, static_cast<FS_HANDLE>(Event));
  FSPlatformLastErrorSet(FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FS_SYS_WAIT_FAILED,
            m_Clock.WaitForMultipleObjects(FS_SYS_MAXIMUM_WAIT_OBJECTS, Handles.data(), 10));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0,
            m_Clock.WaitForMultipleObjects(FSSimClock::FS_SIM_CLOCK_WAIT_OBJECTS_MAX,
                                           Handles.data(), 10));
  // Without a time limit, or on real time, it is the OS wait.
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, m_Clock.WaitForMultipleObjects(FS_SYS_MAXIMUM_WAIT_OBJECTS,
                                                                 Handles.data(), FS_SYS_INFINITE));
  m_Clock.ManualSet(false);
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0,
            m_Clock.WaitForMultipleObjects(FS_SYS_MAXIMUM_WAIT_OBJECTS, Handles.data(), 10));
}

TEST_F(FSSimClockTest, BlockedWaitTimesOutWhenTooFewAreBlocked) {
  // None wanted is met at once, even with no time to wait. The limits here run in real time, so
  // the next call gives up after 20 ms although nothing steps the clock.
  EXPECT_TRUE(m_Clock.BlockedWait(0, 0));
  EXPECT_FALSE(m_Clock.BlockedWait(1, 20));
  m_Clock.ManualSet(true);
  FSTestThread Sleeper([&]() -> uint32_t {
    m_Clock.Sleep(10);
    return 0;
  });
  ASSERT_TRUE(m_Clock.BlockedWait(1, kLongWait));
  EXPECT_FALSE(m_Clock.BlockedWait(2, 20));
  // Ends the sleeper; without the step its thread would stay blocked when the test leaves the
  // scope.
  ASSERT_TRUE(m_Clock.AdvanceMilliseconds(10));
}

TEST_F(FSSimClockTest, ThreadCreationIsRefusedAsOftenAsAsked) {
  const FS_THREAD_ROUTINE Routine = [](void*) -> uint32_t { return 7; };
  // Tries one creation and says whether a thread came of it. A thread that was made is waited for
  // and its handle closed, so the tries do not pile up threads.
  const auto Created = [&]() {
    const FS_HANDLE hThread = m_Clock.ThreadCreate(Routine, nullptr);
    if (hThread == nullptr) return false;
    EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hThread, kLongWait));
    FSPlatformHandleClose(hThread);
    return true;
  };
  // Refuses the next two creations with the given error; the third goes through without the
  // refusal being lifted.
  m_Clock.ThreadCreateRefuse(2, FS_SYS_ERROR_NOT_ENOUGH_MEMORY);
  for (int i = 0; i < 2; ++i) {
    // Reset before each try, so the error found afterwards comes from this refusal and not from
    // the one before.
    FSPlatformLastErrorSet(FS_SYS_ERROR_SUCCESS);
    EXPECT_FALSE(Created()) << i;
    EXPECT_EQ(FS_SYS_ERROR_NOT_ENOUGH_MEMORY, FSPlatformLastErrorGet());
  }
  EXPECT_TRUE(Created());

  // This count does not run down: refusals go on until the call with 0 below lifts them.
  m_Clock.ThreadCreateRefuse(FSSimClock::FS_SIM_CLOCK_REFUSE_ALWAYS, FS_SYS_ERROR_GEN_FAILURE);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Created()) << i;
  EXPECT_EQ(FS_SYS_ERROR_GEN_FAILURE, FSPlatformLastErrorGet());
  m_Clock.ThreadCreateRefuse(0, FS_SYS_ERROR_SUCCESS);
  EXPECT_TRUE(Created());
}

}  // namespace
