// What only the simulator's device sets do: they list the world's
// collections as the world holds them at the time, and the world's faults
// fail single steps. The rules every backend keeps are in
// FSPlatformDeviceSetContractTest.
#include "platform/sim/FSSimDeviceSet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimWorld.h"

namespace {

constexpr uint32_t kFlags = FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE;

std::string U(const FSWString& Text) { return FSWideToUtf8(Text); }

// Walks a set the way the enumerator does and keeps what each step gave.
class FSSimDeviceSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The GUID has to be there first, since Build and InterfacePath pass m_Hid on. The order of
    // the two adds fixes the indexes the tests use: the base's three collections are 0 to 2, the
    // pedals' single one is 3.
    m_Set.HidGuidGet(&m_Hid);
    m_Base = m_World.DeviceAdd(0x0006);
    m_Pedals = m_World.DeviceAdd(0x6205);
  }

  FS_HANDLE Build() { return m_Set.ClassDevsGet(&m_Hid, nullptr, kFlags); }

  // Member Index's instance id; empty when a step fails.
  std::string MemberId(FS_HANDLE hSet, uint32_t Index) {
    FS_SP_DEVINFO_DATA Data = {};
    Data.cbSize = sizeof(Data);
    if (!m_Set.DeviceInfoEnum(hSet, Index, &Data)) return std::string();
    uint32_t Length = 0;
    if (m_Set.DeviceIdSizeGet(&Length, Data.DevInst, 0) != FS_SYS_CR_SUCCESS) return std::string();
    // Length leaves out the terminator, so the buffer takes one unit more. It starts as 0xFFFF
    // rather than zeros, so the zero that ends the text has to come from DeviceIdGet.
    std::vector<FS_WCHAR> Buffer(Length + 1, 0xFFFF);
    if (m_Set.DeviceIdGet(Data.DevInst, Buffer.data(), Length + 1, 0) != FS_SYS_CR_SUCCESS)
      return std::string();
    return U(Buffer.data());
  }

  // Interface Index's path by the two-call protocol; empty when a step fails.
  std::string InterfacePath(FS_HANDLE hSet, uint32_t Index) {
    FS_SP_DEVICE_INTERFACE_DATA Data = {};
    Data.cbSize = sizeof(Data);
    if (!m_Set.DeviceInterfacesEnum(hSet, nullptr, &m_Hid, Index, &Data)) return std::string();
    uint32_t Required = 0;
    // The size query has to fail: only a false return together with INSUFFICIENT_BUFFER means that
    // Required holds the byte count. A faulted query also returns false, so the last error alone
    // tells the two apart.
    if (m_Set.DeviceInterfaceDetailGet(hSet, &Data, nullptr, 0, &Required) ||
        FSPlatformLastErrorGet() != FS_SYS_ERROR_INSUFFICIENT_BUFFER)
      return std::string();
    std::vector<uint8_t> Buffer(Required);
    auto* pDetail = reinterpret_cast<FS_SP_DEVICE_INTERFACE_DETAIL_DATA*>(Buffer.data());
    // cbSize names the fixed part of the structure, not the Required bytes allocated for it with
    // the path.
    pDetail->cbSize = FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE;
    if (!m_Set.DeviceInterfaceDetailGet(hSet, &Data, pDetail, Required, nullptr))
      return std::string();
    return U(pDetail->DevicePath);
  }

  FSSimWorld m_World;
  // Bound to m_World's own device set, so it must stay declared after m_World: members are
  // initialised in declaration order.
  IFSPlatformDeviceSet& m_Set = m_World.DeviceSet();
  FS_GUID m_Hid = {};
  int m_Base = -1;
  int m_Pedals = -1;
};

TEST_F(FSSimDeviceSetTest, EveryCollectionIsOneMemberAndOneInterfaceInTheSameOrder) {
  EXPECT_EQ(FS_SIM_HID_INTERFACE_GUID, m_Hid);
  FS_HANDLE hSet = Build();
  ASSERT_NE(FS_SYS_INVALID_HANDLE_VALUE, hSet);
  // Device and collection in the order expected of the set: i = 2 is the base's collection 3 and i
  // = 3 the pedals' collection 1. Index 4 is one past the end and must fail.
  const std::pair<int, int> Expected[] = {{m_Base, 1}, {m_Base, 2}, {m_Base, 3}, {m_Pedals, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(U(m_World.InstanceIdGet(Expected[i].first, Expected[i].second)), MemberId(hSet, i));
    EXPECT_EQ(U(m_World.InterfacePathGet(Expected[i].first, Expected[i].second)),
              InterfacePath(hSet, i));
  }

  EXPECT_TRUE(MemberId(hSet, 4).empty());

  EXPECT_EQ(1, m_World.DeviceSetsOpenCountGet());
  EXPECT_TRUE(m_Set.DeviceInfoListDestroy(hSet));
  EXPECT_EQ(0, m_World.DeviceSetsOpenCountGet());
}

TEST_F(FSSimDeviceSetTest, SetIsASnapshotOfThePresentDevices) {
  FS_HANDLE hBefore = Build();
  // Both changes come after hBefore was built. It must keep its four members, so index 4 still
  // fails, while hAfter loses the base's three and gains the shifter's one: pedals at 0, shifter
  // at 1, nothing at 2.
  m_World.DevicePresentSet(m_Base, false);
  const int Shifter = m_World.DeviceAdd(0x1A92);
  FS_HANDLE hAfter = Build();

  // The earlier set still lists what was there when it was built.
  EXPECT_EQ(U(m_World.InterfacePathGet(m_Base, 1)), InterfacePath(hBefore, 0));
  EXPECT_TRUE(MemberId(hBefore, 4).empty());
  // The later one: pedals, then the new shifter.
  EXPECT_EQ(U(m_World.InstanceIdGet(m_Pedals, 1)), MemberId(hAfter, 0));
  EXPECT_EQ(U(m_World.InterfacePathGet(Shifter, 1)), InterfacePath(hAfter, 1));
  EXPECT_TRUE(MemberId(hAfter, 2).empty());
  // Without DIGCF_PRESENT absent devices are listed too.
  FS_HANDLE hAll = m_Set.ClassDevsGet(&m_Hid, nullptr, FS_SYS_DIGCF_DEVICEINTERFACE);
  // The base was added first and is index 0 again, though it is still absent.
  EXPECT_EQ(U(m_World.InstanceIdGet(m_Base, 1)), MemberId(hAll, 0));
  for (FS_HANDLE h : {hBefore, hAfter, hAll}) EXPECT_TRUE(m_Set.DeviceInfoListDestroy(h));
}

TEST_F(FSSimDeviceSetTest, SetsOfAnotherWorldAreInvalidHandles) {
  FSSimWorld Other;
  Other.DeviceAdd(0x0006);
  FS_HANDLE hForeign = Other.DeviceSet().ClassDevsGet(&m_Hid, nullptr, kFlags);
  int Local = 0;
  // One handle is an open set, but of another world; the other points at a plain int that was
  // never a set. This world must turn both down with INVALID_HANDLE in all four calls below.
  for (FS_HANDLE hBad : {hForeign, static_cast<FS_HANDLE>(&Local)}) {
    FS_SP_DEVINFO_DATA Info = {};
    Info.cbSize = sizeof(Info);
    FS_SP_DEVICE_INTERFACE_DATA Data = {};
    Data.cbSize = sizeof(Data);
    Data.Reserved = 1;
    uint32_t Required = 0;
    EXPECT_FALSE(m_Set.DeviceInfoEnum(hBad, 0, &Info));
    EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_HANDLE), FSPlatformLastErrorGet());
    EXPECT_FALSE(m_Set.DeviceInterfacesEnum(hBad, nullptr, &m_Hid, 0, &Data));
    EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_HANDLE), FSPlatformLastErrorGet());
    EXPECT_FALSE(m_Set.DeviceInterfaceDetailGet(hBad, &Data, nullptr, 0, &Required));
    EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_HANDLE), FSPlatformLastErrorGet());
    EXPECT_FALSE(m_Set.DeviceInfoListDestroy(hBad));
    EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_INVALID_HANDLE), FSPlatformLastErrorGet());
  }
  // The refused destroy above left the foreign set open, so its own world can still close it.
  EXPECT_TRUE(Other.DeviceSet().DeviceInfoListDestroy(hForeign));
}

TEST_F(FSSimDeviceSetTest, FaultsFailTheirStepWithTheGivenCode) {
  // For each step: where the walk of member 0 stops, and how.
  struct Case {
    FS_LIST_DEVICESET_STEP Step;
    uint32_t Error;
    bool bIdFails;
    bool bPathFails;
  };
  // The first three steps are those of MemberId, the last three those of InterfacePath, so a fault
  // fails one walk and leaves the other whole. INVALID_PARAMETER stops InterfacePath at the size
  // query, which goes on only after INSUFFICIENT_BUFFER.
  const Case Cases[] = {
      {FS_LIST_DEVICESET_STEP_DEVICE_INFO_ENUM, FS_SYS_ERROR_GEN_FAILURE, true, false},
      {FS_LIST_DEVICESET_STEP_DEVICE_ID_SIZE_GET, FS_SYS_CR_NO_SUCH_DEVINST, true, false},
      {FS_LIST_DEVICESET_STEP_DEVICE_ID_GET, FS_SYS_CR_BUFFER_SMALL, true, false},
      {FS_LIST_DEVICESET_STEP_DEVICE_INTERFACES_ENUM, FS_SYS_ERROR_GEN_FAILURE, false, true},
      {FS_LIST_DEVICESET_STEP_INTERFACE_DETAIL_SIZE, FS_SYS_ERROR_INVALID_PARAMETER, false, true},
      {FS_LIST_DEVICESET_STEP_INTERFACE_DETAIL, FS_SYS_ERROR_NOT_ENOUGH_MEMORY, false, true},
  };
  FS_HANDLE hSet = Build();
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Step);
    m_World.DeviceSetFaultSet(c.Step, c.Error);
    // Cleared so that a code left by an earlier case cannot pass for this one's.
    FSPlatformLastErrorSet(0);
    EXPECT_EQ(c.bIdFails, MemberId(hSet, 0).empty());
    // The two id calls hand their code back as the return value, so only DeviceInfoEnum is checked
    // through the last error here.
    if (c.bIdFails && c.Step == FS_LIST_DEVICESET_STEP_DEVICE_INFO_ENUM) {
      EXPECT_EQ(c.Error, FSPlatformLastErrorGet());
    }
    EXPECT_EQ(c.bPathFails, InterfacePath(hSet, 0).empty());
    if (c.bPathFails) {
      EXPECT_EQ(c.Error, FSPlatformLastErrorGet());
    }
    m_World.DeviceSetFaultClear();
    EXPECT_FALSE(MemberId(hSet, 0).empty());
    EXPECT_FALSE(InterfacePath(hSet, 0).empty());
  }
  // The CM codes come back as given.
  m_World.DeviceSetFaultSet(FS_LIST_DEVICESET_STEP_DEVICE_ID_SIZE_GET, FS_SYS_CR_NO_SUCH_DEVINST);
  FS_SP_DEVINFO_DATA Info = {};
  Info.cbSize = sizeof(Info);
  ASSERT_TRUE(m_Set.DeviceInfoEnum(hSet, 0, &Info));
  uint32_t Length = 0;
  EXPECT_EQ(FS_SYS_CR_NO_SUCH_DEVINST, m_Set.DeviceIdSizeGet(&Length, Info.DevInst, 0));
  m_World.DeviceSetFaultClear();

  // A counted fault: the next call only.
  m_World.DeviceSetFaultSet(FS_LIST_DEVICESET_STEP_DEVICE_INFO_ENUM, FS_SYS_ERROR_GEN_FAILURE, 1);
  // The first call uses the fault up, and the second succeeds with no DeviceSetFaultClear between
  // them.
  EXPECT_TRUE(MemberId(hSet, 0).empty());
  EXPECT_FALSE(MemberId(hSet, 0).empty());

  m_World.DeviceSetFaultSet(FS_LIST_DEVICESET_STEP_DEVICE_INFO_LIST_DESTROY,
                            FS_SYS_ERROR_INVALID_HANDLE);
  // The call reports failure yet the set is gone, as the open count of 0 shows; hSet must not be
  // used after this.
  EXPECT_FALSE(m_Set.DeviceInfoListDestroy(hSet));
  m_World.DeviceSetFaultClear();
  EXPECT_EQ(0, m_World.DeviceSetsOpenCountGet());  // not leaked by the failure

  m_World.DeviceSetFaultSet(FS_LIST_DEVICESET_STEP_CLASS_DEVS_GET, FS_SYS_ERROR_NOT_ENOUGH_MEMORY);
  FSPlatformLastErrorSet(0);
  EXPECT_EQ(FS_SYS_INVALID_HANDLE_VALUE, Build());
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_NOT_ENOUGH_MEMORY), FSPlatformLastErrorGet());
  // A code of 0 takes the fault off this step, as the next Build shows.
  m_World.DeviceSetFaultSet(FS_LIST_DEVICESET_STEP_CLASS_DEVS_GET, 0);
  FS_HANDLE hAgain = Build();
  EXPECT_NE(FS_SYS_INVALID_HANDLE_VALUE, hAgain);
  m_Set.DeviceInfoListDestroy(hAgain);
}

}  // namespace
