#include "common/FSThreadBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "common/FSTrace.h"
#include "platform/FSPlatformSync.h"
#include "support/FSSimFixture.h"

namespace {

// Runs until released; counts its runs.
class FSTestThread : public FSThreadBase {
 public:
  FSTestThread() : m_hRelease(FSPlatformEventCreate(true, false)) {}
  ~FSTestThread() override {
    Release();
    Wait();
    FSPlatformHandleClose(m_hRelease);
  }
  void Run() override {
    ++m_Runs;
    FSPlatformWaitForSingleObject(m_hRelease, FS_SYS_INFINITE);
  }
  void Release() { FSPlatformEventSet(m_hRelease); }
  FS_HANDLE ThreadHandleGet() { return m_hThread; }
  // Puts another handle in place of the start event: one that the thread
  // cannot set and Start can still wait on.
  FS_HANDLE StartEventSwap(FS_HANDLE hEvent) {
    const FS_HANDLE hOld = m_hEventStarted;
    m_hEventStarted = hEvent;
    return hOld;
  }

  std::atomic<int> m_Runs{0};

 private:
  FS_HANDLE m_hRelease;
};

class FSThreadBaseTest : public FSSimFixture {
 protected:
  void SetUp() override {
    FSSimFixture::SetUp();
    TraceMaskSet(FS_TRACE_FAILURE);
  }
};

TEST_F(FSThreadBaseTest, StartRunsTheBodyOnItsOwnThreadAndWaitEndsIt) {
  FSTestThread Thread;
  EXPECT_FALSE(Thread.IsRunning());
  ASSERT_TRUE(Thread.Start());
  EXPECT_TRUE(Thread.IsRunning());
  // The start signal comes before Run: Run has begun or is about to.
  Thread.Release();
  EXPECT_TRUE(Thread.Wait());
  EXPECT_EQ(1, Thread.m_Runs.load());
  EXPECT_FALSE(Thread.IsRunning());
  EXPECT_TRUE(TraceLines().empty());
}

TEST_F(FSThreadBaseTest, StartWhileAThreadIsHeldFailsAndLeavesItRunning) {
  FSTestThread Thread;
  ASSERT_TRUE(Thread.Start());
  EXPECT_FALSE(Thread.Start());
  EXPECT_TRUE(Thread.IsRunning());
  Thread.Release();
  EXPECT_TRUE(Thread.Wait());
  EXPECT_EQ(1, Thread.m_Runs.load());
  // The handle was given up: a new thread may start.
  EXPECT_TRUE(Thread.Start());
  EXPECT_TRUE(Thread.Wait());
  EXPECT_EQ(2, Thread.m_Runs.load());
}

TEST_F(FSThreadBaseTest, WaitWithoutAThreadFailsAtOnce) {
  FSTestThread Thread;
  EXPECT_FALSE(Thread.Wait());
  EXPECT_TRUE(Thread.EndWait(0));
  EXPECT_TRUE(TraceLines().empty());
}

TEST_F(FSThreadBaseTest, EndWaitKeepsTheHandleUntilTheThreadEnds) {
  // A safety bound: it runs out in real time, on a manual clock too.
  m_pWorld->Clock().ManualSet(true);
  FSTestThread Thread;
  ASSERT_TRUE(Thread.Start());
  EXPECT_FALSE(Thread.EndWait(20));
  EXPECT_TRUE(Thread.IsRunning());
  Thread.Release();
  EXPECT_TRUE(Thread.EndWait(10000));
  EXPECT_TRUE(Thread.Wait());
}

TEST_F(FSThreadBaseTest, StartWithoutTheStartSignalTimesOutAfterOneSecondAndKeepsTheThread) {
  // A safety bound: it runs out in real time, on a manual clock too.
  m_pWorld->Clock().ManualSet(true);
  FSTestThread Thread;
  // A thread handle: setting it fails, waiting on it lasts while the
  // blocker runs.
  FSTestThread Blocker;
  ASSERT_TRUE(Blocker.Start());
  const FS_HANDLE hStarted = Thread.StartEventSwap(Blocker.ThreadHandleGet());

  const auto Before = std::chrono::steady_clock::now();
  EXPECT_FALSE(Thread.Start());
  const auto Waited = std::chrono::steady_clock::now() - Before;
  EXPECT_GE(Waited, std::chrono::milliseconds(FSThreadBase::FS_THREAD_START_TIMEOUT_MS - 50));
  EXPECT_TRUE(TraceContains("FSThreadBase::Start failed! WaitForSingleObject:0x102\n"));

  // The thread is held and runs all the same.
  EXPECT_TRUE(Thread.IsRunning());
  EXPECT_FALSE(Thread.Start());
  Thread.StartEventSwap(hStarted);
  Thread.Release();
  EXPECT_TRUE(Thread.Wait());
  EXPECT_EQ(1, Thread.m_Runs.load());
}

TEST_F(FSThreadBaseTest, ARefusedCreationIsTracedWithTheLastErrorAndHoldsNoThread) {
  m_pWorld->Clock().ThreadCreateRefuse(1, FS_SYS_ERROR_NOT_ENOUGH_MEMORY);
  FSTestThread Thread;
  EXPECT_FALSE(Thread.Start());
  EXPECT_EQ((std::vector<std::string>{"FSThreadBase::Start failed! CreateThread:0x8\n"}),
            TraceLines());
  EXPECT_FALSE(Thread.IsRunning());
  EXPECT_FALSE(Thread.Wait());
  EXPECT_EQ(0, Thread.m_Runs.load());
  // The refusal was for one creation only.
  ASSERT_TRUE(Thread.Start());
  Thread.Release();
  EXPECT_TRUE(Thread.Wait());
  EXPECT_EQ(1, Thread.m_Runs.load());
}

}  // namespace

namespace {

// Notes whether it was its own thread inside Run.
class FSSelfAwareThread : public FSThreadBase {
 public:
  ~FSSelfAwareThread() override { Wait(); }
  void Run() override {
    m_bInside = IsCurrentThread();
    m_bOtherInside = m_pOther != nullptr && m_pOther->IsCurrentThread();
  }
  FSThreadBase* m_pOther = nullptr;
  std::atomic<bool> m_bInside{false};
  std::atomic<bool> m_bOtherInside{true};
};

TEST_F(FSThreadBaseTest, IsCurrentThreadHoldsOnlyInsideTheObjectsOwnThread) {
  FSSelfAwareThread First;
  FSSelfAwareThread Second;
  Second.m_pOther = &First;
  EXPECT_FALSE(First.IsCurrentThread());
  ASSERT_TRUE(First.Start());
  ASSERT_TRUE(Second.Start());
  EXPECT_TRUE(First.Wait());
  EXPECT_TRUE(Second.Wait());
  EXPECT_TRUE(First.m_bInside.load());
  EXPECT_TRUE(Second.m_bInside.load());
  // Another object's thread is not this one's.
  EXPECT_FALSE(Second.m_bOtherInside.load());
  EXPECT_FALSE(First.IsCurrentThread());
}

}  // namespace
