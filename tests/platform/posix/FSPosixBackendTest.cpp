/*
 * Checks the backend that the platform factory creates on a POSIX system. A device set can be
 * opened, walked and destroyed as usual but lists nothing, and opening a Windows device name fails
 * as a missing file. The last error tells the reason for each failure, so it is read right after
 * the failing call.
 */
#include <gtest/gtest.h>

#include "platform/FSPlatformSync.h"
#include "platform/posix/FSPosixBackend.h"

namespace {

TEST(FSPosixBackendTest, OsBackendIsPosixWithNoDevicesAndNoFilterDriver) {
  std::unique_ptr<IFSPlatformBackend> pBackend = FSPlatformOsBackendCreate();
  ASSERT_NE(nullptr, pBackend);
  EXPECT_STREQ("posix", pBackend->Name());

  FS_GUID Hid = {};
  pBackend->DeviceSet().HidGuidGet(&Hid);
  // Having no devices is not a failure: the set is still a valid handle and has to be destroyed.
  FS_HANDLE hSet = pBackend->DeviceSet().ClassDevsGet(
      &Hid, nullptr, FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hSet);
  FS_SP_DEVICE_INTERFACE_DATA Interface = {};
  Interface.cbSize = sizeof(Interface);
  EXPECT_FALSE(pBackend->DeviceSet().DeviceInterfacesEnum(hSet, nullptr, &Hid, 0, &Interface));
  EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  EXPECT_TRUE(pBackend->DeviceSet().DeviceInfoListDestroy(hSet));

  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE,
            pBackend->FileIo().FileCreate(
                FS_WTEXT("\\\\.\\DAZovuzaZov"), FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE,
                FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE, FS_SYS_OPEN_EXISTING, 0));
  EXPECT_EQ(FS_SYS_ERROR_FILE_NOT_FOUND, FSPlatformLastErrorGet());
}

}  // namespace
