// POSIX handles are numbers that are never reused: a stale or made-up
// handle is always refused. (On Windows a closed handle's value may be
// reused, and the invalid-handle value names the current process.)
#include <gtest/gtest.h>

#include <vector>

#include "platform/FSPlatformSync.h"
#include "../FSPlatformSyncTestSupport.h"

namespace {

using namespace FSPlatformTest;

TEST(FSPosixSyncTest, InvalidHandlesAndArgumentsFail) {
  FS_HANDLE hEvent = FSPlatformEventCreate(false, true);
  ASSERT_TRUE(FSPlatformHandleClose(hEvent));

  FSPlatformLastErrorSet(0);
  EXPECT_EQ(FS_SYS_WAIT_FAILED, FSPlatformWaitForSingleObject(hEvent, 0));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
  EXPECT_EQ(FS_SYS_WAIT_FAILED, FSPlatformWaitForSingleObject(nullptr, 0));
  EXPECT_EQ(FS_SYS_WAIT_FAILED, FSPlatformWaitForSingleObject(FS_SYS_INVALID_HANDLE_VALUE, 0));
  EXPECT_FALSE(FSPlatformEventSet(hEvent));
  EXPECT_FALSE(FSPlatformEventReset(hEvent));
  EXPECT_FALSE(FSPlatformHandleClose(hEvent));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());

  // One bad handle fails the whole wait, even behind a signalled one.
  FSTestEvent Signalled(true, true);
  const FS_HANDLE Mixed[] = {Signalled, hEvent};
  EXPECT_EQ(FS_SYS_WAIT_FAILED, FSPlatformWaitForMultipleObjects(2, Mixed, 0));

  FSPlatformLastErrorSet(0);
  EXPECT_EQ(FS_SYS_WAIT_FAILED, FSPlatformWaitForMultipleObjects(0, Mixed, 0));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  std::vector<FS_HANDLE> TooMany(FS_SYS_MAXIMUM_WAIT_OBJECTS + 1, Signalled);
  EXPECT_EQ(FS_SYS_WAIT_FAILED,
            FSPlatformWaitForMultipleObjects(FS_SYS_MAXIMUM_WAIT_OBJECTS + 1, TooMany.data(), 0));
  TooMany.pop_back();
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0,
            FSPlatformWaitForMultipleObjects(FS_SYS_MAXIMUM_WAIT_OBJECTS, TooMany.data(), 0));

  // An event is not a thread, nor a thread an event.
  uint32_t ExitCode = 0;
  EXPECT_FALSE(FSPlatformThreadExitCodeGet(Signalled, &ExitCode));
  FSTestThread Thread([] { return 0u; });
  EXPECT_FALSE(FSPlatformEventSet(Thread.Handle()));
  EXPECT_EQ(nullptr, FSPlatformThreadCreate(nullptr, nullptr));
}

}  // namespace
