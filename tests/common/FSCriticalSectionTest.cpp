/*
 * Checks FSCriticalSection from two sides: a table of step sequences run on one thread, whose
 * trace lines must match exactly, and a counter raised by four threads that must lose no
 * increment. Both tests read the trace that SetUp opens for failures, so an empty trace stands for
 * proper use.
 */
#include "common/FSCriticalSection.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/FSTrace.h"
#include "platform/FSPlatformSync.h"
#include "support/FSSimFixture.h"

namespace {

class FSCriticalSectionTest : public FSSimFixture {
 protected:
  void SetUp() override {
    FSSimFixture::SetUp();
    TraceMaskSet(FS_TRACE_FAILURE);
  }
};

TEST_F(FSCriticalSectionTest, MisuseIsTracedAndDoesNothing) {
  enum FS_STEP { FS_INIT, FS_DELETE, FS_LOCK, FS_UNLOCK };
  const struct {
    const char* Name;
    std::vector<FS_STEP> Steps;
    std::vector<std::string> Expected;
  } kCases[] = {
      {"lock before Initialize",
       {FS_LOCK, FS_UNLOCK},
       {"FSCriticalSection::Lock failed! Not Initialized!\n",
        "FSCriticalSection::Unlock failed! Not Initialized!\n"}},
      {"Delete before Initialize", {FS_DELETE}, {"FSCriticalSection::Delete failed! Not Initialized!\n"}},
      {"Initialize twice",
       {FS_INIT, FS_INIT, FS_DELETE},
       {"FSCriticalSection::Initialize failed! already Initialized!\n"}},
      {"use after Delete",
       {FS_INIT, FS_DELETE, FS_LOCK, FS_UNLOCK, FS_DELETE},
       {"FSCriticalSection::Lock failed! Not Initialized!\n",
        "FSCriticalSection::Unlock failed! Not Initialized!\n",
        "FSCriticalSection::Delete failed! Not Initialized!\n"}},
      {"proper use", {FS_INIT, FS_LOCK, FS_LOCK, FS_UNLOCK, FS_UNLOCK, FS_DELETE}, {}},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    // A cleared trace and a new object for each case keep one case's lines and state out of the
    // next.
    TraceClear();
    FSCriticalSection CriticalSection;
    for (FS_STEP Step : Case.Steps) {
      switch (Step) {
        case FS_INIT: CriticalSection.Initialize(); break;
        case FS_DELETE: CriticalSection.Delete(); break;
        case FS_LOCK: CriticalSection.Lock(); break;
        case FS_UNLOCK: CriticalSection.Unlock(); break;
      }
    }
    EXPECT_EQ(Case.Expected, TraceLines());
  }
}

TEST_F(FSCriticalSectionTest, ExcludesOtherThreadsAndLetsTheHolderLockAgain) {
  FSCriticalSection CriticalSection;
  CriticalSection.Initialize();
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  long Counter = 0;  // guarded by CriticalSection only
  // Every thread starts counting at once.
  const FS_HANDLE hGo = FSPlatformEventCreate(true, false);
  std::vector<std::thread> Threads;
  for (int t = 0; t < kThreads; ++t)
    Threads.emplace_back([&] {
      FSPlatformWaitForSingleObject(hGo, FS_SYS_INFINITE);
      for (int i = 0; i < kRounds; ++i) {
        FSCriticalSectionLock Outer(CriticalSection);
        FSCriticalSectionLock Inner(CriticalSection);  // recursive for the holder
        // Read and write are separate steps: two threads inside together could both read 41 and
        // both store 42, and the total would miss 4 * 20000 = 80000.
        const long Seen = Counter;
        Counter = Seen + 1;
      }
    });
  FSPlatformEventSet(hGo);
  for (std::thread& Thread : Threads) Thread.join();
  // Closed only after the joins, because the threads wait on this handle.
  FSPlatformHandleClose(hGo);
  EXPECT_EQ(static_cast<long>(kThreads) * kRounds, Counter);
  CriticalSection.Delete();
  EXPECT_TRUE(TraceLines().empty());
}

}  // namespace
