// What only the POSIX device sets do: they list what the scan finds, and
// without a scan (the OS backend, until hidraw nodes are found) nothing.
#include "platform/posix/FSPosixDeviceSet.h"

#include <gtest/gtest.h>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"

namespace {

constexpr uint32_t kFlags = FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE;

uint32_t PrivateCount(FSPosixDeviceSet& Devices, FS_HANDLE hSet) {
  uint32_t Count = 0;
  FS_SP_DEVINFO_DATA Info = {};
  Info.cbSize = sizeof(Info);
  while (Devices.DeviceInfoEnum(hSet, Count, &Info)) ++Count;
  return Count;
}

TEST(FSPosixDeviceSetTest, WithoutAScanEverySetIsEmpty) {
  FSPosixDeviceSet Devices;
  FS_GUID Hid = {};
  Devices.HidGuidGet(&Hid);
  const FS_HANDLE hSet = Devices.ClassDevsGet(&Hid, nullptr, kFlags);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hSet);
  EXPECT_EQ(0u, PrivateCount(Devices, hSet));
  EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  EXPECT_TRUE(Devices.DeviceInfoListDestroy(hSet));
}

TEST(FSPosixDeviceSetTest, EachSetScansOnceWhenItIsBuilt) {
  int Scans = 0;
  std::vector<FS_LIST_DEVICE> Found = {
      {FS_WTEXT("HID\\VID_0EB7&PID_6205\\7&1"), FS_WTEXT("/dev/hidraw3"), true}};
  FSPosixDeviceSet Devices([&] {
    ++Scans;
    return Found;
  });
  FS_GUID Hid = {};
  Devices.HidGuidGet(&Hid);
  const FS_HANDLE hBefore = Devices.ClassDevsGet(&Hid, nullptr, kFlags);
  EXPECT_EQ(1, Scans);
  Found.push_back({FS_WTEXT("HID\\VID_0EB7&PID_1A92\\7&2"), FS_WTEXT("/dev/hidraw4"), true});
  const FS_HANDLE hAfter = Devices.ClassDevsGet(&Hid, nullptr, kFlags);
  EXPECT_EQ(2, Scans);
  EXPECT_EQ(1u, PrivateCount(Devices, hBefore));
  EXPECT_EQ(2u, PrivateCount(Devices, hAfter));
  EXPECT_EQ(2, Scans);  // walking a set scans nothing

  // Another class is not scanned for.
  FS_GUID Other = Hid;
  Other.Data1 ^= 1;
  const FS_HANDLE hOther = Devices.ClassDevsGet(&Other, nullptr, kFlags);
  EXPECT_EQ(2, Scans);
  for (FS_HANDLE hSet : {hBefore, hAfter, hOther}) EXPECT_TRUE(Devices.DeviceInfoListDestroy(hSet));
}

}  // namespace
