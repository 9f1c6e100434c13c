#include <gtest/gtest.h>

#include "platform/FSPlatformLock.h"
#include "platform/FSPlatformSync.h"

namespace {

constexpr uint32_t kLongWait = 10000;
constexpr uint32_t kShortWait = 50;

struct FSLockContender {
  FSPlatformLock* pLock;
  FS_HANDLE hStarted;
  FS_HANDLE hAcquired;
};

uint32_t PrivateContend(void* pParameter) {
  FSLockContender* pContender = static_cast<FSLockContender*>(pParameter);
  FSPlatformEventSet(pContender->hStarted);
  pContender->pLock->Enter();
  FSPlatformEventSet(pContender->hAcquired);
  pContender->pLock->Leave();
  return 0;
}

TEST(FSPlatformLockTest, OwnerReentersAndOthersWaitUntilItHasFullyLeft) {
  FSPlatformLock Lock;
  Lock.Enter();
  Lock.Enter();  // would deadlock if the lock were not recursive

  FSLockContender Contender = {&Lock, FSPlatformEventCreate(true, false),
                               FSPlatformEventCreate(true, false)};
  FS_HANDLE hThread = FSPlatformThreadCreate(&PrivateContend, &Contender);
  ASSERT_NE(nullptr, hThread);
  // The lock shows no thread waiting for it: the contender says when it
  // comes to Enter, and the short waits below give it time to block there.
  // Entering early would show in hAcquired whenever it happened.
  ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Contender.hStarted, kLongWait));

  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Contender.hAcquired, kShortWait));
  Lock.Leave();
  // Entered twice, left once: still held.
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(Contender.hAcquired, kShortWait));
  Lock.Leave();
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(Contender.hAcquired, kLongWait));

  ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hThread, kLongWait));
  // The contender has left too: the lock is free again.
  Lock.Enter();
  Lock.Leave();
  FSPlatformHandleClose(hThread);
  FSPlatformHandleClose(Contender.hStarted);
  FSPlatformHandleClose(Contender.hAcquired);
}

struct FSLockCounter {
  FSPlatformLock Lock;
  long Count = 0;  // guarded by Lock only
  // Manual reset: every thread starts counting at once.
  FS_HANDLE hGo = nullptr;
};

uint32_t PrivateCountNested(void* pParameter) {
  FSLockCounter* pCounter = static_cast<FSLockCounter*>(pParameter);
  FSPlatformWaitForSingleObject(pCounter->hGo, kLongWait);
  for (int i = 0; i < 20000; ++i) {
    pCounter->Lock.Enter();
    pCounter->Lock.Enter();
    const long Seen = pCounter->Count;
    pCounter->Lock.Leave();
    pCounter->Count = Seen + 1;  // still held once
    pCounter->Lock.Leave();
  }
  return 0;
}

TEST(FSPlatformLockTest, ExcludesOtherThreadsWhileHeldAtAnyDepth) {
  FSLockCounter Counter;
  Counter.hGo = FSPlatformEventCreate(true, false);
  constexpr int kThreads = 4;
  FS_HANDLE Threads[kThreads];
  for (FS_HANDLE& hThread : Threads) {
    hThread = FSPlatformThreadCreate(&PrivateCountNested, &Counter);
    ASSERT_NE(nullptr, hThread);
  }
  FSPlatformEventSet(Counter.hGo);
  for (FS_HANDLE hThread : Threads) {
    ASSERT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hThread, kLongWait * 3));
    FSPlatformHandleClose(hThread);
  }
  FSPlatformHandleClose(Counter.hGo);
  EXPECT_EQ(kThreads * 20000L, Counter.Count);
}

}  // namespace
