// What the emulation of SetupAPI answers beyond the contract of every
// backend (FSPlatformDeviceSetContractTest): the cases a real SetupAPI
// cannot be asked about without risk, and the rules it keeps of its own.
#include "platform/FSListDeviceSet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"

namespace {

// Runs the list-backed device set against a fixed list of three made-up devices and checks
// members, device numbers, buffer handling and error codes. A test builds a set from the list,
// reads member or interface records out of it by index, passes those records back for ids and
// paths, and then destroys the set. The device list is shared by the fixture and its device set,
// so a test may change it before building another set. Failing calls are judged by their return
// value and, for the set functions, by the last error.
constexpr uint32_t kFlags = FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE;
constexpr uint32_t kPathOffset =
    static_cast<uint32_t>(offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath));

class FSTestListDeviceSet final : public FSListDeviceSet {
 public:
  std::vector<FS_LIST_DEVICE> m_Devices;

 private:
  // Answers a copy of the list as it stands at the call, so edits to m_Devices show up in a set
  // built afterwards.
  std::vector<FS_LIST_DEVICE> PrivateDevicesList() override { return m_Devices; }
};

class FSListDeviceSetTest : public testing::Test {
 protected:
  FSListDeviceSetTest() {
    // The last field tells whether the device is present. With kFlags the third device is left
    // out, so a set has indexes 0 and 1; without the present flag it has index 2 as well.
    m_Set.m_Devices = {
        {FS_WTEXT("HID\\VID_0EB7&PID_0006&COL01\\7&1A&0&0000"), FS_WTEXT("\\\\?\\hid#a"), true},
        {FS_WTEXT("USB\\VID_0EB7&PID_6205\\7&2B&0&0000"), FS_WTEXT("\\\\?\\usb#b"), true},
        {FS_WTEXT("HID\\VID_0EB7&PID_1A92\\7&3C&0&0000"), FS_WTEXT("\\\\?\\hid#c"), false},
    };
    m_Set.HidGuidGet(&m_Hid);
  }

  FS_HANDLE Build(uint32_t Flags = kFlags, const FS_WCHAR* pEnumerator = nullptr) {
    return m_Set.ClassDevsGet(&m_Hid, pEnumerator, Flags);
  }
  // A failed lookup is reported but does not stop the test; the caller then gets a record that is
  // zero except for its size. The size has to be filled in before the call, as SetupAPI demands.
  FS_SP_DEVINFO_DATA Member(FS_HANDLE hSet, uint32_t Index) {
    FS_SP_DEVINFO_DATA Info = {};
    Info.cbSize = sizeof(Info);
    EXPECT_TRUE(m_Set.DeviceInfoEnum(hSet, Index, &Info)) << Index;
    return Info;
  }
  // The null device record asks across the whole set, so Index counts the interfaces of all its
  // members.
  FS_SP_DEVICE_INTERFACE_DATA Interface(FS_HANDLE hSet, uint32_t Index) {
    FS_SP_DEVICE_INTERFACE_DATA Data = {};
    Data.cbSize = sizeof(Data);
    EXPECT_TRUE(m_Set.DeviceInterfacesEnum(hSet, nullptr, &m_Hid, Index, &Data)) << Index;
    return Data;
  }
  // Counts up to the first refusal, whatever its reason. A bad handle would therefore also give 0,
  // so callers check the handle first.
  uint32_t Count(FS_HANDLE hSet) {
    uint32_t Index = 0;
    FS_SP_DEVINFO_DATA Info = {};
    Info.cbSize = sizeof(Info);
    while (m_Set.DeviceInfoEnum(hSet, Index, &Info)) ++Index;
    return Index;
  }

  FSTestListDeviceSet m_Set;
  FS_GUID m_Hid = {};
};

TEST_F(FSListDeviceSetTest, DevInstIsOnePerInstanceIdAndOutlivesTheSet) {
  const FS_HANDLE hFirst = Build();
  const uint32_t DevInst = Member(hFirst, 1).DevInst;
  // Destroyed before the number is used, so the id query below has to work with no set open.
  ASSERT_TRUE(m_Set.DeviceInfoListDestroy(hFirst));

  uint32_t Length = 0;
  ASSERT_EQ(FS_SYS_CR_SUCCESS, m_Set.DeviceIdSizeGet(&Length, DevInst, 0));
  EXPECT_EQ(m_Set.m_Devices[1].InstanceId.size(), Length);

  // The same device listed in another case, and after another one.
  m_Set.m_Devices[1].InstanceId = FSWideLowerCopy(m_Set.m_Devices[1].InstanceId);
  // The swap moves the USB device from index 1 to index 0, so its number can only match if it
  // follows the instance id, without regard to case, and not the position.
  std::swap(m_Set.m_Devices[0], m_Set.m_Devices[1]);
  const FS_HANDLE hSecond = Build();
  EXPECT_EQ(DevInst, Member(hSecond, 0).DevInst);
  EXPECT_NE(DevInst, Member(hSecond, 1).DevInst);
  EXPECT_TRUE(m_Set.DeviceInfoListDestroy(hSecond));

  EXPECT_EQ(FS_SYS_CR_NO_SUCH_DEVINST, m_Set.DeviceIdSizeGet(&Length, 0, 0));
  EXPECT_EQ(FS_SYS_CR_NO_SUCH_DEVINST, m_Set.DeviceIdSizeGet(&Length, 77, 0));
  FS_WCHAR Buffer[64];
  EXPECT_EQ(FS_SYS_CR_NO_SUCH_DEVINST, m_Set.DeviceIdGet(77, Buffer, 64, 0));
}

TEST_F(FSListDeviceSetTest, InstanceIdThatFitsExactlyComesWithoutTerminator) {
  const FS_HANDLE hSet = Build();
  const uint32_t DevInst = Member(hSet, 0).DevInst;
  const FSWString& Id = m_Set.m_Devices[0].InstanceId;
  const uint32_t Length = static_cast<uint32_t>(Id.size());
  // One unit more than the call is told about. Its filler value shows whether a terminator was
  // written past the given length.
  std::vector<FS_WCHAR> Buffer(Length + 1, FS_WCHAR(0x7777));
  EXPECT_EQ(FS_SYS_CR_SUCCESS, m_Set.DeviceIdGet(DevInst, Buffer.data(), Length, 0));
  // The length is given explicitly because an exact fit leaves no terminator to stop at.
  EXPECT_EQ(Id, FSWString(Buffer.data(), Length));
  EXPECT_EQ(0x7777, Buffer[Length]);
  EXPECT_EQ(FS_SYS_CR_INVALID_POINTER, m_Set.DeviceIdGet(DevInst, nullptr, 10, 0));
  EXPECT_EQ(FS_SYS_CR_INVALID_POINTER, m_Set.DeviceIdSizeGet(nullptr, DevInst, 0));
  EXPECT_TRUE(m_Set.DeviceInfoListDestroy(hSet));
}

TEST_F(FSListDeviceSetTest, DetailRefusesRecordsItDidNotGiveAndWritesOnlyThePath) {
  const FS_HANDLE hSet = Build();
  FS_SP_DEVICE_INTERFACE_DATA Data = Interface(hSet, 1);
  const FSWString& Path = m_Set.m_Devices[1].InterfacePath;
  const uint32_t Needed = kPathOffset + static_cast<uint32_t>((Path.size() + 1) * 2);
  // The 16 spare bytes keep their 0xEE unless the call writes beyond the size it was given.
  std::vector<uint8_t> Buffer(Needed + 16, 0xEE);
  auto* pDetail = reinterpret_cast<FS_SP_DEVICE_INTERFACE_DETAIL_DATA*>(Buffer.data());
  // The size field holds the fixed size of the record, not that of the buffer, which goes in as a
  // separate argument.
  pDetail->cbSize = FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE;
  ASSERT_TRUE(m_Set.DeviceInterfaceDetailGet(hSet, &Data, pDetail, Needed, nullptr));
  EXPECT_EQ(Path, FSWString(pDetail->DevicePath));
  EXPECT_EQ(0xEE, Buffer[Needed]);

  struct Case {
    const char* pName;
    bool bForged;
    bool bDetail;
    uint32_t Size;
    uint32_t Error;
  };
  const Case Cases[] = {
      {"not from this set", true, false, 0, FS_SYS_ERROR_INVALID_PARAMETER},
      {"no record, a size", false, false, 8, FS_SYS_ERROR_INVALID_USER_BUFFER},
      {"shorter than the record", false, true, 3, FS_SYS_ERROR_INVALID_USER_BUFFER},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.pName);
    FS_SP_DEVICE_INTERFACE_DATA Asked = Data;
    // Everything else in the record stays genuine, so the refusal can only come from this field.
    if (c.bForged) Asked.Reserved = 99;
    uint32_t Required = 0;
    // Two cases expect the same code, so a code left over from the one before must not count as an
    // answer.
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(m_Set.DeviceInterfaceDetailGet(hSet, &Asked, c.bDetail ? pDetail : nullptr,
                                                c.Size, &Required));
    EXPECT_EQ(c.Error, FSPlatformLastErrorGet());
    // These refusals report no needed size, unlike a query that merely lacks room.
    EXPECT_EQ(0u, Required);
  }
  EXPECT_FALSE(m_Set.DeviceInterfaceDetailGet(hSet, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  EXPECT_TRUE(m_Set.DeviceInfoListDestroy(hSet));
}

TEST_F(FSListDeviceSetTest, MemberRecordsAndNullArgumentsAreParameters) {
  const FS_HANDLE hSet = Build();
  const FS_HANDLE hOther = Build(FS_SYS_DIGCF_DEVICEINTERFACE);
  const FS_SP_DEVINFO_DATA Last = Member(hOther, 2);  // not a member of hSet
  FS_SP_DEVINFO_DATA Wrong = Member(hSet, 0);
  // A true member of the set, spoiled only in its size field, so membership cannot be the reason
  // for the refusal.
  Wrong.cbSize = 0;
  FS_SP_DEVICE_INTERFACE_DATA Data = {};
  Data.cbSize = sizeof(Data);
  // The cast gives both pointers one type, without which the braced list could not be deduced.
  for (const FS_SP_DEVINFO_DATA* pInfo : {&Last, static_cast<const FS_SP_DEVINFO_DATA*>(&Wrong)}) {
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(m_Set.DeviceInterfacesEnum(hSet, pInfo, &m_Hid, 0, &Data));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  }
  EXPECT_FALSE(m_Set.DeviceInterfacesEnum(hSet, nullptr, nullptr, 0, &Data));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  EXPECT_FALSE(m_Set.DeviceInterfacesEnum(hSet, nullptr, &m_Hid, 0, nullptr));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  EXPECT_FALSE(m_Set.DeviceInfoEnum(hSet, 0, nullptr));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, m_Set.ClassDevsGet(nullptr, nullptr, kFlags));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  for (FS_HANDLE h : {hSet, hOther}) EXPECT_TRUE(m_Set.DeviceInfoListDestroy(h));
}

TEST_F(FSListDeviceSetTest, FlagsAndEnumeratorChooseTheMembers) {
  struct Case {
    uint32_t Flags;
    const FS_WCHAR* pEnumerator;
    uint32_t Count;
  };
  // An enumerator matches either the part before the first backslash or the whole instance id, in
  // any case. "hid" finds the first and third devices, or just the first when only present ones
  // are asked for; a partial id such as USB\VID_0EB7 finds none.
  const Case Cases[] = {
      {kFlags, nullptr, 2},
      {kFlags, FS_WTEXT(""), 2},
      {FS_SYS_DIGCF_DEVICEINTERFACE, nullptr, 3},
      {FS_SYS_DIGCF_PRESENT, nullptr, 0},  // the HID interface GUID is no setup class
      {FS_SYS_DIGCF_DEVICEINTERFACE, FS_WTEXT("hid"), 2},
      {kFlags, FS_WTEXT("hid"), 1},
      {kFlags, FS_WTEXT("usb\\vid_0eb7&pid_6205\\7&2b&0&0000"), 1},
      {kFlags, FS_WTEXT("USB\\VID_0EB7"), 0},
      {kFlags, FS_WTEXT("HID\\VID_0EB7&PID_1A92\\7&3C&0&0000"), 0},  // absent
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::to_string(c.Flags) + " " +
                 (c.pEnumerator ? FSWideToUtf8(c.pEnumerator) : std::string("null")));
    const FS_HANDLE hSet = Build(c.Flags, c.pEnumerator);
    // A selection without members is still a valid, empty set that has to be destroyed, not a
    // failed call.
    ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hSet);
    EXPECT_EQ(c.Count, Count(hSet));
    EXPECT_TRUE(m_Set.DeviceInfoListDestroy(hSet));
  }
  EXPECT_EQ(0u, m_Set.SetsOpenCountGet());
}

TEST_F(FSListDeviceSetTest, ADestroyedSetIsAnInvalidHandle) {
  const FS_HANDLE hSet = Build();
  EXPECT_EQ(1u, m_Set.SetsOpenCountGet());
  // Taken while the set is open, so the record itself is good and the later refusal is due to the
  // handle.
  FS_SP_DEVICE_INTERFACE_DATA Data = Interface(hSet, 0);
  ASSERT_TRUE(m_Set.DeviceInfoListDestroy(hSet));
  EXPECT_EQ(0u, m_Set.SetsOpenCountGet());
  FS_SP_DEVINFO_DATA Info = {};
  Info.cbSize = sizeof(Info);
  EXPECT_FALSE(m_Set.DeviceInfoEnum(hSet, 0, &Info));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
  uint32_t Required = 0;
  EXPECT_FALSE(m_Set.DeviceInterfaceDetailGet(hSet, &Data, nullptr, 0, &Required));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
  // Destroying a set twice fails like any other use of a dead handle.
  EXPECT_FALSE(m_Set.DeviceInfoListDestroy(hSet));
  EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
}

}  // namespace
