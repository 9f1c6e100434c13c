// Threads, events and waits of the Windows backend, on the real calls.
#include <gtest/gtest.h>

#include <vector>

#include "platform/FSPlatformClock.h"
#include "platform/FSPlatformSync.h"

namespace {

constexpr uint32_t kBoundedWait = 5000;  // long enough for any loaded machine

// Owns platform handles so that a failed assertion does not leak them.
class FSWinSyncTest : public ::testing::Test {
 protected:
  ~FSWinSyncTest() override {
    // Closing happens after the test body, in order of creation. A test must therefore not close a
    // handle it got from EventNew or ThreadNew itself, or that handle would be closed twice.
    for (FS_HANDLE hHandle : m_Handles) FSPlatformHandleClose(hHandle);
  }
  FS_HANDLE EventNew(bool bManualReset, bool bInitialState) {
    FS_HANDLE hEvent = FSPlatformEventCreate(bManualReset, bInitialState);
    EXPECT_NE(hEvent, nullptr);
    m_Handles.push_back(hEvent);
    return hEvent;
  }
  FS_HANDLE ThreadNew(FS_THREAD_ROUTINE pRoutine, void* pParameter) {
    FS_HANDLE hThread = FSPlatformThreadCreate(pRoutine, pParameter);
    EXPECT_NE(hThread, nullptr);
    m_Handles.push_back(hThread);
    return hThread;
  }
  std::vector<FS_HANDLE> m_Handles;
};

TEST_F(FSWinSyncTest, WaitAnyAnswersTheFirstSignalledInArgumentOrderAndConsumesOnlyIt) {
  const FS_HANDLE Events[3] = {EventNew(false, false), EventNew(false, false),
                               EventNew(false, false)};
  // The later event is set first, so an answer by time of setting would differ from one by
  // position. Each answer clears its auto-reset event: index 1, then index 2, then a timeout.
  ASSERT_TRUE(FSPlatformEventSet(Events[2]));
  ASSERT_TRUE(FSPlatformEventSet(Events[1]));

  EXPECT_EQ(FSPlatformWaitForMultipleObjects(3, Events, 0), FS_SYS_WAIT_OBJECT_0 + 1);
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(3, Events, 0), FS_SYS_WAIT_OBJECT_0 + 2);
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(3, Events, 0), FS_SYS_WAIT_TIMEOUT);
}

TEST_F(FSWinSyncTest, WaitAnyLeavesAManualResetEventSignalled) {
  const FS_HANDLE Events[2] = {EventNew(true, false), EventNew(false, true)};
  // Both events are now signalled and the lower index wins. A wait does not clear a manual-reset
  // event, so the same answer comes twice, and only the reset lets index 1 through.
  ASSERT_TRUE(FSPlatformEventSet(Events[0]));
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(2, Events, 0), FS_SYS_WAIT_OBJECT_0);
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(2, Events, 0), FS_SYS_WAIT_OBJECT_0);
  ASSERT_TRUE(FSPlatformEventReset(Events[0]));
  // The auto-reset event was never the answer, so it is still set.
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(2, Events, 0), FS_SYS_WAIT_OBJECT_0 + 1);
}

TEST_F(FSWinSyncTest, InitialStateAndResetKindsBehaveAsOnWindows) {
  struct Case {
    bool bManualReset;
    bool bInitialState;
    uint32_t FirstWait;
    uint32_t SecondWait;
  };
  // The second wait tells the kinds apart: when initially set, an auto-reset event gives success
  // and then a timeout, a manual-reset event gives success twice.
  const Case Cases[] = {
      {false, false, FS_SYS_WAIT_TIMEOUT, FS_SYS_WAIT_TIMEOUT},
      {false, true, FS_SYS_WAIT_OBJECT_0, FS_SYS_WAIT_TIMEOUT},
      {true, false, FS_SYS_WAIT_TIMEOUT, FS_SYS_WAIT_TIMEOUT},
      {true, true, FS_SYS_WAIT_OBJECT_0, FS_SYS_WAIT_OBJECT_0},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.bManualReset << " initial " << c.bInitialState);
    FS_HANDLE hEvent = EventNew(c.bManualReset, c.bInitialState);
    EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 0), c.FirstWait);
    EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 0), c.SecondWait);
  }
}

// Lives on the test's stack and is shared with the waiting thread, so the tests wait for their
// threads to end before they return.
struct FS_WAITER {
  FS_HANDLE hGate;
  FS_HANDLE hPassed;
  uint32_t Result;
};

uint32_t PrivateWaiterRun(void* pParameter) {
  FS_WAITER* pWaiter = static_cast<FS_WAITER*>(pParameter);
  // Result is stored before hPassed is set, so whoever has waited for hPassed can read Result
  // without a lock.
  pWaiter->Result = FSPlatformWaitForSingleObject(pWaiter->hGate, kBoundedWait);
  FSPlatformEventSet(pWaiter->hPassed);
  return 0;
}

TEST_F(FSWinSyncTest, AutoResetEventReleasesExactlyOneWaiterPerSet) {
  const FS_HANDLE hGate = EventNew(false, false);
  FS_WAITER Waiters[2] = {{hGate, EventNew(true, false), 0}, {hGate, EventNew(true, false), 0}};
  const FS_HANDLE Threads[2] = {ThreadNew(PrivateWaiterRun, &Waiters[0]),
                          ThreadNew(PrivateWaiterRun, &Waiters[1])};
  const FS_HANDLE Passed[2] = {Waiters[0].hPassed, Waiters[1].hPassed};

  ASSERT_TRUE(FSPlatformEventSet(hGate));
  const uint32_t First = FSPlatformWaitForMultipleObjects(2, Passed, kBoundedWait);
  // The answer is used as an index, which works because FS_SYS_WAIT_OBJECT_0 is 0. A timeout or
  // failure code is far above 1 and stops the test here, before it indexes Waiters. 1 - First is
  // then the other waiter.
  ASSERT_LT(First, 2u);
  EXPECT_EQ(Waiters[First].Result, FS_SYS_WAIT_OBJECT_0);
  // The other waiter stays blocked: one set, one release.
  EXPECT_EQ(FSPlatformWaitForSingleObject(Passed[1 - First], 200), FS_SYS_WAIT_TIMEOUT);

  ASSERT_TRUE(FSPlatformEventSet(hGate));
  EXPECT_EQ(FSPlatformWaitForSingleObject(Passed[1 - First], kBoundedWait), FS_SYS_WAIT_OBJECT_0);
  EXPECT_EQ(Waiters[1 - First].Result, FS_SYS_WAIT_OBJECT_0);
  for (FS_HANDLE hThread : Threads)
    EXPECT_EQ(FSPlatformWaitForSingleObject(hThread, kBoundedWait), FS_SYS_WAIT_OBJECT_0);
}

TEST_F(FSWinSyncTest, ManualResetEventReleasesEveryWaiterUntilReset) {
  const FS_HANDLE hGate = EventNew(true, false);
  FS_WAITER Waiters[3];
  FS_HANDLE Threads[3];
  for (int i = 0; i < 3; ++i) {
    Waiters[i] = {hGate, EventNew(true, false), 0};
    Threads[i] = ThreadNew(PrivateWaiterRun, &Waiters[i]);
  }
  ASSERT_TRUE(FSPlatformEventSet(hGate));
  // The gate stays set until all three threads have ended, so a thread that reaches its wait late
  // passes too. Waiting on the thread handle also means that Result is final when it is read.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FSPlatformWaitForSingleObject(Threads[i], kBoundedWait), FS_SYS_WAIT_OBJECT_0);
    EXPECT_EQ(Waiters[i].Result, FS_SYS_WAIT_OBJECT_0);
  }
  ASSERT_TRUE(FSPlatformEventReset(hGate));
  EXPECT_EQ(FSPlatformWaitForSingleObject(hGate, 0), FS_SYS_WAIT_TIMEOUT);
}

TEST_F(FSWinSyncTest, TimedWaitsTimeOutAfterTheirTime) {
  const FS_HANDLE Events[2] = {EventNew(false, false), EventNew(true, false)};
  // Two waits of 60 ms follow each other, so about 120 ms must pass. Allowing one 16 ms step for
  // each of them leaves 88 ms as the least accepted difference.
  const uint64_t Start = FSPlatformTickCountGet();
  EXPECT_EQ(FSPlatformWaitForSingleObject(Events[0], 60), FS_SYS_WAIT_TIMEOUT);
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(2, Events, 60), FS_SYS_WAIT_TIMEOUT);
  // The tick count moves in steps of up to about 16 ms.
  EXPECT_GE(FSPlatformTickCountGet() - Start, 120u - 2 * 16u);
  EXPECT_EQ(FSPlatformWaitForSingleObject(Events[1], 0), FS_SYS_WAIT_TIMEOUT);
}

TEST_F(FSWinSyncTest, WaitsOnBadArgumentsFail) {
  // Created without EventNew because the test closes it itself. The wait follows the close
  // directly, before another handle is created that could be given the same value.
  FS_HANDLE hEvent = FSPlatformEventCreate(false, true);
  ASSERT_NE(hEvent, nullptr);
  ASSERT_TRUE(FSPlatformHandleClose(hEvent));
  EXPECT_EQ(FSPlatformWaitForSingleObject(hEvent, 0), FS_SYS_WAIT_FAILED);

  // EventNew runs once, so every slot holds the same set auto-reset event. The two refused waits
  // must leave it set, or the last wait could not answer index 0.
  std::vector<FS_HANDLE> TooMany(FS_SYS_MAXIMUM_WAIT_OBJECTS + 1, EventNew(false, true));
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(static_cast<uint32_t>(TooMany.size()), TooMany.data(), 0),
            FS_SYS_WAIT_FAILED);
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(0, TooMany.data(), 0), FS_SYS_WAIT_FAILED);
  // The largest allowed count works.
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(FS_SYS_MAXIMUM_WAIT_OBJECTS, TooMany.data(), 0),
            FS_SYS_WAIT_OBJECT_0);
}

struct FS_WORKER {
  FS_HANDLE hGo;
  uint32_t Answer;
  uint32_t LastErrorSeen;
};

uint32_t PrivateWorkerRun(void* pParameter) {
  FS_WORKER* pWorker = static_cast<FS_WORKER*>(pParameter);
  // 42 is set before the wait and read after it, while the test thread sets 7 before it opens hGo.
  // A last error shared between threads would read back as 7 here.
  FSPlatformLastErrorSet(42);
  if (FSPlatformWaitForSingleObject(pWorker->hGo, kBoundedWait) != FS_SYS_WAIT_OBJECT_0)
    return 0xDEAD;
  pWorker->LastErrorSeen = FSPlatformLastErrorGet();
  return pWorker->Answer;
}

TEST_F(FSWinSyncTest, ThreadRunsItsRoutineAndAnswersItsExitCodeWhenDone) {
  FS_WORKER Worker = {EventNew(true, false), 1234567u, 0};
  const FS_HANDLE hThread = ThreadNew(PrivateWorkerRun, &Worker);
  ASSERT_NE(hThread, nullptr);

  uint32_t ExitCode = 0;
  ASSERT_TRUE(FSPlatformThreadExitCodeGet(hThread, &ExitCode));
  EXPECT_EQ(ExitCode, FS_SYS_STILL_ACTIVE);
  EXPECT_EQ(FSPlatformWaitForSingleObject(hThread, 0), FS_SYS_WAIT_TIMEOUT);

  FSPlatformLastErrorSet(7);
  ASSERT_TRUE(FSPlatformEventSet(Worker.hGo));
  ASSERT_EQ(FSPlatformWaitForSingleObject(hThread, kBoundedWait), FS_SYS_WAIT_OBJECT_0);
  ASSERT_TRUE(FSPlatformThreadExitCodeGet(hThread, &ExitCode));
  EXPECT_EQ(ExitCode, 1234567u);
  // The last error belongs to each thread.
  EXPECT_EQ(Worker.LastErrorSeen, 42u);
  EXPECT_EQ(FSPlatformLastErrorGet(), 7u);
}

TEST_F(FSWinSyncTest, ThreadAndEventWaitTogether) {
  FS_WORKER Worker = {EventNew(true, false), 5, 0};
  // A thread handle becomes signalled when its thread ends, so it can share a wait with events.
  // The event at index 0 is never set, which leaves index 1 as the answer once hGo opens.
  const FS_HANDLE Handles[2] = {EventNew(false, false), ThreadNew(PrivateWorkerRun, &Worker)};
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(2, Handles, 0), FS_SYS_WAIT_TIMEOUT);
  ASSERT_TRUE(FSPlatformEventSet(Worker.hGo));
  EXPECT_EQ(FSPlatformWaitForMultipleObjects(2, Handles, kBoundedWait), FS_SYS_WAIT_OBJECT_0 + 1);
}

TEST(FSWinThreadCreate, RefusesARoutineOfNull) {
  // Cleared first, so that a nonzero value read below comes from the refused call.
  FSPlatformLastErrorSet(0);
  EXPECT_EQ(FSPlatformThreadCreate(nullptr, nullptr), nullptr);
  EXPECT_NE(FSPlatformLastErrorGet(), 0u);
}

TEST(FSWinThreadCreate, ExitCodeOfABadHandleFails) {
  FS_HANDLE hEvent = FSPlatformEventCreate(false, false);
  ASSERT_NE(hEvent, nullptr);
  // A marker value: still finding 99 afterwards shows that the failed call left the output alone.
  uint32_t ExitCode = 99;
  // An event is not a thread.
  EXPECT_FALSE(FSPlatformThreadExitCodeGet(hEvent, &ExitCode));
  EXPECT_EQ(FSPlatformLastErrorGet(), FS_SYS_ERROR_INVALID_HANDLE);
  EXPECT_EQ(ExitCode, 99u);
  FSPlatformHandleClose(hEvent);
}

}  // namespace
