// The contract of device information sets, run against every backend: the
// simulator and POSIX (the one emulation of SetupAPI, each over its own list
// of devices) natively, Windows under wine against the real SetupAPI.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FSPlatform.h"
#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"
#if !defined(_WIN32)
#include "platform/posix/FSPosixDeviceSet.h"
#endif

namespace {

// Runs one suite of parameterized tests against each backend of the build: it makes device
// information sets, walks their members and interfaces, reads instance ids and paths, and checks
// both the results and the last error codes. The test parameter carries a factory, so each test
// gets its own backend object, which the fixture holds together with the HID class guid and the
// set handles to destroy in TearDown. Tests that compare with an exact list skip where the backend
// cannot name its devices. The others measure a set against its own first member or its own count.
constexpr uint32_t kFlags = FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE;
// Bytes that come before the path text in a detail record. A path of 10 characters needs this
// offset plus 11 * sizeof(FS_WCHAR), the eleventh being the terminator.
constexpr uint32_t kPathOffset =
    static_cast<uint32_t>(offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath));

// Written out here rather than asked of a backend, so that HidGuidGet is checked against an
// independent value.
const FS_GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF,
                          {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Ids and paths are compared as UTF-8 so that gtest prints a mismatch as readable text.
std::string U(const FSWString& Text) { return FSWideToUtf8(Text); }

// A backend's device sets, and the devices the test gave it when it could.
class FSDeviceSetBackend {
 public:
  virtual ~FSDeviceSetBackend() = default;
  // The fixture binds a reference to this result once, so it must stay valid as long as the
  // backend object lives.
  virtual IFSPlatformDeviceSet& DeviceSet() = 0;
  // Null when the test does not know what the backend lists (a real
  // machine), else every device given, present or not, in order.
  virtual const std::vector<FS_LIST_DEVICE>* DevicesKnown() const = 0;
};

class FSSimBackendUnderTest : public FSDeviceSetBackend {
 public:
  FSSimBackendUnderTest() {
    m_World.DeviceAdd(0x0006);  // three collections
    const int Shifter = m_World.DeviceAdd(0x1A92);
    // One absent device makes the list of present devices shorter than the full list, which the
    // test without the present flag requires.
    m_World.DevicePresentSet(Shifter, false);
    m_World.DeviceAdd(0x6205);
    // Taken after the last change to the world, since this is a copy: a device added or switched
    // later would be missing from what the tests expect.
    m_Devices = m_World.DeviceSetEntriesGet();
  }
  IFSPlatformDeviceSet& DeviceSet() override { return m_World.DeviceSet(); }
  const std::vector<FS_LIST_DEVICE>* DevicesKnown() const override { return &m_Devices; }

 private:
  FSSimWorld m_World;
  std::vector<FS_LIST_DEVICE> m_Devices;
};

#if !defined(_WIN32)
// Gives the emulation a fixed list whose middle device is absent. Positions therefore shift
// between the two kinds of set: among present devices index 1 is /dev/hidraw7, in the full list it
// is /dev/hidraw4.
class FSPosixBackendUnderTest : public FSDeviceSetBackend {
 public:
  FSPosixBackendUnderTest()
      : m_Devices({{FS_WTEXT("HID\\VID_0EB7&PID_0006&COL01\\7&1A2B3C4D&0&0000"),
                    FS_WTEXT("/dev/hidraw3"), true},
                   {FS_WTEXT("HID\\VID_0EB7&PID_0E30\\7&2B3C4D5E&0&0000"),
                    FS_WTEXT("/dev/hidraw4"), false},
                   {FS_WTEXT("HID\\VID_0EB7&PID_6205\\7&3C4D5E6F&0&0000"),
                    FS_WTEXT("/dev/hidraw7"), true}}),
        m_DeviceSet([this] { return m_Devices; }) {}
  IFSPlatformDeviceSet& DeviceSet() override { return m_DeviceSet; }
  const std::vector<FS_LIST_DEVICE>* DevicesKnown() const override { return &m_Devices; }

 private:
  // Declared before m_DeviceSet so that it is built first and destroyed last: the callback given
  // to m_DeviceSet reads it through the captured this. For the same reason the object must stay
  // where it was made.
  const std::vector<FS_LIST_DEVICE> m_Devices;
  FSPosixDeviceSet m_DeviceSet;
};
#else
class FSWinBackendUnderTest : public FSDeviceSetBackend {
 public:
  IFSPlatformDeviceSet& DeviceSet() override { return FSPlatform::OsBackend().DeviceSet(); }
  // The devices belong to the machine the test runs on, so there is no list to compare with.
  const std::vector<FS_LIST_DEVICE>* DevicesKnown() const override { return nullptr; }
};
#endif

// Holds a factory and not a backend, because gtest copies its parameters and a unique_ptr cannot
// be copied. It also keeps one test's backend object from being reused by the next.
struct FS_BACKEND_PARAM {
  const char* pName;
  std::function<std::unique_ptr<FSDeviceSetBackend>()> Make;
};

// The simulator is in every build, followed by the one backend of the platform. The names end up
// in the test names, so they must be unique and made of letters, digits or underscores.
std::vector<FS_BACKEND_PARAM> PrivateBackends() {
  std::vector<FS_BACKEND_PARAM> Backends = {
      {"Sim", [] { return std::unique_ptr<FSDeviceSetBackend>(new FSSimBackendUnderTest()); }}};
#if !defined(_WIN32)
  Backends.push_back(
      {"Posix", [] { return std::unique_ptr<FSDeviceSetBackend>(new FSPosixBackendUnderTest()); }});
#else
  Backends.push_back(
      {"Windows", [] { return std::unique_ptr<FSDeviceSetBackend>(new FSWinBackendUnderTest()); }});
#endif
  return Backends;
}

class FSPlatformDeviceSetContractTest : public testing::TestWithParam<FS_BACKEND_PARAM> {
 protected:
  // The initializers rely on the declaration order of the members: m_pBackend must exist before
  // m_Set is bound to its device set.
  FSPlatformDeviceSetContractTest()
      : m_pBackend(GetParam().Make()), m_Set(m_pBackend->DeviceSet()) {
    m_Set.HidGuidGet(&m_Hid);
  }
  // Also runs after a failed assertion or a skip in the test body. Each destroy must succeed, so a
  // test that destroys a set itself must not leave its handle in m_Sets.
  void TearDown() override {
    for (FS_HANDLE hSet : m_Sets) EXPECT_TRUE(m_Set.DeviceInfoListDestroy(hSet));
  }

  // A set destroyed at the end of the test.
  FS_HANDLE Build(uint32_t Flags = kFlags, const FS_WCHAR* pEnumerator = nullptr) {
    const FS_HANDLE hSet = m_Set.ClassDevsGet(&m_Hid, pEnumerator, Flags);
    EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hSet);
    // A failed build is not recorded, or TearDown would report a second failure for the same
    // cause.
    if (hSet != FS_SYS_INVALID_HANDLE_VALUE) m_Sets.push_back(hSet);
    return hSet;
  }

  // The devices the set lists by Flags, when the test knows them.
  std::vector<FS_LIST_DEVICE> Expected(uint32_t Flags) const {
    // Dereferences DevicesKnown without a check, so a test must skip first when the devices are
    // unknown. With the POSIX list, kFlags yields hidraw3 and hidraw7; without the present flag
    // all three entries come back, in the same order.
    std::vector<FS_LIST_DEVICE> Listed;
    for (const FS_LIST_DEVICE& Device : *m_pBackend->DevicesKnown())
      if (Device.bPresent || (Flags & FS_SYS_DIGCF_PRESENT) == 0) Listed.push_back(Device);
    return Listed;
  }

  bool Member(FS_HANDLE hSet, uint32_t Index, FS_SP_DEVINFO_DATA* pData) {
    *pData = FS_SP_DEVINFO_DATA();
    // The record has to state its own size, or the call is refused before the index matters. On
    // failure the last error is left for the caller to examine.
    pData->cbSize = sizeof(*pData);
    return m_Set.DeviceInfoEnum(hSet, Index, pData);
  }
  // With pMember null, Index runs over the interfaces of the whole set; with a member it runs over
  // that member's interfaces alone and starts at 0 again.
  bool Interface(FS_HANDLE hSet, uint32_t Index, FS_SP_DEVICE_INTERFACE_DATA* pData,
                 const FS_SP_DEVINFO_DATA* pMember = nullptr) {
    *pData = FS_SP_DEVICE_INTERFACE_DATA();
    pData->cbSize = sizeof(*pData);
    return m_Set.DeviceInterfacesEnum(hSet, pMember, &m_Hid, Index, pData);
  }
  // Stops at the first failure whatever its reason, so an invalid handle counts as 0 members, just
  // like an empty set.
  uint32_t Count(FS_HANDLE hSet) {
    uint32_t Index = 0;
    FS_SP_DEVINFO_DATA Data;
    while (Member(hSet, Index, &Data)) ++Index;
    return Index;
  }

  // The instance id of a device node by the two calls the enumerator makes.
  FSWString InstanceId(uint32_t DevInst) {
    uint32_t Length = 0;
    EXPECT_EQ(FS_SYS_CR_SUCCESS, m_Set.DeviceIdSizeGet(&Length, DevInst, 0));
    // The reported length leaves out the terminator, hence the extra element. The filler is not
    // zero, so the check of Buffer[Length] passes only if the call wrote the terminator: for an id
    // of 10 characters, Buffer[10] has to turn from 0x7777 to 0.
    std::vector<FS_WCHAR> Buffer(Length + 1, FS_WCHAR(0x7777));
    EXPECT_EQ(FS_SYS_CR_SUCCESS, m_Set.DeviceIdGet(DevInst, Buffer.data(), Length + 1, 0));
    EXPECT_EQ(0, Buffer[Length]);
    return FSWString(Buffer.data(), Length);
  }

  // An interface path by the two calls the enumerator makes.
  FSWString Path(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pData) {
    uint32_t Required = 0;
    FSPlatformLastErrorSet(0);
    // The size query is meant to fail: it delivers Required together with the insufficient buffer
    // error.
    EXPECT_FALSE(m_Set.DeviceInterfaceDetailGet(hSet, pData, nullptr, 0, &Required));
    EXPECT_EQ(FS_SYS_ERROR_INSUFFICIENT_BUFFER, FSPlatformLastErrorGet());
    // No room for any text means the query went wrong; returning here avoids reading a path from a
    // record that is too small.
    if (Required <= kPathOffset) return FSWString();
    // Elements of uint64_t give the record suitable alignment, and the extra one covers the
    // remainder of the division: 30 bytes required give 30 / 8 + 1 = 4 elements, or 32 bytes.
    std::vector<uint64_t> Storage(Required / sizeof(uint64_t) + 1);
    auto* pDetail = reinterpret_cast<FS_SP_DEVICE_INTERFACE_DETAIL_DATA*>(Storage.data());
    // cbSize is the fixed size of the record type, not the size of the buffer, which travels as a
    // separate argument.
    pDetail->cbSize = FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE;
    EXPECT_TRUE(m_Set.DeviceInterfaceDetailGet(hSet, pData, pDetail, Required, nullptr))
        << FSPlatformLastErrorGet();
    const FSWString Text(pDetail->DevicePath);
    EXPECT_EQ(Required, kPathOffset + (Text.size() + 1) * sizeof(FS_WCHAR));
    return Text;
  }

  // Skips a test that needs to know the devices listed.
  bool DevicesUnknown() const { return m_pBackend->DevicesKnown() == nullptr; }

  const std::unique_ptr<FSDeviceSetBackend> m_pBackend;
  IFSPlatformDeviceSet& m_Set;
  FS_GUID m_Hid = {};
  std::vector<FS_HANDLE> m_Sets;
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on.
#define FS_SKIP_WITHOUT_KNOWN_DEVICES()                                                     \
  if (DevicesUnknown())                                                                     \
  GTEST_SKIP() << "SetupAPI lists this machine's own HID devices, none of which the test " \
                  "gave; with no Raduvid device attached there is nothing to compare"

TEST_P(FSPlatformDeviceSetContractTest, HidGuidIsTheHidInterfaceClass) {
  EXPECT_EQ(kHidGuid, m_Hid);
}

TEST_P(FSPlatformDeviceSetContractTest, MembersAndInterfacesListThePresentDevicesInOneOrder) {
  FS_SKIP_WITHOUT_KNOWN_DEVICES();
  const FS_HANDLE hSet = Build();
  const std::vector<FS_LIST_DEVICE> Devices = Expected(kFlags);
  // With nothing expected the loop would check nothing and the test would pass emptily.
  ASSERT_FALSE(Devices.empty());
  for (uint32_t i = 0; i < Devices.size(); ++i) {
    SCOPED_TRACE(U(Devices[i].InstanceId));
    FS_SP_DEVINFO_DATA Info;
    ASSERT_TRUE(Member(hSet, i, &Info));
    EXPECT_EQ(U(Devices[i].InstanceId), U(InstanceId(Info.DevInst)));
    FS_SP_DEVICE_INTERFACE_DATA Data;
    ASSERT_TRUE(Interface(hSet, i, &Data));
    EXPECT_EQ(kHidGuid, Data.InterfaceClassGuid);
    // Only the active bit is compared, so a backend may set other flags too.
    EXPECT_EQ(FS_SYS_SPINT_ACTIVE, Data.Flags & FS_SYS_SPINT_ACTIVE);
    EXPECT_EQ(U(Devices[i].InterfacePath), U(Path(hSet, &Data)));
    // The member's own interfaces: the same one, and no other.
    ASSERT_TRUE(Interface(hSet, 0, &Data, &Info));
    EXPECT_EQ(U(Devices[i].InterfacePath), U(Path(hSet, &Data)));
    EXPECT_FALSE(Interface(hSet, 1, &Data, &Info));
    EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  }
  // The loop would not notice members beyond the expected ones; the count does.
  EXPECT_EQ(Devices.size(), Count(hSet));
}

TEST_P(FSPlatformDeviceSetContractTest, WithoutThePresentFlagAbsentDevicesAreListedInactive) {
  FS_SKIP_WITHOUT_KNOWN_DEVICES();
  const FS_HANDLE hSet = Build(FS_SYS_DIGCF_DEVICEINTERFACE);
  const std::vector<FS_LIST_DEVICE> Devices = Expected(FS_SYS_DIGCF_DEVICEINTERFACE);
  // Makes sure that the given list really has an absent device, without which the flag would make
  // no difference.
  ASSERT_GT(Devices.size(), Expected(kFlags).size());
  ASSERT_EQ(Devices.size(), Count(hSet));
  for (uint32_t i = 0; i < Devices.size(); ++i) {
    SCOPED_TRACE(U(Devices[i].InstanceId));
    FS_SP_DEVICE_INTERFACE_DATA Data;
    ASSERT_TRUE(Interface(hSet, i, &Data));
    EXPECT_EQ(Devices[i].bPresent, (Data.Flags & FS_SYS_SPINT_ACTIVE) != 0);
    EXPECT_EQ(U(Devices[i].InterfacePath), U(Path(hSet, &Data)));
  }
}

// What follows needs one member of any kind, which a Windows machine
// usually has.
TEST_P(FSPlatformDeviceSetContractTest, InstanceIdsAndPathsComeByTheTwoCallProtocols) {
  const FS_HANDLE hSet = Build();
  FS_SP_DEVINFO_DATA Info;
  FS_SP_DEVICE_INTERFACE_DATA Data;
  if (!Member(hSet, 0, &Info) || !Interface(hSet, 0, &Data))
    GTEST_SKIP() << "no HID device is attached";

  uint32_t Length = 0;
  ASSERT_EQ(FS_SYS_CR_SUCCESS, m_Set.DeviceIdSizeGet(&Length, Info.DevInst, 0));
  // Keeps Length - 1 above zero, so that the two short buffer calls below try different sizes.
  ASSERT_GT(Length, 1u);
  const FSWString Id = InstanceId(Info.DevInst);
  EXPECT_EQ(Length, Id.size());
  std::vector<FS_WCHAR> Short(Length, FS_WCHAR(0));
  // An id of 10 characters needs room for 11. The calls claim 9 and 0, both within the 10 elements
  // that Short really has.
  EXPECT_EQ(FS_SYS_CR_BUFFER_SMALL, m_Set.DeviceIdGet(Info.DevInst, Short.data(), Length - 1, 0));
  EXPECT_EQ(FS_SYS_CR_BUFFER_SMALL, m_Set.DeviceIdGet(Info.DevInst, Short.data(), 0, 0));

  uint32_t Required = 0;
  FSPlatformLastErrorSet(0);
  EXPECT_FALSE(m_Set.DeviceInterfaceDetailGet(hSet, &Data, nullptr, 0, &Required));
  EXPECT_EQ(FS_SYS_ERROR_INSUFFICIENT_BUFFER, FSPlatformLastErrorGet());
  ASSERT_GT(Required, kPathOffset + sizeof(FS_WCHAR));
  std::vector<uint64_t> Storage(Required / sizeof(uint64_t) + 1);
  auto* pDetail = reinterpret_cast<FS_SP_DEVICE_INTERFACE_DETAIL_DATA*>(Storage.data());
  struct Case {
    uint32_t cbSize;
    uint32_t Size;
    uint32_t Error;  // 0: succeeds
  };
  // Each refused case has one thing wrong: the first two a bad cbSize with enough room, the third
  // a good cbSize with one byte too few. The successful case must stay last, because the checks
  // after the loop read the record it filled.
  const Case Cases[] = {
      {0, Required, FS_SYS_ERROR_INVALID_USER_BUFFER},
      {FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE + 2, Required, FS_SYS_ERROR_INVALID_USER_BUFFER},
      {FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE, Required - 1,
       FS_SYS_ERROR_INSUFFICIENT_BUFFER},
      {FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE, Required, 0},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::to_string(c.cbSize) + "/" + std::to_string(c.Size));
    pDetail->cbSize = c.cbSize;
    FSPlatformLastErrorSet(0);
    const bool bDone = m_Set.DeviceInterfaceDetailGet(hSet, &Data, pDetail, c.Size, nullptr);
    EXPECT_EQ(c.Error == 0, bDone);
    if (c.Error != 0) {
      EXPECT_EQ(c.Error, FSPlatformLastErrorGet());
    }
  }
  // A successful call leaves the caller's cbSize as it was.
  EXPECT_EQ(FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE, pDetail->cbSize);
  EXPECT_EQ(Required, kPathOffset + (FSWideLength(pDetail->DevicePath) + 1) * sizeof(FS_WCHAR));
}

// Whether the number itself stays the same across sets is not asked:
// wine numbers the device nodes of each set anew.
TEST_P(FSPlatformDeviceSetContractTest, EachSetsDevInstNamesItsMember) {
  const FS_HANDLE hFirst = Build();
  const FS_HANDLE hSecond = Build();
  const uint32_t Members = Count(hFirst);
  if (Members == 0) GTEST_SKIP() << "no HID device is attached";
  // Equal counts let the loop walk both sets by the same index.
  ASSERT_EQ(Members, Count(hSecond));
  for (uint32_t i = 0; i < Members; ++i) {
    FS_SP_DEVINFO_DATA First;
    FS_SP_DEVINFO_DATA Second;
    ASSERT_TRUE(Member(hFirst, i, &First));
    ASSERT_TRUE(Member(hSecond, i, &Second));
    EXPECT_EQ(U(InstanceId(First.DevInst)), U(InstanceId(Second.DevInst)));
  }
}

TEST_P(FSPlatformDeviceSetContractTest, AnEnumeratorNamingOneInstanceListsItAlone) {
  const FS_HANDLE hAll = Build();
  FS_SP_DEVINFO_DATA Info;
  FS_SP_DEVICE_INTERFACE_DATA Data;
  if (!Member(hAll, 0, &Info) || !Interface(hAll, 0, &Data))
    GTEST_SKIP() << "no HID device is attached";
  const FSWString Id = InstanceId(Info.DevInst);
  const FSWString ThePath = Path(hAll, &Data);

  // The id is passed in lower case, so the match has to ignore case. The lowered copy is a
  // temporary that lives only until Build returns.
  const FS_HANDLE hOne = Build(kFlags, FSWideLowerCopy(Id).c_str());
  EXPECT_EQ(1u, Count(hOne));
  ASSERT_TRUE(Interface(hOne, 0, &Data));
  EXPECT_EQ(U(ThePath), U(Path(hOne, &Data)));
}

TEST_P(FSPlatformDeviceSetContractTest, RecordsWithAWrongSizeAreRefused) {
  const FS_HANDLE hSet = Build();
  // The sizes derive from the member record but are tried on the interface record as well, so none
  // of them may equal the proper size of that one.
  for (uint32_t cbSize : {0u, static_cast<uint32_t>(sizeof(FS_SP_DEVINFO_DATA) - 1),
                          static_cast<uint32_t>(sizeof(FS_SP_DEVINFO_DATA) + 4)}) {
    SCOPED_TRACE(cbSize);
    FS_SP_DEVINFO_DATA Info = {};
    Info.cbSize = cbSize;
    FSPlatformLastErrorSet(0);
    // Called directly, because Member would fill in the right size. Index 0 may not exist on a
    // machine without devices, and the size error is expected even then: the size is judged before
    // the index.
    EXPECT_FALSE(m_Set.DeviceInfoEnum(hSet, 0, &Info));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_USER_BUFFER, FSPlatformLastErrorGet());
    // An interface record is a parameter: SetupAPI says so for it.
    FS_SP_DEVICE_INTERFACE_DATA Data = {};
    Data.cbSize = cbSize;
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(m_Set.DeviceInterfacesEnum(hSet, nullptr, &m_Hid, 0, &Data));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_PARAMETER, FSPlatformLastErrorGet());
  }
}

TEST_P(FSPlatformDeviceSetContractTest, PastTheEndBothListsAnswerNoMoreItems) {
  const FS_HANDLE hSet = Build();
  const uint32_t Members = Count(hSet);
  // The first index past the end, the next one and a distant one: with 3 members these are 3, 4
  // and 103. The same indices serve for the interfaces, so the set may not list more interfaces
  // than members.
  for (uint32_t Index : {Members, Members + 1, Members + 100}) {
    SCOPED_TRACE(Index);
    FS_SP_DEVINFO_DATA Info;
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(Member(hSet, Index, &Info));
    EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
    FS_SP_DEVICE_INTERFACE_DATA Data;
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(Interface(hSet, Index, &Data));
    EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
  }
}

TEST_P(FSPlatformDeviceSetContractTest, AnotherInterfaceClassHasNoMembers) {
  FS_GUID Other = kHidGuid;
  // An exclusive or with a nonzero value is certain to change the guid.
  Other.Data1 ^= 0x5A5A;
  const FS_HANDLE hOther = m_Set.ClassDevsGet(&Other, nullptr, kFlags);
  // A class without devices yields a valid, empty set and not an invalid handle.
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hOther);
  // Recorded by hand, since Build asks only for the HID class.
  m_Sets.push_back(hOther);
  FS_SP_DEVINFO_DATA Info;
  FSPlatformLastErrorSet(0);
  EXPECT_FALSE(Member(hOther, 0, &Info));
  EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());

  // Nor has it interfaces in a set of HID devices.
  const FS_HANDLE hSet = Build();
  FS_SP_DEVICE_INTERFACE_DATA Data = {};
  Data.cbSize = sizeof(Data);
  FSPlatformLastErrorSet(0);
  EXPECT_FALSE(m_Set.DeviceInterfacesEnum(hSet, nullptr, &Other, 0, &Data));
  EXPECT_EQ(FS_SYS_ERROR_NO_MORE_ITEMS, FSPlatformLastErrorGet());
}

TEST_P(FSPlatformDeviceSetContractTest, InvalidHandlesAreRefused) {
  for (FS_HANDLE hBad : {FS_SYS_INVALID_HANDLE_VALUE, static_cast<FS_HANDLE>(nullptr)}) {
    SCOPED_TRACE(hBad == nullptr ? "null" : "INVALID_HANDLE_VALUE");
    FS_SP_DEVINFO_DATA Info = {};
    // The sizes are right in this test, so that the handle is the only thing the enumeration calls
    // can object to.
    Info.cbSize = sizeof(Info);
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(m_Set.DeviceInfoEnum(hBad, 0, &Info));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
    FS_SP_DEVICE_INTERFACE_DATA Data = {};
    Data.cbSize = sizeof(Data);
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(m_Set.DeviceInterfacesEnum(hBad, nullptr, &m_Hid, 0, &Data));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
    uint32_t Required = 0;
    FSPlatformLastErrorSet(0);
    // Data was never filled by an enumeration; the answer must still be about the handle, not the
    // record or the missing buffer.
    EXPECT_FALSE(m_Set.DeviceInterfaceDetailGet(hBad, &Data, nullptr, 0, &Required));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
    FSPlatformLastErrorSet(0);
    EXPECT_FALSE(m_Set.DeviceInfoListDestroy(hBad));
    EXPECT_EQ(FS_SYS_ERROR_INVALID_HANDLE, FSPlatformLastErrorGet());
  }
}

TEST_P(FSPlatformDeviceSetContractTest, SetsAreIndependentAndEachIsDestroyedOnItsOwn) {
  // Made without Build because the test destroys it itself; a recorded handle would be destroyed
  // again in TearDown.
  const FS_HANDLE hFirst = m_Set.ClassDevsGet(&m_Hid, nullptr, kFlags);
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hFirst);
  const FS_HANDLE hSecond = Build();
  EXPECT_NE(hFirst, hSecond);
  // What the second set holds before and after the first is destroyed:
  // each set is a snapshot of its own (wine's own HID devices may come and
  // go between the two builds, so the two sets are not compared).
  const uint32_t Members = Count(hSecond);
  FS_SP_DEVICE_INTERFACE_DATA Data;
  // Remembered rather than required to be true, so the test also holds for an empty set.
  const bool bInterface = Interface(hSecond, 0, &Data);
  EXPECT_TRUE(m_Set.DeviceInfoListDestroy(hFirst));
  EXPECT_EQ(Members, Count(hSecond));
  EXPECT_EQ(bInterface, Interface(hSecond, 0, &Data));
}

// The generator turns the parameter name into the end of the test name, as in
// HidGuidIsTheHidInterfaceClass/Sim, where gtest would otherwise put an index.
INSTANTIATE_TEST_SUITE_P(Backends, FSPlatformDeviceSetContractTest,
                         testing::ValuesIn(PrivateBackends()),
                         [](const testing::TestParamInfo<FS_BACKEND_PARAM>& Info) {
                           return std::string(Info.param.pName);
                         });

}  // namespace
