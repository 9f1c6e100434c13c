// Device information sets of the Windows backend, on SetupAPI: the walk the
// enumerator makes over the present HID interfaces, step by step.
#include <gtest/gtest.h>

#include "platform/win32/FSWinApi.h"

#include <cstddef>
#include <string>
#include <vector>

#include "platform/FSPlatform.h"
#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"

namespace {

// {4D1E55B2-F16F-11CF-88CB-001111000030}
const FS_GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Instance ids and interface paths may carry these letters in either case, so a lower-cased copy
// is searched for a lower-case token. For example HID\VID_0EB7&PID_0001 becomes
// hid\vid_0eb7&pid_0001, where find gives 4, and the answer is true.
bool PrivateNamesRaduvid(const FSWString& Text) {
  return FSWideLowerCopy(Text).find(FS_WTEXT("vid_0eb7")) != FSWString::npos;
}

// Under wine (CI) the only HID devices are wine's own; on a developer's
// Windows machine a Raduvid device may well be attached.
bool PrivateRaduvidDevicesExcluded() {
  // Wine's ntdll exports wine_get_version and that of Windows does not, so finding the export
  // means the test runs under wine. On Windows the answer is false and the callers skip their
  // vendor check.
  const HMODULE hNtdll = GetModuleHandleW(L"ntdll.dll");
  return hNtdll != nullptr && GetProcAddress(hNtdll, "wine_get_version") != nullptr;
}

class FSWinDeviceSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_DeviceSet.HidGuidGet(&m_Guid);
    // HidGuidGet has to run first, since its result is the filter here. With the device interface
    // flag SetupAPI takes the GUID for an interface class; the present flag leaves out devices
    // that are no longer attached.
    m_hSet = m_DeviceSet.ClassDevsGet(&m_Guid, nullptr,
                                      FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE);
    ASSERT_NE(m_hSet, FS_SYS_INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    // A fatal failure in SetUp skips the test body but not TearDown, so the handle may still be
    // the invalid value here.
    if (m_hSet != FS_SYS_INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(m_DeviceSet.DeviceInfoListDestroy(m_hSet));
    }
  }

  IFSPlatformDeviceSet& m_DeviceSet = FSPlatform::OsBackend().DeviceSet();
  FS_GUID m_Guid = {};
  FS_HANDLE m_hSet = FS_SYS_INVALID_HANDLE_VALUE;
};

TEST_F(FSWinDeviceSetTest, HidGuidIsTheHidInterfaceClass) { EXPECT_EQ(m_Guid, kHidGuid); }

TEST_F(FSWinDeviceSetTest, MembersHaveInstanceIdsOfTheSizeTheyAnnounce) {
  uint32_t Member = 0;
  for (;; ++Member) {
    FS_SP_DEVINFO_DATA Data = {};
    Data.cbSize = sizeof(Data);
    if (!m_DeviceSet.DeviceInfoEnum(m_hSet, Member, &Data)) {
      // The end of the walk is a refusal with this error; a refusal for another reason fails the
      // test. A set without members ends here at index 0.
      EXPECT_EQ(FSPlatformLastErrorGet(), FS_SYS_ERROR_NO_MORE_ITEMS);
      break;
    }
    SCOPED_TRACE(testing::Message() << "member " << Member);
    EXPECT_EQ(Data.cbSize, sizeof(Data));
    uint32_t Length = 0;
    ASSERT_EQ(m_DeviceSet.DeviceIdSizeGet(&Length, Data.DevInst, 0), FS_SYS_CR_SUCCESS);
    ASSERT_GT(Length, 0u);

    // The announced length leaves out the terminator, hence one character more. The fill is not
    // zero, so the terminator that FSWideLength finds has to come from the call.
    std::vector<FS_WCHAR> Id(Length + 1, FS_WCHAR('#'));
    ASSERT_EQ(m_DeviceSet.DeviceIdGet(Data.DevInst, Id.data(), Length + 1, 0), FS_SYS_CR_SUCCESS);
    EXPECT_EQ(FSWideLength(Id.data()), Length);
    EXPECT_EQ(FSWideLowerCopy(FSWString(Id.data())).rfind(FS_WTEXT("hid\\"), 0), 0u)
        << FSWideToUtf8(Id.data());
    if (PrivateRaduvidDevicesExcluded()) {
      EXPECT_FALSE(PrivateNamesRaduvid(Id.data())) << FSWideToUtf8(Id.data());
    }

    std::vector<FS_WCHAR> Short(Length, 0);
    // An id of 30 characters needs room for 31; telling the call that there is room for 29 must be
    // refused, not answered with a cut id.
    EXPECT_EQ(m_DeviceSet.DeviceIdGet(Data.DevInst, Short.data(), Length - 1, 0),
              FS_SYS_CR_BUFFER_SMALL);
  }
  // Past the end it stays at the end.
  FS_SP_DEVINFO_DATA Data = {};
  Data.cbSize = sizeof(Data);
  // Member is now the number of members: with three of them (0 to 2) the loop stopped at 3, and
  // this asks for index 8.
  EXPECT_FALSE(m_DeviceSet.DeviceInfoEnum(m_hSet, Member + 5, &Data));
  EXPECT_EQ(FSPlatformLastErrorGet(), FS_SYS_ERROR_NO_MORE_ITEMS);
}

TEST_F(FSWinDeviceSetTest, InterfacePathsComeInTwoCallsAndNoneIsARaduvidDevice) {
  uint32_t Interface = 0;
  for (;; ++Interface) {
    FS_SP_DEVICE_INTERFACE_DATA Data = {};
    Data.cbSize = sizeof(Data);
    if (!m_DeviceSet.DeviceInterfacesEnum(m_hSet, nullptr, &m_Guid, Interface, &Data)) {
      EXPECT_EQ(FSPlatformLastErrorGet(), FS_SYS_ERROR_NO_MORE_ITEMS);
      break;
    }
    SCOPED_TRACE(testing::Message() << "interface " << Interface);
    EXPECT_EQ(Data.InterfaceClassGuid, kHidGuid);

    uint32_t Required = 0;
    // The first call passes no buffer, so it has to fail; what counts is the error and the byte
    // count it leaves in Required for the second call.
    ASSERT_FALSE(m_DeviceSet.DeviceInterfaceDetailGet(m_hSet, &Data, nullptr, 0, &Required));
    ASSERT_EQ(FSPlatformLastErrorGet(), FS_SYS_ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(Required, FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE);

    // Words of 64 bits give the record its alignment, and the added one covers the remainder: for
    // 150 bytes, 150 / 8 + 1 = 19 words, or 152 bytes.
    std::vector<uint64_t> Storage(Required / sizeof(uint64_t) + 1);
    auto* pDetail = reinterpret_cast<FS_SP_DEVICE_INTERFACE_DETAIL_DATA*>(Storage.data());
    // This is the size of the fixed part, not of the allocation; the room for the path is told by
    // the Required argument.
    pDetail->cbSize = FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE;
    ASSERT_TRUE(m_DeviceSet.DeviceInterfaceDetailGet(m_hSet, &Data, pDetail, Required, nullptr))
        << "error " << FSPlatformLastErrorGet();
    EXPECT_EQ(pDetail->cbSize, FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE);
    const FSWString Path(pDetail->DevicePath);
    EXPECT_EQ(Path.rfind(FS_WTEXT("\\\\?\\"), 0), 0u) << FSWideToUtf8(Path);
    // The path and its terminator must lie within the announced bytes.
    EXPECT_LE(offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath) +
                  (Path.size() + 1) * sizeof(FS_WCHAR),
              Required);
    if (PrivateRaduvidDevicesExcluded()) {
      EXPECT_FALSE(PrivateNamesRaduvid(Path)) << FSWideToUtf8(Path);
    }

    // A record whose size field is not the fixed part is refused.
    pDetail->cbSize = 0;
    EXPECT_FALSE(m_DeviceSet.DeviceInterfaceDetailGet(m_hSet, &Data, pDetail, Required, nullptr));
  }
}

TEST(FSWinDeviceSet, SetsAreIndependentAndDestroyRefusesABadSet) {
  IFSPlatformDeviceSet& DeviceSet = FSPlatform::OsBackend().DeviceSet();
  FS_GUID Guid;
  DeviceSet.HidGuidGet(&Guid);
  FS_HANDLE hFirst = DeviceSet.ClassDevsGet(&Guid, nullptr, FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE);
  FS_HANDLE hSecond = DeviceSet.ClassDevsGet(&Guid, nullptr, FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE);
  ASSERT_NE(hFirst, FS_SYS_INVALID_HANDLE_VALUE);
  ASSERT_NE(hSecond, FS_SYS_INVALID_HANDLE_VALUE);
  EXPECT_NE(hFirst, hSecond);
  EXPECT_TRUE(DeviceSet.DeviceInfoListDestroy(hFirst));

  // The second set still answers after the first is gone.
  FS_SP_DEVICE_INTERFACE_DATA Data = {};
  Data.cbSize = sizeof(Data);
  const bool bFound = DeviceSet.DeviceInterfacesEnum(hSecond, nullptr, &Guid, 0, &Data);
  // A machine may have no HID interface at all, so an empty set counts as an answer too; an error
  // about the handle would not.
  EXPECT_TRUE(bFound || FSPlatformLastErrorGet() == FS_SYS_ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(DeviceSet.DeviceInfoListDestroy(hSecond));

  EXPECT_FALSE(DeviceSet.DeviceInfoListDestroy(FS_SYS_INVALID_HANDLE_VALUE));
}

}  // namespace
