// The recursive lock of the Windows backend (a critical section).
#include <gtest/gtest.h>

#include "platform/FSPlatformLock.h"
#include "platform/FSPlatformSync.h"

namespace {

struct FS_CONTENDER {
  FSPlatformLock* pLock;
  FS_HANDLE hEntered;
};

uint32_t PrivateContenderRun(void* pParameter) {
  FS_CONTENDER* pContender = static_cast<FS_CONTENDER*>(pParameter);
  pContender->pLock->Enter();
  FSPlatformEventSet(pContender->hEntered);
  pContender->pLock->Leave();
  return 0;
}

TEST(FSWinLock, OwnerEntersAgainAndOthersWaitUntilItLeftAsOftenAsItEntered) {
  FSPlatformLock Lock;
  FS_CONTENDER Contender = {&Lock, FSPlatformEventCreate(true, false)};
  ASSERT_NE(Contender.hEntered, nullptr);

  Lock.Enter();
  Lock.Enter();  // would deadlock if the lock were not recursive
  FS_HANDLE hThread = FSPlatformThreadCreate(PrivateContenderRun, &Contender);
  ASSERT_NE(hThread, nullptr);

  Lock.Leave();
  EXPECT_EQ(FSPlatformWaitForSingleObject(Contender.hEntered, 200), FS_SYS_WAIT_TIMEOUT)
      << "another thread entered while the owner still held the lock once";
  Lock.Leave();
  EXPECT_EQ(FSPlatformWaitForSingleObject(Contender.hEntered, 5000), FS_SYS_WAIT_OBJECT_0);
  EXPECT_EQ(FSPlatformWaitForSingleObject(hThread, 5000), FS_SYS_WAIT_OBJECT_0);

  // And the owner can take it back.
  Lock.Enter();
  Lock.Leave();
  FSPlatformHandleClose(hThread);
  FSPlatformHandleClose(Contender.hEntered);
}

}  // namespace
