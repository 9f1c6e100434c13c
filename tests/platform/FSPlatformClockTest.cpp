// The contract of a backend's clock, run against every backend that has
// one: the OS backend of this build (POSIX, or Windows under wine) and the
// simulator, on real time and on manual time. On manual time a helper thread
// steps the clock once the thread under test is blocked, so that the same
// cases hold there.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "FSPlatformSyncTestSupport.h"
#include "platform/FSPlatform.h"
#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"

namespace {

using namespace FSPlatformTest;

// The OS tick count may move in steps of up to about 16 ms.
constexpr uint64_t kTickStep = 16;

enum FS_TEST_CLOCK { FS_TEST_CLOCK_OS, FS_TEST_CLOCK_SIM_REAL, FS_TEST_CLOCK_SIM_MANUAL };

std::string PrivateClockName(const testing::TestParamInfo<FS_TEST_CLOCK>& Info) {
  switch (Info.param) {
    case FS_TEST_CLOCK_OS:
      return "Os";
    case FS_TEST_CLOCK_SIM_REAL:
      return "SimulatorRealTime";
    case FS_TEST_CLOCK_SIM_MANUAL:
      return "SimulatorManualTime";
  }
  return "Unknown";
}

class FSPlatformClockTest : public testing::TestWithParam<FS_TEST_CLOCK> {
 protected:
  void SetUp() override {
    if (GetParam() == FS_TEST_CLOCK_OS) {
      m_pBackend = FSPlatformOsBackendCreate();
    } else {
      m_pWorld = std::make_shared<FSSimWorld>();
      m_pWorld->DebugEchoSet(false);
      m_pWorld->Clock().ManualSet(GetParam() == FS_TEST_CLOCK_SIM_MANUAL);
      m_pBackend = FSSimulation::BackendCreate(m_pWorld);
    }
  }
  IFSPlatformClock& Clock() { return m_pBackend->Clock(); }
  bool IsManual() const { return GetParam() == FS_TEST_CLOCK_SIM_MANUAL; }

  // On manual time: returns once Count threads are blocked on the clock. On
  // real time there is nothing to wait for.
  void WhenBlocked(size_t Count = 1) {
    if (IsManual()) {
      ASSERT_TRUE(m_pWorld->Clock().BlockedWait(Count, kLongWait));
    }
  }

  // On manual time, a thread that steps the clock by Milliseconds once the
  // thread under test is blocked; on real time, none.
  std::unique_ptr<FSTestThread> Stepper(uint64_t Milliseconds) {
    if (!IsManual()) return nullptr;
    FSSimClock* pClock = &m_pWorld->Clock();
    return std::unique_ptr<FSTestThread>(new FSTestThread([pClock, Milliseconds]() -> uint32_t {
      EXPECT_TRUE(pClock->BlockedWait(1, kLongWait));
      EXPECT_TRUE(pClock->AdvanceMilliseconds(Milliseconds));
      return 0;
    }));
  }

  std::shared_ptr<FSSimWorld> m_pWorld;
  std::shared_ptr<IFSPlatformBackend> m_pBackend;
};

TEST_P(FSPlatformClockTest, TickCountNeverGoesBackAndSleepLastsAtLeastItsTime) {
  uint64_t Previous = Clock().TickCountGet();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t Now = Clock().TickCountGet();
    ASSERT_GE(Now, Previous);
    Previous = Now;
  }
  const uint64_t Start = Clock().TickCountGet();
  {
    auto pStepper = Stepper(50);
    Clock().Sleep(50);
  }
  // A lower bound only: a sleep may always take longer on a busy machine.
  EXPECT_GE(Clock().TickCountGet() - Start, 50u - kTickStep);
  Clock().Sleep(0);  // yields and returns, on manual time too
}

TEST_P(FSPlatformClockTest, TimedWaitTimesOutAfterItsTime) {
  FSTestEvent Never(false, false);
  FSTestEvent Other(true, false);
  const FS_HANDLE Both[] = {Never, Other};
  const uint64_t Start = Clock().TickCountGet();
  {
    auto pStepper = Stepper(40);
    EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, Clock().WaitForSingleObject(Never, 40));
  }
  EXPECT_GE(Clock().TickCountGet() - Start, 40u - kTickStep);
  {
    auto pStepper = Stepper(40);
    EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, Clock().WaitForMultipleObjects(2, Both, 40));
  }
  EXPECT_GE(Clock().TickCountGet() - Start, 80u - kTickStep);
  // A poll answers at once.
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, Clock().WaitForSingleObject(Never, 0));
}

TEST_P(FSPlatformClockTest, ASignalledHandleEndsTheWaitAndOnlyTheFirstInOrderIsConsumed) {
  struct FSCase {
    bool bFirstSet;
    bool bSecondSet;
    uint32_t Expected;
  };
  const FSCase kCases[] = {
      {true, true, FS_SYS_WAIT_OBJECT_0},
      {false, true, FS_SYS_WAIT_OBJECT_0 + 1},
      {true, false, FS_SYS_WAIT_OBJECT_0},
  };
  for (const FSCase& Case : kCases) {
    SCOPED_TRACE(testing::Message() << Case.bFirstSet << Case.bSecondSet);
    FSTestEvent First(false, Case.bFirstSet);
    FSTestEvent Second(false, Case.bSecondSet);
    const FS_HANDLE Handles[] = {First, Second};
    EXPECT_EQ(Case.Expected, Clock().WaitForMultipleObjects(2, Handles, kLongWait));
    // Auto-reset: the winner was consumed, the other one is still set.
    EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, Clock().WaitForSingleObject(Handles[Case.Expected], 0));
    const FS_HANDLE Loser = Handles[1 - Case.Expected];
    const bool bLoserSet = Case.Expected == 0 ? Case.bSecondSet : Case.bFirstSet;
    EXPECT_EQ(bLoserSet ? FS_SYS_WAIT_OBJECT_0 : FS_SYS_WAIT_TIMEOUT,
              Clock().WaitForSingleObject(Loser, 0));
  }
}

TEST_P(FSPlatformClockTest, AnEventSetByAnotherThreadEndsABlockedWait) {
  for (uint32_t Milliseconds : {kLongWait, static_cast<uint32_t>(FS_SYS_INFINITE)}) {
    SCOPED_TRACE(Milliseconds);
    FSTestEvent Event(false, false);
    const uint64_t Start = Clock().TickCountGet();
    // A wait without a time limit is the OS wait and never counts as
    // blocked on the clock.
    const bool bCountsAsBlocked = Milliseconds != FS_SYS_INFINITE;
    FSTestThread Setter([&]() -> uint32_t {
      if (bCountsAsBlocked) WhenBlocked();
      return FSPlatformEventSet(Event) ? 0 : 1;
    });
    EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, Clock().WaitForSingleObject(Event, Milliseconds));
    if (IsManual()) {
      EXPECT_EQ(Start, Clock().TickCountGet());  // nobody stepped it
    }
  }
}

TEST_P(FSPlatformClockTest, BadArgumentsFailTheWait) {
  FSTestEvent Event(false, true);
  const FS_HANDLE Handles[] = {Event};
  FSPlatformLastErrorSet(FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FS_SYS_WAIT_FAILED, Clock().WaitForMultipleObjects(0, Handles, 10));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  FSPlatformLastErrorSet(FS_SYS_ERROR_SUCCESS);
  EXPECT_EQ(FS_SYS_WAIT_FAILED, Clock().WaitForSingleObject(nullptr, 10));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
  // Nothing was consumed by the failed waits.
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, Clock().WaitForSingleObject(Event, 0));
}

TEST_P(FSPlatformClockTest, ThreadCreationRunsTheRoutineAndItsHandleSignalsItsEnd) {
  struct FSContext {
    std::atomic<int> Runs{0};
    FSTestEvent Release{true, false};
  } Context;
  const FS_THREAD_ROUTINE Routine = [](void* pParameter) -> uint32_t {
    auto* pContext = static_cast<FSContext*>(pParameter);
    ++pContext->Runs;
    FSPlatformWaitForSingleObject(pContext->Release, FS_SYS_INFINITE);
    return 42;
  };
  const FS_HANDLE hThread = Clock().ThreadCreate(Routine, &Context);
  ASSERT_NE(nullptr, hThread);
  uint32_t ExitCode = 0;
  ASSERT_TRUE(FSPlatformThreadExitCodeGet(hThread, &ExitCode));
  EXPECT_EQ(FS_SYS_STILL_ACTIVE, ExitCode);
  ASSERT_TRUE(FSPlatformEventSet(Context.Release));
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, Clock().WaitForSingleObject(hThread, kLongWait));
  ASSERT_TRUE(FSPlatformThreadExitCodeGet(hThread, &ExitCode));
  EXPECT_EQ(42u, ExitCode);
  EXPECT_EQ(1, Context.Runs.load());
  EXPECT_TRUE(FSPlatformHandleClose(hThread));
}

INSTANTIATE_TEST_SUITE_P(Backends, FSPlatformClockTest,
                         testing::Values(FS_TEST_CLOCK_OS, FS_TEST_CLOCK_SIM_REAL,
                                         FS_TEST_CLOCK_SIM_MANUAL),
                         PrivateClockName);

}  // namespace
