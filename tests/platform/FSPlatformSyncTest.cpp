// The contract of threads, events and waits, run against every OS backend.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "FSPlatformSyncTestSupport.h"

namespace {

using namespace FSPlatformTest;

// Sets hReady, then runs Wait. The OS shows no thread blocked in a wait, so
// a test that sets an event only after every waiter's hReady knows each one
// has come to its wait; one that has not quite entered it finds the event
// set all the same.
uint32_t ReadyThenWait(FS_HANDLE hReady, const std::function<uint32_t()>& Wait) {
  // The set has to come first: Wait may block until the test acts, and the test acts only once it
  // has seen hReady. In the reverse order each side would wait for the other until a time-out.
  FSPlatformEventSet(hReady);
  // Where this is the last step of a thread body, the wait's result becomes the thread's exit
  // code, so the test's own thread can check it.
  return Wait();
}

// Two waits in a row with no time to block tell the kinds of event apart: the first shows the
// initial state, the second whether the first one consumed it.
TEST(FSPlatformSyncTest, InitialStateAndResetKind) {
  struct Case {
    bool bManualReset;
    bool bInitialState;
    uint32_t First;
    uint32_t Second;
  };
  // With {false, true} the first wait succeeds and resets the event, so the second times out; with
  // {true, true} nothing resets it and both succeed. An event created unset times out twice
  // whatever its kind.
  const Case Cases[] = {
      {false, false, FS_SYS_WAIT_TIMEOUT, FS_SYS_WAIT_TIMEOUT},
      {false, true, FS_SYS_WAIT_OBJECT_0, FS_SYS_WAIT_TIMEOUT},
      {true, false, FS_SYS_WAIT_TIMEOUT, FS_SYS_WAIT_TIMEOUT},
      {true, true, FS_SYS_WAIT_OBJECT_0, FS_SYS_WAIT_OBJECT_0},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message()
                 << "manual " << c.bManualReset << " initial " << c.bInitialState);
    FSTestEvent Event(c.bManualReset, c.bInitialState);
    // The cast takes the handle out of the wrapper, so a failed creation ends the test here and
    // does not pass for a wrong wait result.
    ASSERT_NE(nullptr, static_cast<FS_HANDLE>(Event));
    EXPECT_EQ(c.First, FSPlatformWaitForSingleObject(Event, 0));
    EXPECT_EQ(c.Second, FSPlatformWaitForSingleObject(Event, 0));
  }
}

TEST(FSPlatformSyncTest, ManualResetStaysSignalledUntilReset) {
  FSTestEvent Event(true, false);
  ASSERT_TRUE(FSPlatformEventSet(Event));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Event, 0));
  // The wait on several handles must see the same state as the wait on one, even for an array of
  // one.
  const FS_HANDLE Handles[] = {Event};
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForMultipleObjects(1, Handles, 0));
  ASSERT_TRUE(FSPlatformEventReset(Event));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Event, kShortWait));
}

TEST(FSPlatformSyncTest, ManualResetReleasesEveryWaiter) {
  FSTestEvent Gate(true, false);
  constexpr int kWaiters = 4;
  // Locals are destroyed in reverse order, so Threads goes before Ready and Gate, whose events the
  // thread bodies use.
  std::vector<std::unique_ptr<FSTestEvent>> Ready;
  std::vector<std::unique_ptr<FSTestThread>> Threads;
  for (int i = 0; i < kWaiters; ++i) {
    Ready.emplace_back(new FSTestEvent(true, false));
    // Copied into the thread body by value: this variable ends with the loop pass, while the
    // thread goes on using the handle.
    const FS_HANDLE hReady = *Ready.back();
    Threads.emplace_back(new FSTestThread([&Gate, hReady] {
      return ReadyThenWait(hReady,
                           [&Gate] { return FSPlatformWaitForSingleObject(Gate, kLongWait); });
    }));
  }
  // Gate stays unset until all four have reported. Set earlier, it could be open before a thread
  // came to its wait, and the release of several waiters at once would go untested.
  for (auto& pReady : Ready)
    ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(*pReady, kLongWait));
  ASSERT_TRUE(FSPlatformEventSet(Gate));
  for (auto& pThread : Threads) {
    ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(pThread->Handle(), kLongWait));
    uint32_t ExitCode = 0;
    // The exit code tells a released waiter from one that ran into its time-out; the end of the
    // thread alone would not.
    ASSERT_TRUE(FSPlatformThreadExitCodeGet(pThread->Handle(), &ExitCode));
    EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, ExitCode);
  }
}

TEST(FSPlatformSyncTest, WaitAnyFirstSignalledInArgumentOrderWinsAndOnlyItIsConsumed) {
  struct Case {
    bool bManualReset;
    bool bFirstSet;
    bool bSecondSet;
    uint32_t Expected;
  };
  // The rows with both events set check the order, those with one set check the index returned.
  // For an auto-reset pair with only the second set, the answer is FS_SYS_WAIT_OBJECT_0 + 1.
  const Case Cases[] = {
      {false, true, true, FS_SYS_WAIT_OBJECT_0},     {false, false, true, FS_SYS_WAIT_OBJECT_0 + 1},
      {false, true, false, FS_SYS_WAIT_OBJECT_0},    {true, true, true, FS_SYS_WAIT_OBJECT_0},
      {true, false, true, FS_SYS_WAIT_OBJECT_0 + 1},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message()
                 << "manual " << c.bManualReset << " set " << c.bFirstSet << c.bSecondSet);
    FSTestEvent First(c.bManualReset, c.bFirstSet);
    FSTestEvent Second(c.bManualReset, c.bSecondSet);
    const FS_HANDLE Handles[] = {First, Second};
    EXPECT_EQ(c.Expected, FSPlatformWaitForMultipleObjects(2, Handles, 0));
    // The one that lost keeps its state; an auto-reset winner is consumed.
    const bool bFirstLeft = c.bFirstSet && (c.bManualReset || c.Expected != FS_SYS_WAIT_OBJECT_0);
    // For {false, true, true} the answer is the first handle: bFirstLeft is false because the wait
    // consumed it, and bSecondLeft is true because the second was set and not chosen. In the
    // manual-reset rows whatever was set is still set.
    const bool bSecondLeft =
        c.bSecondSet && (c.bManualReset || c.Expected != FS_SYS_WAIT_OBJECT_0 + 1);
    // These waits consume an auto-reset event as well, so each event can be looked at only once
    // per case.
    EXPECT_EQ(bFirstLeft ? FS_SYS_WAIT_OBJECT_0 : FS_SYS_WAIT_TIMEOUT,
              FSPlatformWaitForSingleObject(First, 0));
    EXPECT_EQ(bSecondLeft ? FS_SYS_WAIT_OBJECT_0 : FS_SYS_WAIT_TIMEOUT,
              FSPlatformWaitForSingleObject(Second, 0));
  }
}

TEST(FSPlatformSyncTest, BlockedWaitAnyEndsWithTheHandleSetLater) {
  FSTestEvent First(false, false);
  FSTestEvent Second(false, false);
  // The last of the three is the one set later, so a wait that watched only its first handle, or
  // reported the wrong index, would fail.
  FSTestEvent Third(false, false);
  FSTestEvent Ready(true, false);
  FSTestThread Waiter([&] {
    const FS_HANDLE Handles[] = {First, Second, Third};
    return ReadyThenWait(Ready,
                         [&] { return FSPlatformWaitForMultipleObjects(3, Handles, kLongWait); });
  });
  ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Ready, kLongWait));
  ASSERT_TRUE(FSPlatformEventSet(Third));
  ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Waiter.Handle(), kLongWait));
  uint32_t ExitCode = 0;
  ASSERT_TRUE(FSPlatformThreadExitCodeGet(Waiter.Handle(), &ExitCode));
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0 + 2, ExitCode);
  // Consumed by the waiter; the others untouched.
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Third, 0));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(First, 0));
}

TEST(FSPlatformSyncTest, AutoResetReleasesOneWaiterPerSet) {
  FSTestEvent Work(false, false);
  FSTestEvent FirstDone(true, false);
  FSTestEvent SecondDone(true, false);
  FSTestEvent FirstReady(true, false);
  FSTestEvent SecondReady(true, false);
  // The exit code is not read here; the two done events tell the test which thread has come out of
  // its wait. They are manual reset, so looking at one does not clear it.
  auto Body = [&Work](FS_HANDLE hReady, FS_HANDLE hDone) {
    const uint32_t Result =
        ReadyThenWait(hReady, [&Work] { return FSPlatformWaitForSingleObject(Work, kLongWait); });
    FSPlatformEventSet(hDone);
    return Result;
  };
  FSTestThread FirstThread([&] { return Body(FirstReady, FirstDone); });
  FSTestThread SecondThread([&] { return Body(SecondReady, SecondDone); });

  // Both wait before the first set.
  const FS_HANDLE Ready[] = {FirstReady, SecondReady};
  for (FS_HANDLE hReady : Ready)
    ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hReady, kLongWait));
  ASSERT_TRUE(FSPlatformEventSet(Work));
  const FS_HANDLE Done[] = {FirstDone, SecondDone};
  // Which waiter an auto-reset event releases is not fixed, so either may be first.
  const uint32_t Released = FSPlatformWaitForMultipleObjects(2, Done, kLongWait);
  // Keeps a time-out from being used to compute the index below.
  ASSERT_TRUE(Released == FS_SYS_WAIT_OBJECT_0 || Released == FS_SYS_WAIT_OBJECT_0 + 1);
  // If thread 0 was released this gives Done[1], and if thread 1 was, 1 - 1 gives Done[0].
  const FS_HANDLE hOther = Done[1 - (Released - FS_SYS_WAIT_OBJECT_0)];
  // One set, one waiter: the other one is still waiting and nothing is left
  // in the event.
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(hOther, 100));

  ASSERT_TRUE(FSPlatformEventSet(Work));
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hOther, kLongWait));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Work, 0));
}

TEST(FSPlatformSyncTest, AutoResetHandsEachSetToExactlyOneOfManyWaiters) {
  // Workers race for an auto-reset event among other handles; every set
  // must be taken exactly once, none lost and none doubled.
  constexpr int kWorkers = 4;
  constexpr int kRounds = 2000;
  // Manual reset, as one set has to end all four workers; an auto-reset event would release a
  // single one.
  FSTestEvent Stop(true, false);
  FSTestEvent Work(false, false);
  FSTestEvent Taken(false, false);
  std::atomic<int> CountTaken{0};
  std::vector<std::unique_ptr<FSTestThread>> Workers;
  for (int i = 0; i < kWorkers; ++i) {
    Workers.emplace_back(new FSTestThread([&] {
      const FS_HANDLE Handles[] = {Stop, Work};
      for (;;) {
        const uint32_t Result = FSPlatformWaitForMultipleObjects(2, Handles, kLongWait);
        // Anything but Work ends the thread. The result goes out as the exit code, so the test can
        // tell Stop from a time-out.
        if (Result != FS_SYS_WAIT_OBJECT_0 + 1) return Result;
        CountTaken.fetch_add(1);
        FSPlatformEventSet(Taken);
      }
    }));
  }
  for (int Round = 0; Round < kRounds; ++Round) {
    // The next set comes only after the last one was taken. Setting an auto-reset event that is
    // already set changes nothing, so sets made without this hand-shake could merge and CountTaken
    // would fall short of kRounds.
    ASSERT_TRUE(FSPlatformEventSet(Work));
    // A set that no worker received shows here, as a time-out in its own round.
    ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Taken, kLongWait));
  }
  ASSERT_TRUE(FSPlatformEventSet(Stop));
  for (auto& pWorker : Workers) {
    ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(pWorker->Handle(), kLongWait));
    uint32_t ExitCode = 0;
    ASSERT_TRUE(FSPlatformThreadExitCodeGet(pWorker->Handle(), &ExitCode));
    EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, ExitCode);  // ended by Stop, not by a time-out
  }
  // Read after every worker has ended, so the count is final; a set that released two workers
  // would push it above 2000.
  EXPECT_EQ(kRounds, CountTaken.load());
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Work, 0));
}

// The two threads alternate strictly: neither sets its event again before the other has answered.
// A single lost wake-up therefore stalls both sides and shows as a time-out, not as a wrong count.
TEST(FSPlatformSyncTest, PingPongLosesNoWakeUp) {
  constexpr int kRounds = 10000;
  FSTestEvent Ping(false, false);
  FSTestEvent Pong(false, false);
  FSTestThread Partner([&]() -> uint32_t {
    for (int i = 0; i < kRounds; ++i) {
      if (FSPlatformWaitForSingleObject(Ping, kLongWait) != FS_SYS_WAIT_OBJECT_0) return 1;
      FSPlatformEventSet(Pong);
    }
    return 0;
  });
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(FSPlatformEventSet(Ping));
    ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Pong, kLongWait)) << i;
  }
  ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Partner.Handle(), kLongWait));
  // Starts at the failing value, so the check below passes only if the partner's 0 was really
  // written.
  uint32_t ExitCode = 1;
  ASSERT_TRUE(FSPlatformThreadExitCodeGet(Partner.Handle(), &ExitCode));
  EXPECT_EQ(0u, ExitCode);
}

// One event of each kind, each wait once with no time and once with kShortWait, so that both the
// immediate check and the blocking wait have to report the time-out.
TEST(FSPlatformSyncTest, UnsignalledWaitsTimeOut) {
  FSTestEvent First(false, false);
  FSTestEvent Second(true, false);
  const FS_HANDLE Handles[] = {First, Second};
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(First, 0));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(First, kShortWait));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForMultipleObjects(2, Handles, 0));
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForMultipleObjects(2, Handles, kShortWait));
  // A timed-out wait leaves nothing behind: a later set is still there.
  ASSERT_TRUE(FSPlatformEventSet(First));
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForMultipleObjects(2, Handles, 0));
}

TEST(FSPlatformSyncTest, ThreadExitCodeAndHandleWait) {
  FSTestEvent Go(true, false);
  // A lambda without captures converts to a plain function pointer, so the event has to travel
  // through the void pointer parameter.
  FS_HANDLE hThread = FSPlatformThreadCreate(
      [](void* pParameter) -> uint32_t {
        FSPlatformWaitForSingleObject(static_cast<FS_HANDLE>(pParameter), kLongWait);
        return 42;
      },
      static_cast<FS_HANDLE>(Go));
  ASSERT_NE(nullptr, hThread);

  uint32_t ExitCode = 0;
  // Go is not set yet, so the thread is still in its wait. Asking for its exit code must succeed
  // even so and give the still-active value.
  ASSERT_TRUE(FSPlatformThreadExitCodeGet(hThread, &ExitCode));
  EXPECT_EQ(FS_SYS_STILL_ACTIVE, ExitCode);
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(hThread, 0));

  ASSERT_TRUE(FSPlatformEventSet(Go));
  ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hThread, kLongWait));
  ASSERT_TRUE(FSPlatformThreadExitCodeGet(hThread, &ExitCode));
  EXPECT_EQ(42u, ExitCode);
  // An ended thread stays signalled, for every wait.
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hThread, 0));
  FSTestEvent Never(false, false);
  const FS_HANDLE Handles[] = {Never, hThread};
  // Never stands first and stays unset, so the answer has to be the thread's index, 1.
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0 + 1, FSPlatformWaitForMultipleObjects(2, Handles, 0));
  EXPECT_TRUE(FSPlatformHandleClose(hThread));
}

TEST(FSPlatformSyncTest, ClosingAThreadHandleLetsTheThreadRunOn) {
  FSTestEvent Go(false, false);
  FSTestEvent Finished(false, false);
  struct Context {
    FS_HANDLE hGo;
    FS_HANDLE hFinished;
  } Shared = {Go, Finished};
  FS_HANDLE hThread = FSPlatformThreadCreate(
      [](void* pParameter) -> uint32_t {
        const Context* pContext = static_cast<const Context*>(pParameter);
        // Finished is set only if Go really came; a time-out in the thread must not look like
        // success to the test.
        if (FSPlatformWaitForSingleObject(pContext->hGo, kLongWait) == FS_SYS_WAIT_OBJECT_0)
          FSPlatformEventSet(pContext->hFinished);
        return 0;
      },
      &Shared);
  ASSERT_NE(nullptr, hThread);
  // The thread is still held by Go here, so the handle is closed while the thread is running.
  ASSERT_TRUE(FSPlatformHandleClose(hThread));
  uint32_t ExitCode = 0;
  // A closed handle no longer gives an exit code, which leaves Finished as the sign that the
  // thread ran on.
  EXPECT_FALSE(FSPlatformThreadExitCodeGet(hThread, &ExitCode));
  ASSERT_TRUE(FSPlatformEventSet(Go));
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Finished, kLongWait));
}

TEST(FSPlatformSyncTest, LastErrorIsPerThread) {
  // Set before the thread starts, so a value shared between threads or inherited from the creator
  // would show up in the thread's first read.
  FSPlatformLastErrorSet(FS_SYS_ERROR_ACCESS_DENIED);
  FSTestThread Other([] {
    // Read before the thread sets a value of its own, to catch the state it started with. The exit
    // code 1 stands for both checks: a clean start and its own value read back.
    const uint32_t Initial = FSPlatformLastErrorGet();
    FSPlatformLastErrorSet(FS_SYS_ERROR_GEN_FAILURE);
    return Initial == FS_SYS_ERROR_SUCCESS && FSPlatformLastErrorGet() == FS_SYS_ERROR_GEN_FAILURE
               ? 1u
               : 0u;
  });
  ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Other.Handle(), kLongWait));
  uint32_t ExitCode = 0;
  ASSERT_TRUE(FSPlatformThreadExitCodeGet(Other.Handle(), &ExitCode));
  EXPECT_EQ(1u, ExitCode);
  // The other thread's value must not have reached this one, and the successful calls in between
  // must not have changed it either.
  EXPECT_EQ(FS_SYS_ERROR_ACCESS_DENIED, FSPlatformLastErrorGet());
}

TEST(FSPlatformSyncTest, WaitAnyLeavesAManualResetEventSignalled) {
  FSTestEvent Manual(true, false);
  FSTestEvent Auto(false, true);
  const FS_HANDLE Events[2] = {Manual, Auto};
  ASSERT_TRUE(FSPlatformEventSet(Manual));
  // Both events are set, but the earlier handle wins, and being manual reset it wins again on the
  // next call.
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForMultipleObjects(2, Events, 0));
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForMultipleObjects(2, Events, 0));
  ASSERT_TRUE(FSPlatformEventReset(Manual));
  // The auto-reset event was never the answer, so it is still set.
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0 + 1, FSPlatformWaitForMultipleObjects(2, Events, 0));
}

TEST(FSPlatformSyncTest, ThreadAndEventWaitTogether) {
  FSTestEvent Go(true, false);
  FSTestEvent Never(false, false);
  const FS_HANDLE hGo = Go;
  FSTestThread Thread([hGo] {
    return FSPlatformWaitForSingleObject(hGo, kLongWait) == FS_SYS_WAIT_OBJECT_0 ? 5u : 0u;
  });
  // Thread and event handles share one array, and the unset event comes first, so the end of the
  // thread has to be reported as index 1.
  const FS_HANDLE Handles[2] = {Never, Thread.Handle()};
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForMultipleObjects(2, Handles, 0));
  ASSERT_TRUE(FSPlatformEventSet(Go));
  // Needs a real time-out, unlike the check before Go: the thread must first wake and return
  // before its handle is signalled.
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0 + 1, FSPlatformWaitForMultipleObjects(2, Handles, kLongWait));
}

}  // namespace
