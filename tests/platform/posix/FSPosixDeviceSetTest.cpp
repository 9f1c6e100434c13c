#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/posix/FSPosixDeviceSet.h"

namespace {

FS_GUID PrivateHidGuid() {
  FS_GUID Guid = {};
  FSPosixDeviceSet().HidGuidGet(&Guid);
  return Guid;
}

TEST(FSPosixDeviceSetTest, HidGuidIsTheHidInterfaceClass) {
  const FS_GUID Expected = {
      0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
  EXPECT_TRUE(PrivateHidGuid() == Expected);
}

TEST(FSPosixDeviceSetTest, WithoutAScanASetIsBuiltEmptyAndDestroyed) {
  FSPosixDeviceSet Devices;
  const FS_GUID Hid = PrivateHidGuid();
  FS_HANDLE hSet =
      Devices.ClassDevsGet(&Hid, nullptr, FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hSet);

  FS_SP_DEVINFO_DATA Info = {};
  Info.cbSize = sizeof(Info);
  EXPECT_FALSE(Devices.DeviceInfoEnum(hSet, 0, &Info));
  EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  FS_SP_DEVICE_INTERFACE_DATA Interface = {};
  Interface.cbSize = sizeof(Interface);
  EXPECT_FALSE(Devices.DeviceInterfacesEnum(hSet, nullptr, &Hid, 0, &Interface));
  EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  uint32_t Length = 0;
  EXPECT_EQ(FS_SYS_CR_INVALID_DEVINST, Devices.DeviceIdSizeGet(&Length, 1, 0));

  EXPECT_TRUE(Devices.DeviceInfoListDestroy(hSet));
  EXPECT_FALSE(Devices.DeviceInfoListDestroy(hSet));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
  EXPECT_FALSE(Devices.DeviceInfoEnum(hSet, 0, &Info));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
}

class FSPosixDeviceSetScanTest : public testing::Test {
 protected:
  FSPosixDeviceSetScanTest() : m_Devices([this] { return m_Entries; }), m_Hid(PrivateHidGuid()) {
    m_Entries = {{FS_WTEXT("HID\\VID_0EB7&PID_0001\\7&1"), FS_WTEXT("/dev/hidraw3")},
                 {FS_WTEXT("HID\\VID_0EB7&PID_0002\\7&2"), FS_WTEXT("/dev/hidraw7")}};
  }
  FS_HANDLE SetBuild() {
    return m_Devices.ClassDevsGet(&m_Hid, nullptr,
                                  FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE);
  }
  FSWString InstanceIdGet(uint32_t DevInst) {
    uint32_t Length = 0;
    EXPECT_EQ(FS_SYS_CR_SUCCESS, m_Devices.DeviceIdSizeGet(&Length, DevInst, 0));
    std::vector<FS_WCHAR> Buffer(Length + 1, u'?');
    EXPECT_EQ(FS_SYS_CR_SUCCESS, m_Devices.DeviceIdGet(DevInst, Buffer.data(), Length + 1, 0));
    EXPECT_EQ(0, Buffer[Length]);
    return FSWString(Buffer.data(), Length);
  }
  FSWString PathGet(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pInterface) {
    uint32_t Required = 0;
    EXPECT_FALSE(m_Devices.DeviceInterfaceDetailGet(hSet, pInterface, nullptr, 0, &Required));
    EXPECT_EQ(FS_SYS_ERROR_INSUFFICIENT_BUFFER, FSPlatformLastErrorGet());
    std::vector<uint8_t> Storage(Required + 16);
    auto* pDetail = reinterpret_cast<FS_SP_DEVICE_INTERFACE_DETAIL_DATA*>(Storage.data());
    pDetail->cbSize = FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE;
    EXPECT_FALSE(
        m_Devices.DeviceInterfaceDetailGet(hSet, pInterface, pDetail, Required - 1, nullptr));
    EXPECT_EQ(FS_SYS_ERROR_INSUFFICIENT_BUFFER, FSPlatformLastErrorGet());
    EXPECT_TRUE(m_Devices.DeviceInterfaceDetailGet(hSet, pInterface, pDetail, Required, nullptr));
    const FS_WCHAR* pPath = reinterpret_cast<const FS_WCHAR*>(
        Storage.data() + offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath));
    EXPECT_EQ(Required, offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath) +
                            (FSWideLength(pPath) + 1) * sizeof(FS_WCHAR));
    return pPath;
  }

  std::vector<FS_POSIX_DEVICE_ENTRY> m_Entries;
  FSPosixDeviceSet m_Devices;
  FS_GUID m_Hid;
};

TEST_F(FSPosixDeviceSetScanTest, EnumeratesDevicesIdsAndPathsOfTheScan) {
  FS_HANDLE hSet = SetBuild();
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hSet);
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    FS_SP_DEVINFO_DATA Info = {};
    Info.cbSize = sizeof(Info);
    ASSERT_TRUE(m_Devices.DeviceInfoEnum(hSet, i, &Info));
    EXPECT_EQ(m_Entries[i].InstanceId, InstanceIdGet(Info.DevInst));

    FS_SP_DEVICE_INTERFACE_DATA Interface = {};
    Interface.cbSize = sizeof(Interface);
    ASSERT_TRUE(m_Devices.DeviceInterfacesEnum(hSet, nullptr, &m_Hid, i, &Interface));
    EXPECT_TRUE(Interface.InterfaceClassGuid == m_Hid);
    EXPECT_EQ(m_Entries[i].InterfacePath, PathGet(hSet, &Interface));

    // The interface of one device: its own path, and only one.
    FS_SP_DEVICE_INTERFACE_DATA Own = {};
    Own.cbSize = sizeof(Own);
    ASSERT_TRUE(m_Devices.DeviceInterfacesEnum(hSet, &Info, &m_Hid, 0, &Own));
    EXPECT_EQ(m_Entries[i].InterfacePath, PathGet(hSet, &Own));
    EXPECT_FALSE(m_Devices.DeviceInterfacesEnum(hSet, &Info, &m_Hid, 1, &Own));
    EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  }
  FS_SP_DEVINFO_DATA Past = {};
  Past.cbSize = sizeof(Past);
  EXPECT_FALSE(m_Devices.DeviceInfoEnum(hSet, 2, &Past));
  EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  EXPECT_TRUE(m_Devices.DeviceInfoListDestroy(hSet));
}

TEST_F(FSPosixDeviceSetScanTest, DevInstStaysTheSameAcrossSetsAndOutlivesThem) {
  auto FirstDevInst = [this](FS_HANDLE hSet) {
    FS_SP_DEVINFO_DATA Info = {};
    Info.cbSize = sizeof(Info);
    EXPECT_TRUE(m_Devices.DeviceInfoEnum(hSet, 0, &Info));
    return Info.DevInst;
  };
  FS_HANDLE hFirst = SetBuild();
  const uint32_t DevInst = FirstDevInst(hFirst);
  ASSERT_TRUE(m_Devices.DeviceInfoListDestroy(hFirst));
  EXPECT_EQ(m_Entries[0].InstanceId, InstanceIdGet(DevInst));

  m_Entries[0].InstanceId = FSWideLowerCopy(m_Entries[0].InstanceId);  // same device
  FS_HANDLE hSecond = SetBuild();
  EXPECT_EQ(DevInst, FirstDevInst(hSecond));
  EXPECT_TRUE(m_Devices.DeviceInfoListDestroy(hSecond));
}

TEST_F(FSPosixDeviceSetScanTest, ShortBuffersAndBadRecordsFail) {
  FS_HANDLE hSet = SetBuild();
  FS_SP_DEVINFO_DATA Info = {};
  Info.cbSize = sizeof(Info) - 1;
  EXPECT_FALSE(m_Devices.DeviceInfoEnum(hSet, 0, &Info));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  Info.cbSize = sizeof(Info);
  ASSERT_TRUE(m_Devices.DeviceInfoEnum(hSet, 0, &Info));

  const size_t Length = m_Entries[0].InstanceId.size();
  std::vector<FS_WCHAR> Buffer(Length, u'?');
  EXPECT_EQ(FS_SYS_CR_BUFFER_SMALL, m_Devices.DeviceIdGet(Info.DevInst, Buffer.data(),
                                                          static_cast<uint32_t>(Length - 1), 0));
  EXPECT_EQ(FS_SYS_CR_INVALID_POINTER, m_Devices.DeviceIdGet(Info.DevInst, nullptr, 10, 0));
  EXPECT_EQ(FS_SYS_CR_INVALID_POINTER, m_Devices.DeviceIdSizeGet(nullptr, Info.DevInst, 0));
  EXPECT_EQ(FS_SYS_CR_INVALID_DEVINST, m_Devices.DeviceIdGet(0, Buffer.data(), 10, 0));

  FS_SP_DEVICE_INTERFACE_DATA Interface = {};
  Interface.cbSize = sizeof(Interface);
  ASSERT_TRUE(m_Devices.DeviceInterfacesEnum(hSet, nullptr, &m_Hid, 0, &Interface));
  std::vector<uint8_t> Storage(256);
  auto* pDetail = reinterpret_cast<FS_SP_DEVICE_INTERFACE_DETAIL_DATA*>(Storage.data());
  pDetail->cbSize = 1;
  EXPECT_FALSE(m_Devices.DeviceInterfaceDetailGet(hSet, &Interface, pDetail, 256, nullptr));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  FS_SP_DEVICE_INTERFACE_DATA Foreign = Interface;
  Foreign.Reserved = 77;
  pDetail->cbSize = FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE;
  EXPECT_FALSE(m_Devices.DeviceInterfaceDetailGet(hSet, &Foreign, pDetail, 256, nullptr));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());

  // Another interface class has no members here.
  FS_GUID Other = m_Hid;
  Other.Data1 ^= 1;
  EXPECT_FALSE(m_Devices.DeviceInterfacesEnum(hSet, nullptr, &Other, 0, &Interface));
  EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  FS_HANDLE hOther = m_Devices.ClassDevsGet(&Other, nullptr, FS_SYS_DIGCF_DEVICEINTERFACE);
  EXPECT_FALSE(m_Devices.DeviceInfoEnum(hOther, 0, &Info));
  EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  EXPECT_TRUE(m_Devices.DeviceInfoListDestroy(hOther));
  EXPECT_TRUE(m_Devices.DeviceInfoListDestroy(hSet));
}

}  // namespace
