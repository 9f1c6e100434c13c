/*
 * Tests the configuration store that a wheel base device hands out, against a simulated world of
 * devices, registry and filter driver. Building the device already makes the store ask the driver
 * for its hardware key and read the wheel type and wheel rotation, so a test prepares registry,
 * trace mask and driver before calling Build and changes them afterwards to see later calls react.
 * Settings live under the base's own key, in a machine-wide key or in both, and the tests check
 * which copy wins, what is written back and how often the driver is asked to reload.
 */
#include "config/FSWinCmdWheelConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/FSFilterDriver.h"
#include "platform/FSPlatform.h"
#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimulation.h"
#include "support/FSDeviceTestSupport.h"
#include "support/FSSimFixture.h"

namespace {

FSWString W(const std::string& Text) { return FSWideFromUtf8(Text); }

// Path of the copies that belong to no single base. The helpers with Machine in their name use it;
// the others go to the key of a given device.
const FSWString kMachineWide = FSWideFromUtf8("SOFTWARE\\Raduvid Rezev AG\\RaduvidWheel");

std::vector<uint8_t> Bytes(std::initializer_list<int> List) {
  std::vector<uint8_t> Out;
  for (int Byte : List) Out.push_back(static_cast<uint8_t>(Byte));
  return Out;
}

class FSWinCmdWheelConfigTest : public FSSimFixture {
 protected:
  void TearDown() override {
    // The device was built on the world of the base fixture, so it is released before that fixture
    // is torn down. It is null if the test ended before Build.
    if (m_pDevice != nullptr) m_pDevice->Release();
    m_pDevice = nullptr;
    FSSimFixture::TearDown();
  }

  // A direct-drive base with the extended collection and its driver values.
  int BaseAdd() {
    const int Base = m_pWorld->DeviceAdd(0x0006);
    // Tests change or delete these values between this call and Build, because construction
    // already reads some of them.
    FSTestDirectDriveValuesSet(*m_pWorld, Base);
    return Base;
  }
  // Builds the wheel base device and takes its configuration store.
  FSWinCmdWheelConfig* Build(int Device) {
    // Call it once per test: a second call would overwrite m_pDevice, and TearDown releases just
    // the one stored there.
    m_pDevice = FSTestWheelBuild(*m_pWorld, Device);
    IFSCmdWheelConfig* pConfig = nullptr;
    EXPECT_EQ(FS_ERROR_SUCCESS, m_pDevice->QueryInterface(FS_INTERFACETYPE_WHEEL_CONFIG,
                                                          reinterpret_cast<void**>(&pConfig)));
    m_pConfig = static_cast<FSWinCmdWheelConfig*>(pConfig);
    return m_pConfig;
  }
  uint32_t Dword(int Device, const char* pName) {
    uint32_t Value = 0xDEADBEEF;
    EXPECT_TRUE(m_pWorld->HardwareDwordGet(Device, W(pName), &Value)) << pName;
    return Value;
  }
  bool MachineDword(const char* pName, uint32_t* pValue) {
    FS_REGISTRY_VALUE Value;
    // A missing value and one that is not four bytes long both give false and leave *pValue alone,
    // so false also serves as proof that no DWORD copy was made.
    if (!m_pWorld->Registry().ValueRead(FS_SYS_HKEY_LOCAL_MACHINE, kMachineWide, W(pName),
                                        &Value) ||
        Value.Data.size() != 4)
      return false;
    std::memcpy(pValue, Value.Data.data(), 4);
    return true;
  }
  void Binary(int Device, const char* pName, const std::vector<uint8_t>& Data) {
    FS_REGISTRY_VALUE Value;
    Value.Type = FS_SYS_REG_BINARY;
    Value.Data = Data;
    m_pWorld->HardwareValueSet(Device, W(pName), Value);
  }
  void MachineBinary(const char* pName, const std::vector<uint8_t>& Data) {
    FS_REGISTRY_VALUE Value;
    Value.Type = FS_SYS_REG_BINARY;
    Value.Data = Data;
    m_pWorld->Registry().ValueWrite(FS_SYS_HKEY_LOCAL_MACHINE, kMachineWide, W(pName), Value);
  }
  std::vector<uint8_t> HardwareBytes(int Device, const char* pName) {
    FS_REGISTRY_VALUE Value;
    EXPECT_TRUE(m_pWorld->HardwareValueGet(Device, W(pName), &Value)) << pName;
    return Value.Data;
  }
  std::vector<uint8_t> MachineBytes(const char* pName) {
    FS_REGISTRY_VALUE Value;
    EXPECT_TRUE(m_pWorld->Registry().ValueRead(FS_SYS_HKEY_LOCAL_MACHINE, kMachineWide, W(pName),
                                               &Value))
        << pName;
    return Value.Data;
  }
  size_t Reloads() const {
    // Counts from the start of the log, construction included. Tests about later calls note the
    // count after Build and compare against it, since building may itself cause reloads.
    return FSTestFilterRequestCount(*m_pWorld, FS_FILTER_IOCTL_REGISTRY_SETTINGS_RELOAD);
  }

  FSDeviceWheel* m_pDevice = nullptr;
  FSWinCmdWheelConfig* m_pConfig = nullptr;
};

// --- The hardware key -------------------------------------------------------

TEST_F(FSWinCmdWheelConfigTest, HardwareKeyIsAskedBetweenTwoBracketingReports) {
  const int Base = BaseAdd();
  TraceMaskSet(0x4 | 0x2);
  Build(Base);
  EXPECT_EQ(m_pWorld->HardwareKeyPathGet(Base), FSWString(m_pConfig->RegistryHardwareKeyNameGet()));

  const std::vector<FS_SIM_IOCTL> Requests = m_pWorld->FilterDriverLogGet();
  // One request and no reload: the first attempt got the key, so the retry path was not taken.
  ASSERT_EQ(1u, Requests.size());
  EXPECT_EQ(FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET, Requests[0].Code);
  EXPECT_EQ(FS_FILTER_HARDWARE_KEY_OUTPUT_SIZE, Requests[0].OutSize);
  EXPECT_EQ(Base, Requests[0].Device);
  EXPECT_TRUE(Requests[0].bSucceeded);

  // Written at once on the main collection: report id 1 of a base with the
  // extended collection, then 0xFF x7, then zeros.
  const std::vector<FS_SIM_WRITE> Writes = m_pWorld->WriteLogGet(Base, FS_SIM_COLLECTION_MAIN);
  ASSERT_GE(Writes.size(), 2u);
  EXPECT_EQ(Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), Writes[0].Bytes);
  EXPECT_EQ(Bytes({1, 0, 0, 0, 0, 0, 0, 0}), Writes[1].Bytes);
  // The driver's answer lies between the two reports.
  EXPECT_LT(Writes[0].TimeMicroseconds, Requests[0].TimeMicroseconds + 1);
  // Equal time stamps count as in order on both sides: this check is at-least, and the + 1 in the
  // one before turns less-than into at-most.
  EXPECT_GE(Writes[1].TimeMicroseconds, Requests[0].TimeMicroseconds);

  EXPECT_TRUE(TraceContains(
      "FSWinCmdWheelConfig::PrivateRegistryHardwareSettingGet "
      "CountRegistryHardwareSettingGetAttempt: 1\n"));
  EXPECT_FALSE(TraceContains("CountRegistryHardwareSettingGetAttempt: 2"));
  EXPECT_TRUE(TraceContains("[FSWinCmdWheelConfig::PrivateRegistryHardwareKeyNameGet] "
                            "m_RegistryHardwareKeyName = " +
                            FSWideToUtf8(m_pWorld->HardwareKeyPathGet(Base))));
}

TEST_F(FSWinCmdWheelConfigTest, EachBaseLearnsItsOwnKey) {
  const int First = BaseAdd();
  const int Second = BaseAdd();
  // The fixture holds one device, so the other needs its own owner. The deleter calls Release, and
  // it runs at the end of the test body, before TearDown.
  std::unique_ptr<FSDeviceWheel, void (*)(FSDeviceWheel*)> FirstDevice(
      FSTestWheelBuild(*m_pWorld, First), [](FSDeviceWheel* p) { p->Release(); });
  Build(Second);
  IFSCmdWheelConfig* pFirst = nullptr;
  ASSERT_EQ(FS_ERROR_SUCCESS, FirstDevice->QueryInterface(FS_INTERFACETYPE_WHEEL_CONFIG,
                                                          reinterpret_cast<void**>(&pFirst)));
  EXPECT_EQ(m_pWorld->HardwareKeyPathGet(First),
            FSWString(static_cast<FSWinCmdWheelConfig*>(pFirst)->RegistryHardwareKeyNameGet()));
  EXPECT_EQ(m_pWorld->HardwareKeyPathGet(Second),
            FSWString(m_pConfig->RegistryHardwareKeyNameGet()));
  EXPECT_NE(m_pWorld->HardwareKeyPathGet(First), m_pWorld->HardwareKeyPathGet(Second));
}

TEST_F(FSWinCmdWheelConfigTest, TheHardwareKeyIsAskedAfterAPauseOnTheDevicesClock) {
  const int Base = BaseAdd();
  FSSimClock& Clock = m_pWorld->Clock();
  Clock.ManualSet(true);
  const uint64_t Start = m_pWorld->TimeMicrosecondsGet();
  // Build pauses on the simulated clock, which now moves only when it is advanced by hand, so it
  // runs on a second thread while this one moves the time.
  std::thread Builder([&] { Build(Base); });
  // Waits until the builder is blocked in its pause; time advanced before that would not count
  // towards it.
  ASSERT_TRUE(Clock.BlockedWait(1, 10000));
  ASSERT_TRUE(Clock.AdvanceMilliseconds(4));
  EXPECT_TRUE(m_pWorld->FilterDriverLogGet().empty());
  // The first 4 ms were too short, and this one completes the 5 ms: the request is stamped Start +
  // 5000 microseconds.
  ASSERT_TRUE(Clock.AdvanceMilliseconds(1));
  // m_pConfig is set on the builder's thread, so it is read after the join.
  Builder.join();
  const std::vector<FS_SIM_IOCTL> Requests = m_pWorld->FilterDriverLogGet();
  ASSERT_EQ(1u, Requests.size());
  EXPECT_EQ(FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET, Requests[0].Code);
  EXPECT_EQ(Start + 5000, Requests[0].TimeMicroseconds);
  EXPECT_EQ(m_pWorld->HardwareKeyPathGet(Base), FSWString(m_pConfig->RegistryHardwareKeyNameGet()));
}

TEST_F(FSWinCmdWheelConfigTest, MissingFilterDriverLeavesTheKeyUnknown) {
  const int Base = BaseAdd();
  m_pWorld->FilterDriverPresentSet(false);
  TraceMaskSet(0x1 | 0x4);
  Build(Base);
  EXPECT_EQ(FSWString(), FSWString(m_pConfig->RegistryHardwareKeyNameGet()));
  // Two attempts, with a reload request between them that cannot be made.
  size_t Opens = 0, Attempts = 0, ReloadOpens = 0;
  for (const std::string& Line : TraceLines()) {
    // Compares whole lines, because the failed reload request ends in the same words and a search
    // for them would count it here.
    if (Line == "::: ERROR: Can't open \\\\.\\DAZovuzaZov (2)") ++Opens;
    if (Line.find("CountRegistryHardwareSettingGetAttempt") != std::string::npos) ++Attempts;
    if (Line == "FSWinCmdWheelConfig::ControlDeviceRegistryReload ERROR: Can't open "
                "\\\\.\\DAZovuzaZov (2)")
      ++ReloadOpens;
  }
  EXPECT_EQ(2u, Opens);
  EXPECT_EQ(2u, Attempts);
  // One between the attempts, one from the settings read that finds no
  // wheel type.
  EXPECT_EQ(2u, ReloadOpens);
  EXPECT_TRUE(TraceContains(">> [FSWinCmdWheelConfig::PrivateRegistryHKeyNotifyOpen] "
                            "PrivateRegistryNotifyEventCreate RegOpenKeyEx failed! 2\n"));
  EXPECT_TRUE(m_pWorld->FilterDriverLogGet().empty());

  FS_WHEELTYPE WheelType = FS_WHEELTYPE_MAX;
  int32_t BaseType = 0;
  uint16_t Firmware = 0;
  uint32_t SystemConfig = 0;
  EXPECT_FALSE(m_pConfig->SettingsGet(&WheelType, &BaseType, &Firmware, &SystemConfig));
  // Writes go nowhere; reads give their defaults.
  const auto Before = FSTestRegistryRows(*m_pWorld);
  EXPECT_FALSE(m_pConfig->SettingEnable(FS_WHEEL_SETTING_COMBINED_PEDALS, true, FS_WHEELTYPE_DD10,
                                        0));
  // Not even the machine-wide key is written, although this setting on this wheel type also has a
  // copy there when the hardware key is known.
  EXPECT_EQ(Before, FSTestRegistryRows(*m_pWorld));
  EXPECT_EQ(900, m_pConfig->SettingWheelRotationGet());
}

// A filter driver whose key answer fills the whole output without a
// terminator.
class FSUnterminatedFileIo : public IFSPlatformFileIo {
 public:
  // Keeps a reference and owns nothing, so Inner has to outlive this object. DeviceIoControl is
  // the one call whose result is changed.
  explicit FSUnterminatedFileIo(IFSPlatformFileIo& Inner) : m_Inner(Inner) {}
  FS_HANDLE FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                       uint32_t CreationDisposition, uint32_t FlagsAndAttributes) override {
    return m_Inner.FileCreate(pPath, Access, ShareMode, CreationDisposition, FlagsAndAttributes);
  }
  bool FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) override {
    return m_Inner.FileRead(hFile, pBuffer, Size, pRead);
  }
  bool FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                 uint32_t* pWritten) override {
    return m_Inner.FileWrite(hFile, pBuffer, Size, pWritten);
  }
  bool FileCancelIo(FS_HANDLE hFile) override { return m_Inner.FileCancelIo(hFile); }
  bool FileClose(FS_HANDLE hFile) override { return m_Inner.FileClose(hFile); }
  bool DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                       uint32_t InSize, void* pOut, uint32_t OutSize,
                       uint32_t* pReturned) override {
    // The inner call goes first, so the request is logged and answered as usual, and just the
    // bytes of a successful key answer are replaced.
    const bool bDone =
        m_Inner.DeviceIoControl(hDevice, IoControlCode, pIn, InSize, pOut, OutSize, pReturned);
    if (bDone && IoControlCode == FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET) {
      auto* pBytes = static_cast<uint8_t*>(pOut);
      // Writes the UTF-16 letter A as the bytes 0x41, 0x00 from the path's offset to the end. The
      // test i + 1 < OutSize keeps both bytes inside: with an offset of 4 and a size of 10, i
      // would be 4, 6 and 8. No zero unit is left to end the string.
      for (uint32_t i = FS_FILTER_HARDWARE_KEY_OFFSET; i + 1 < OutSize; i += 2) {
        pBytes[i] = 'A';
        pBytes[i + 1] = 0;
      }
    }
    return bDone;
  }

 private:
  IFSPlatformFileIo& m_Inner;
};

// Hands out the wrapped file access and passes the device set, registry, debug output and clock of
// the inner backend through, so those are still the simulated world's.
class FSUnterminatedBackend : public IFSPlatformBackend {
 public:
  explicit FSUnterminatedBackend(std::shared_ptr<IFSPlatformBackend> pInner)
      : m_pInner(std::move(pInner)), m_FileIo(m_pInner->FileIo()) {}
  const char* Name() const override { return "unterminated"; }
  IFSPlatformDeviceSet& DeviceSet() override { return m_pInner->DeviceSet(); }
  IFSPlatformFileIo& FileIo() override { return m_FileIo; }
  IFSPlatformRegistry& Registry() override { return m_pInner->Registry(); }
  IFSPlatformDebugOutput& DebugOutput() override { return m_pInner->DebugOutput(); }
  IFSPlatformClock& Clock() override { return m_pInner->Clock(); }

 private:
  // Must stay declared before m_FileIo: members are initialised in this order, and the initialiser
  // of m_FileIo goes through m_pInner. Swapped, it would use a pointer that is not set yet.
  // Destruction runs the other way, so the reference holder goes first.
  std::shared_ptr<IFSPlatformBackend> m_pInner;
  FSUnterminatedFileIo m_FileIo;
};

TEST_F(FSWinCmdWheelConfigTest, KeyPathWithoutTerminatorIsRefused) {
  const int Base = BaseAdd();
  // Has to be installed before Build so that the store's key request goes through it. The inner
  // backend is made from the same m_pWorld, so FilterDriverLogGet still sees the requests.
  FSPlatform::BackendInstall(
      std::make_shared<FSUnterminatedBackend>(FSSimulation::BackendCreate(m_pWorld)));
  TraceMaskSet(0x1);
  Build(Base);
  EXPECT_EQ(FSWString(), FSWString(m_pConfig->RegistryHardwareKeyNameGet()));
  size_t Refused = 0;
  for (const std::string& Line : TraceLines())
    if (Line.find("[FSWinCmdWheelConfig::PrivateRegistryHardwareKeyNameGet] failed! the key name "
                  "is not terminated") != std::string::npos)
      ++Refused;
  EXPECT_EQ(2u, Refused);
  // The second attempt came after a reload request.
  const std::vector<FS_SIM_IOCTL> Requests = m_pWorld->FilterDriverLogGet();
  // At least three: the settings read that follows finds no wheel type and can add a reload of its
  // own.
  ASSERT_GE(Requests.size(), 3u);
  EXPECT_EQ(FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET, Requests[0].Code);
  EXPECT_EQ(FS_FILTER_IOCTL_REGISTRY_SETTINGS_RELOAD, Requests[1].Code);
  EXPECT_EQ(FS_FILTER_IOCTL_REGISTRY_HARDWARE_KEY_GET, Requests[2].Code);
}

// --- Settings ----------------------------------------------------------------

TEST_F(FSWinCmdWheelConfigTest, FreshlyAttachedBaseGainsItsWheelTypeOnTheFirstReload) {
  const int Base = BaseAdd();
  m_pWorld->Registry().ValueDelete(FS_SYS_HKEY_LOCAL_MACHINE, m_pWorld->HardwareKeyPathGet(Base),
                                   W("WheelType"));
  // The value is not there until the driver is asked to reload, as with a base that has just been
  // attached.
  m_pWorld->HardwareDwordOnReloadSet(Base, W("WheelType"), 15);
  TraceMaskSet(0x1);
  Build(Base);
  EXPECT_TRUE(TraceContains(">> [FSWinCmdWheelConfig::SettingsGet] RegistrySettingGet "
                            "RegistryHardwareKeyName was just created! (Sanity check)\n"));
  EXPECT_EQ(1u, Reloads());
  FS_DEVICE_INFO Info;
  ASSERT_TRUE(m_pDevice->GetDeviceInfo(&Info));
  EXPECT_EQ(FS_WHEELTYPE_DD10, Info.u.Wheel.WheelType);

  // Later reads find the value at once.
  FS_WHEELTYPE WheelType = FS_WHEELTYPE_UNINITIALIZED;
  // The start values differ from the expected ones, so the checks below prove that SettingsGet
  // wrote all four.
  int32_t BaseType = -1;
  uint16_t Firmware = 0;
  uint32_t SystemConfig = 1;
  EXPECT_TRUE(m_pConfig->SettingsGet(&WheelType, &BaseType, &Firmware, &SystemConfig));
  EXPECT_EQ(1u, Reloads());
  EXPECT_EQ(FS_WHEELTYPE_DD10, WheelType);
  EXPECT_EQ(0, BaseType);
  EXPECT_EQ(710, Firmware);
  EXPECT_EQ(0u, SystemConfig);
}

TEST_F(FSWinCmdWheelConfigTest, WheelTypeThatNeverComesFailsAfterOneReload) {
  const int Base = BaseAdd();
  m_pWorld->Registry().ValueDelete(FS_SYS_HKEY_LOCAL_MACHINE, m_pWorld->HardwareKeyPathGet(Base),
                                   W("WheelType"));
  TraceMaskSet(0x1 | 0x2);
  Build(Base);
  // One reload is asked for and then the store gives up; it does not keep asking until a value
  // comes.
  EXPECT_EQ(1u, Reloads());
  EXPECT_TRUE(
      TraceContains(">> [FSWinCmdWheelConfig::SettingsGet] RegistrySettingGet szWheelTypeW "
                    "failed!\n"));
  EXPECT_TRUE(TraceContains("[FSDeviceWheel::FSDeviceWheel] SettingsGet! 6\n"));
  // The wheel keeps wheel type 0 and so reads no steering wheel.
  FS_DEVICE_INFO Info;
  ASSERT_TRUE(m_pDevice->GetDeviceInfo(&Info));
  EXPECT_EQ(FS_WHEELTYPE_UNINITIALIZED, Info.u.Wheel.WheelType);
  EXPECT_EQ(FS_WHEEL_SWTYPE_UNINITIALIZED, Info.u.Wheel.SteeringWheelType);
}

TEST_F(FSWinCmdWheelConfigTest, SettingsGetNeedsFirmwareVersionAndSystemConfig) {
  const int Base = BaseAdd();
  Build(Base);
  const FSWString Key = m_pWorld->HardwareKeyPathGet(Base);
  FS_WHEELTYPE WheelType;
  int32_t BaseType;
  uint16_t Firmware;
  uint32_t SystemConfig;
  // Removes one value at a time. A missing SystemConfig or FirmwareVersion makes the whole read
  // fail, and the first is put back before the second is tested so that each failure has one
  // cause.
  m_pWorld->Registry().ValueDelete(FS_SYS_HKEY_LOCAL_MACHINE, Key, W("SystemConfig"));
  EXPECT_FALSE(m_pConfig->SettingsGet(&WheelType, &BaseType, &Firmware, &SystemConfig));
  m_pWorld->HardwareDwordSet(Base, W("SystemConfig"), 3);
  m_pWorld->Registry().ValueDelete(FS_SYS_HKEY_LOCAL_MACHINE, Key, W("FirmwareVersion"));
  EXPECT_FALSE(m_pConfig->SettingsGet(&WheelType, &BaseType, &Firmware, &SystemConfig));
  // A missing base type is 0; wheel type code 17 then gives the DD CSL base.
  m_pWorld->HardwareDwordSet(Base, W("FirmwareVersion"), 0x10123);
  m_pWorld->HardwareDwordSet(Base, W("WheelType"), 17);
  m_pWorld->Registry().ValueDelete(FS_SYS_HKEY_LOCAL_MACHINE, Key, W("BaseType"));
  // ASSERT and not EXPECT, because the four outputs have no start value of their own to compare if
  // the call fails. FirmwareVersion 0x10123 comes back as 0x0123: the output has 16 bits.
  ASSERT_TRUE(m_pConfig->SettingsGet(&WheelType, &BaseType, &Firmware, &SystemConfig));
  EXPECT_EQ(FS_WHEELTYPE_DDCSL, WheelType);
  EXPECT_EQ(0, BaseType);
  EXPECT_EQ(0x0123, Firmware);
  EXPECT_EQ(3u, SystemConfig);
}

TEST_F(FSWinCmdWheelConfigTest, WheelRotationInitialIsTheOneStoredAtConstruction) {
  const int Base = BaseAdd();
  m_pWorld->HardwareDwordSet(Base, W("WheelRotation"), 1080);
  Build(Base);
  // The stored value changes after construction: the initial rotation stays at the 1080 read then,
  // while the current one is read again and gives 540.
  m_pWorld->HardwareDwordSet(Base, W("WheelRotation"), 540);
  EXPECT_EQ(1080, m_pConfig->SettingWheelRotationInitialGet());
  EXPECT_EQ(540, m_pConfig->SettingWheelRotationGet());
  EXPECT_TRUE(m_pConfig->SettingAutoCenterSet(true));
  EXPECT_FALSE(m_pConfig->SettingAutoCenterGet());  // stores nothing
  EXPECT_TRUE(m_pConfig->StateFlagGet());
}

// IsSettingEnabled is not a plain read. For a wheel type in the global-copy group it compares the
// device's value with the machine-wide one, and on a difference it writes and asks for a reload,
// so a query can change the registry.
TEST_F(FSWinCmdWheelConfigTest, CombinedPedalsOnADirectDriveBaseFollowTheMachineWideCopy) {
  const int Base = BaseAdd();
  m_pWorld->HardwareDwordSet(Base, W("CombinedPedals"), 1);
  Build(Base);
  const size_t ReloadsBefore = Reloads();
  // The machine-wide copy is missing: it counts as 0 and wins.
  EXPECT_FALSE(m_pConfig->IsSettingEnabled(FS_WHEEL_SETTING_COMBINED_PEDALS, FS_WHEELTYPE_DD10, 0));
  // The device's 1 has been overwritten by the 0 of the missing copy, and that 0 has also been
  // stored machine-wide.
  EXPECT_EQ(0u, Dword(Base, "CombinedPedals"));
  uint32_t Machine = 7;
  ASSERT_TRUE(MachineDword("CombinedPedals", &Machine));
  EXPECT_EQ(0u, Machine);
  EXPECT_EQ(ReloadsBefore + 1, Reloads());
  // In step now: nothing more is written or reloaded.
  EXPECT_FALSE(m_pConfig->IsSettingEnabled(FS_WHEEL_SETTING_COMBINED_PEDALS, FS_WHEELTYPE_DD10, 0));
  EXPECT_EQ(ReloadsBefore + 1, Reloads());

  // A base outside the global-copy group answers its own value.
  m_pWorld->HardwareDwordSet(Base, W("ShifterPaddlesAs2GS"), 1);
  EXPECT_TRUE(m_pConfig->IsSettingEnabled(FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ,
                                          FS_WHEELTYPE_CSWV2, 0));
  EXPECT_FALSE(MachineDword("ShifterPaddlesAs2GS", &Machine));
  EXPECT_EQ(ReloadsBefore + 1, Reloads());
  // So does a V2.5 base with a base type below 6; from 6 on it is in the group.
  EXPECT_TRUE(m_pConfig->IsSettingEnabled(FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ,
                                          FS_WHEELTYPE_CSWV25, 5));
  EXPECT_FALSE(m_pConfig->IsSettingEnabled(FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ,
                                           FS_WHEELTYPE_CSWV25, 6));
  // The query for base type 6 caused this: the machine-wide value was missing, so it counted as 0
  // and replaced the 1 that base type 5 had just read.
  EXPECT_EQ(0u, Dword(Base, "ShifterPaddlesAs2GS"));
}

TEST_F(FSWinCmdWheelConfigTest, RevStripeSettingIsInverted) {
  const int Base = BaseAdd();
  TraceMaskSet(0x2);
  Build(Base);
  // Of these values only 1 disables the stripe. The stored word says "disable", so 0 reads as
  // enabled, and so does 2.
  const struct {
    uint32_t DisableRevStripe;
    bool bEnabled;
  } kCases[] = {{0, true}, {1, false}, {2, true}};
  for (const auto& Case : kCases) {
    m_pWorld->HardwareDwordSet(Base, W("DisableRevStripe"), Case.DisableRevStripe);
    EXPECT_EQ(Case.bEnabled,
              m_pConfig->IsSettingEnabled(FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL,
                                          FS_WHEELTYPE_DD10, 0))
        << Case.DisableRevStripe;
  }
  TraceClear();
  m_pWorld->Registry().ValueDelete(FS_SYS_HKEY_LOCAL_MACHINE, m_pWorld->HardwareKeyPathGet(Base),
                                   W("DisableRevStripe"));
  // A missing value is not treated as 0, which would mean enabled; the answer is false and an
  // error is traced.
  EXPECT_FALSE(m_pConfig->IsSettingEnabled(FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL,
                                           FS_WHEELTYPE_DD10, 0));
  EXPECT_TRUE(TraceContains("FSWinCmdWheelConfig::SettingEnable IsSettingEnabled failed! "
                            "FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL"));
}

TEST_F(FSWinCmdWheelConfigTest, IgnoredSettingsWriteNothingAndStillAskForAReload) {
  const int Base = BaseAdd();
  Build(Base);
  for (int Setting : {1, 5, 99}) {
    SCOPED_TRACE(Setting);
    const auto Before = FSTestRegistryRows(*m_pWorld);
    const size_t ReloadsBefore = Reloads();
    EXPECT_TRUE(m_pConfig->SettingEnable(static_cast<FS_WHEEL_SETTING>(Setting), true,
                                         FS_WHEELTYPE_DD10, 0));
    EXPECT_EQ(Before, FSTestRegistryRows(*m_pWorld));
    EXPECT_EQ(ReloadsBefore + 1, Reloads());
    // And they read as off.
    EXPECT_FALSE(
        m_pConfig->IsSettingEnabled(static_cast<FS_WHEEL_SETTING>(Setting), FS_WHEELTYPE_DD10, 0));
  }
}

TEST_F(FSWinCmdWheelConfigTest, SettingsAreWrittenWhereTheyAreKept) {
  const int Base = BaseAdd();
  Build(Base);
  const struct {
    FS_WHEEL_SETTING Setting;
    bool bEnable;
    FS_WHEELTYPE WheelType;
    const char* pName;
    // Expected stored values, not on/off states: switching the stripe on stores 0 in
    // DisableRevStripe.
    int HardwareValue;  // -1: not written there
    int MachineValue;   // -1: not written there
  } kCases[] = {
      {FS_WHEEL_SETTING_COMBINED_PEDALS, true, FS_WHEELTYPE_DD10, "CombinedPedals", 1, 1},
      {FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ, true, FS_WHEELTYPE_DD20,
       "ShifterPaddlesAs2GS", 1, 1},
      {FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ, false, FS_WHEELTYPE_DD10_PS4,
       "ShifterPaddlesAs2GS", 0, -1},
      {FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL, true, FS_WHEELTYPE_DD10, "DisableRevStripe", 0,
       -1},
      {FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL, false, FS_WHEELTYPE_DD10, "DisableRevStripe", 1,
       -1},
      {FS_WHEEL_SETTING_PS_TO_PC_MODE_AUTO_SWITCH, true, FS_WHEELTYPE_DD10, "PS4ModeAutoSwitch",
       -1, 1},
      {FS_WHEEL_SETTING_CSWV2_COMPATIBILITY, true, FS_WHEELTYPE_CSWV2, "AllowDudV2Mode", 1, -1},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(std::string(Case.pName) + (Case.bEnable ? " on" : " off"));
    // Both places start at 7, which SettingEnable does not write in these rows, so a 7 afterwards
    // shows that a place was left alone. For the stripe switched on, the device's value goes from
    // 7 to 0 and the machine-wide one stays 7.
    m_pWorld->HardwareDwordSet(Base, W(Case.pName), 7);
    m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, kMachineWide, W(Case.pName), 7);
    const size_t ReloadsBefore = Reloads();
    EXPECT_TRUE(m_pConfig->SettingEnable(Case.Setting, Case.bEnable, Case.WheelType, 0));
    EXPECT_EQ(ReloadsBefore + 1, Reloads());
    EXPECT_EQ(Case.HardwareValue < 0 ? 7u : static_cast<uint32_t>(Case.HardwareValue),
              Dword(Base, Case.pName));
    uint32_t Machine = 0;
    ASSERT_TRUE(MachineDword(Case.pName, &Machine));
    EXPECT_EQ(Case.MachineValue < 0 ? 7u : static_cast<uint32_t>(Case.MachineValue), Machine);
    // Reads the setting back through the store, so writing and reading must agree on place and
    // sense, also for the inverted stripe value.
    EXPECT_EQ(Case.bEnable, m_pConfig->IsSettingEnabled(Case.Setting, Case.WheelType, 0));
  }
}

TEST_F(FSWinCmdWheelConfigTest, ChangeNotificationSignalsOnce) {
  const int Base = BaseAdd();
  TraceMaskSet(0x1);
  Build(Base);
  TraceClear();
  EXPECT_FALSE(m_pConfig->RegistryHardwareNotifySubscribe(nullptr));
  EXPECT_FALSE(m_pConfig->RegistryHardwareNotifySubscribe(FS_SYS_INVALID_HANDLE_VALUE));
  EXPECT_TRUE(TraceContains(">> [FSWinCmdWheelConfig::RegistryHardwareNotifySubscribe] "
                            "RegistryHardwareNotifySubscribe hAsyncEvent invalid! -1\n"));

  FS_HANDLE hEvent = FSPlatformEventCreate(true, false);
  ASSERT_TRUE(m_pConfig->RegistryHardwareNotifySubscribe(hEvent));
  // Another key changes: no signal.
  m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, kMachineWide, W("CombinedPedals"), 1);
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(hEvent, 0));
  m_pWorld->HardwareDwordSet(Base, W("RimType"), 5);
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hEvent, 5000));
  // Once: the next change needs a new subscription.
  FSPlatformEventReset(hEvent);
  // The event was reset by hand just before this change, so the first signal cannot be taken for a
  // second one.
  m_pWorld->HardwareDwordSet(Base, W("RimType"), 6);
  EXPECT_EQ(FS_SYS_WAIT_TIMEOUT, FSPlatformWaitForSingleObject(hEvent, 0));
  ASSERT_TRUE(m_pConfig->RegistryHardwareNotifySubscribe(hEvent));
  m_pWorld->HardwareDwordSet(Base, W("RimType"), 7);
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hEvent, 5000));
  FSPlatformHandleClose(hEvent);
}

// --- Mouse settings ----------------------------------------------------------

TEST_F(FSWinCmdWheelConfigTest, SteeringWheelWithoutMouseSettingsTouchesNothing) {
  const int Base = BaseAdd();  // steering wheel 20
  // A record is stored under the name of another steering wheel, yet it must not be used: this
  // base reports steering wheel 20.
  Binary(Base, "CSWRFormMouseSettings", std::vector<uint8_t>(14, 1));
  TraceMaskSet(0x2);
  Build(Base);
  TraceClear();
  // Building already sent requests and reports; clearing both logs leaves what the two mouse calls
  // add, which must be nothing.
  m_pWorld->FilterDriverLogClear();
  m_pWorld->WriteLogClear();
  const auto Before = FSTestRegistryRows(*m_pWorld);
  uint8_t Buffer[14];
  std::memset(Buffer, 0xEE, sizeof(Buffer));
  EXPECT_FALSE(m_pConfig->SettingMouseGet(Buffer, sizeof(Buffer)));
  EXPECT_FALSE(m_pConfig->SettingMouseSet(Buffer, sizeof(Buffer)));
  EXPECT_EQ(Before, FSTestRegistryRows(*m_pWorld));
  EXPECT_TRUE(m_pWorld->FilterDriverLogGet().empty());
  EXPECT_TRUE(m_pWorld->WriteLogGet().empty());
  EXPECT_EQ(std::vector<uint8_t>(14, 0xEE), std::vector<uint8_t>(Buffer, Buffer + 14));
  EXPECT_TRUE(
      TraceContains("FSWinCmdWheelConfig::SettingMouseSet SW:20 (BME:0) has no mouse feature!"));
}

TEST_F(FSWinCmdWheelConfigTest, MouseValueNamesFollowTheSteeringWheel) {
  // Several steering wheels share one record name. PHUB has a name only together with a button
  // module, and the module does not help PSWBMW.
  const struct {
    FS_WHEEL_SWTYPE Rim;
    uint8_t ButtonModule;
    const char* pName;  // null: none
  } kCases[] = {
      {FS_WHEEL_SWTYPE_CSSWBMW, 0, "CSWRBMWMouseSettings"},
      {FS_WHEEL_SWTYPE_CSSWBMWV2, 0, "CSWRBMWMouseSettings"},
      {FS_WHEEL_SWTYPE_CSSWFORM, 0, "CSWRFormMouseSettings"},
      {FS_WHEEL_SWTYPE_CSSWF1ESV2, 0, "CSWRFormMouseSettings"},
      {FS_WHEEL_SWTYPE_CSSWPORSCHE, 0, "CSWRPorscheMouseSettings"},
      {FS_WHEEL_SWTYPE_CSSWRS, 0, "CSWRPorscheMouseSettings"},
      {FS_WHEEL_SWTYPE_CSSWUH, 0, "CSWRUHXMouseSettings"},
      {FS_WHEEL_SWTYPE_CSSWUHX, 0, "CSWRUHXMouseSettings"},
      {FS_WHEEL_SWTYPE_CSUHV2, 0, "CSWRUHXMouseSettings"},
      {FS_WHEEL_SWTYPE_CSSWFORMV2, 0, "CSWRFormV2MouseSettings"},
      {FS_WHEEL_SWTYPE_PHUB, 1, "DeraveHubMouseSettings"},
      {FS_WHEEL_SWTYPE_PHUB, 0, nullptr},
      {FS_WHEEL_SWTYPE_PSWBMW, 1, nullptr},
      {FS_WHEEL_SWTYPE_UNINITIALIZED, 0, nullptr},
  };
  for (const auto& Case : kCases) {
    FS_WCHAR Name[FS_MOUSE_VALUE_NAME_LENGTH] = {};
    const bool bFound =
        FSWinCmdWheelConfig::SettingMouseValueNameGet(Case.Rim, Case.ButtonModule, Name);
    EXPECT_EQ(Case.pName != nullptr, bFound) << Case.Rim;
    if (Case.pName != nullptr) {
      EXPECT_EQ(Case.pName, FSWideToUtf8(Name)) << Case.Rim;
    }
  }
}

// A direct-drive base with the Formula steering wheel, which has a mouse
// settings record "CSWRFormMouseSettings".
class FSWinCmdWheelConfigMouseTest : public FSWinCmdWheelConfigTest {
 protected:
  // Stops short of Build so that a test can store its records first. m_Device holds 1 to 14, all
  // different, so a byte taken from the wrong place shows up.
  void SetUp() override {
    FSWinCmdWheelConfigTest::SetUp();
    m_Base = BaseAdd();
    m_pWorld->HardwareDwordSet(m_Base, W("RimType"), 2);  // FS_WHEEL_SWTYPE_CSSWFORM
    m_Device = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  }
  int m_Base = -1;
  std::vector<uint8_t> m_Device;
};

// Bytes are compared from 0 up. A difference at byte 1 is settled for the device and the
// comparison goes on; a difference elsewhere makes the machine-wide record win. Here just byte 1
// differs, 2 against 99, so the result is the device's record and the machine-wide copy is
// rewritten to match.
TEST_F(FSWinCmdWheelConfigMouseTest, DeviceKeepsByte1AndTheCopiesEndEqual) {
  Binary(m_Base, "CSWRFormMouseSettings", m_Device);
  std::vector<uint8_t> Machine = m_Device;
  Machine[1] = 99;
  MachineBinary("CSWRFormMouseSettings", Machine);
  Build(m_Base);
  const size_t ReloadsBefore = Reloads();
  std::vector<uint8_t> Buffer(14, 0xEE);
  ASSERT_TRUE(m_pConfig->SettingMouseGet(Buffer.data(), 14));
  EXPECT_EQ(m_Device, Buffer);
  EXPECT_EQ(m_Device, MachineBytes("CSWRFormMouseSettings"));
  EXPECT_EQ(m_Device, HardwareBytes(m_Base, "CSWRFormMouseSettings"));
  // One reload before the read, one after the rewrite.
  EXPECT_EQ(ReloadsBefore + 2, Reloads());
}

TEST_F(FSWinCmdWheelConfigMouseTest, MachineWideCopyWinsAtAnyOtherByte) {
  Binary(m_Base, "CSWRFormMouseSettings", m_Device);
  std::vector<uint8_t> Machine = m_Device;
  Machine[1] = 99;  // the device's, as far as the comparison gets
  // The comparison settles byte 1 for the device, then meets this difference and takes the
  // machine-wide record. Byte 9 comes from that record too, so the result is 1, 2, 3, 4, 5, 50, 7,
  // 8, 9, 90, 11 and so on.
  Machine[5] = 50;
  Machine[9] = 90;
  MachineBinary("CSWRFormMouseSettings", Machine);
  Build(m_Base);
  std::vector<uint8_t> Buffer(14, 0xEE);
  ASSERT_TRUE(m_pConfig->SettingMouseGet(Buffer.data(), 14));
  std::vector<uint8_t> Resolved = Machine;
  Resolved[1] = m_Device[1];
  EXPECT_EQ(Resolved, Buffer);
  EXPECT_EQ(Resolved, HardwareBytes(m_Base, "CSWRFormMouseSettings"));
  EXPECT_EQ(Resolved, MachineBytes("CSWRFormMouseSettings"));
}

TEST_F(FSWinCmdWheelConfigMouseTest, DifferenceInByte0StopsBeforeByte1) {
  Binary(m_Base, "CSWRFormMouseSettings", m_Device);
  std::vector<uint8_t> Machine = m_Device;
  // Byte 0 ends the comparison at once, so byte 1 is not settled for the device: the 71 stays, and
  // the result starts 70, 71, 3.
  Machine[0] = 70;
  Machine[1] = 71;
  MachineBinary("CSWRFormMouseSettings", Machine);
  Build(m_Base);
  std::vector<uint8_t> Buffer(14);
  ASSERT_TRUE(m_pConfig->SettingMouseGet(Buffer.data(), 14));
  EXPECT_EQ(Machine, Buffer);
  EXPECT_EQ(Machine, HardwareBytes(m_Base, "CSWRFormMouseSettings"));
  EXPECT_EQ(Machine, MachineBytes("CSWRFormMouseSettings"));
}

TEST_F(FSWinCmdWheelConfigMouseTest, RecordThatDoesNotFitTheCallersBufferFails) {
  Binary(m_Base, "CSWRFormMouseSettings", m_Device);
  MachineBinary("CSWRFormMouseSettings", m_Device);
  TraceMaskSet(0x2);
  Build(m_Base);
  TraceClear();
  // Sixteen bytes are there although 8 are announced, so a write beyond the announced size would
  // show in the fill as well.
  uint8_t Buffer[16];
  std::memset(Buffer, 0xEE, sizeof(Buffer));
  EXPECT_FALSE(m_pConfig->SettingMouseGet(Buffer, 8));
  EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), std::vector<uint8_t>(Buffer, Buffer + 16));
  EXPECT_TRUE(TraceContains("FSWinCmdWheelConfig::SettingMouseGet failed! CSWRFormMouseSettings"));
  EXPECT_FALSE(m_pConfig->SettingMouseGet(nullptr, 14));
}

TEST_F(FSWinCmdWheelConfigMouseTest, ShortDeviceRecordIsNeverReadPastItsEnd) {
  // The caller's buffer holds exactly the stored record; the machine-wide
  // copy is a whole record that differs after it.
  const std::vector<uint8_t> Short = Bytes({1, 2, 3, 4, 5, 6});
  Binary(m_Base, "CSWRFormMouseSettings", Short);
  MachineBinary("CSWRFormMouseSettings", m_Device);
  Build(m_Base);
  // Exactly six bytes on the heap, so a memory checker can notice an access past the end.
  std::unique_ptr<uint8_t[]> pBuffer(new uint8_t[Short.size()]);
  // The call still succeeds. The first six bytes agree but the lengths do not, and the 14-byte
  // machine-wide record replaces the device's; it does not fit six bytes, so zeros are returned.
  ASSERT_TRUE(m_pConfig->SettingMouseGet(pBuffer.get(), static_cast<uint32_t>(Short.size())));
  // The longer machine-wide record cannot be handed out: the buffer is cleared.
  EXPECT_EQ(std::vector<uint8_t>(6, 0), std::vector<uint8_t>(pBuffer.get(), pBuffer.get() + 6));
  EXPECT_EQ(m_Device, HardwareBytes(m_Base, "CSWRFormMouseSettings"));
}

TEST_F(FSWinCmdWheelConfigMouseTest, MissingMachineWideCopyIsMadeFromTheDevice) {
  Binary(m_Base, "CSWRFormMouseSettings", m_Device);
  Build(m_Base);
  std::vector<uint8_t> Buffer(14);
  // Unlike a missing machine-wide CombinedPedals, which counts as 0 and wins, a missing mouse
  // record loses and is filled from the device.
  ASSERT_TRUE(m_pConfig->SettingMouseGet(Buffer.data(), 14));
  EXPECT_EQ(m_Device, Buffer);
  EXPECT_EQ(m_Device, MachineBytes("CSWRFormMouseSettings"));
}

TEST_F(FSWinCmdWheelConfigMouseTest, SetWritesBothCopiesOnAGlobalCopyBase) {
  Build(m_Base);
  const size_t ReloadsBefore = Reloads();
  ASSERT_TRUE(m_pConfig->SettingMouseSet(m_Device.data(), static_cast<uint32_t>(m_Device.size())));
  EXPECT_EQ(m_Device, HardwareBytes(m_Base, "CSWRFormMouseSettings"));
  EXPECT_EQ(m_Device, MachineBytes("CSWRFormMouseSettings"));
  EXPECT_EQ(ReloadsBefore + 1, Reloads());
}

TEST_F(FSWinCmdWheelConfigMouseTest, OtherBasesKeepOnlyTheDeviceCopy) {
  m_pWorld->HardwareDwordSet(m_Base, W("WheelType"), 10);  // FS_WHEELTYPE_CSWV2
  Binary(m_Base, "CSWRFormMouseSettings", m_Device);
  // The zeros differ from the device's record at byte 0, where a base in the global-copy group
  // would take the machine-wide record. This wheel type neither follows that copy nor changes it.
  MachineBinary("CSWRFormMouseSettings", std::vector<uint8_t>(14, 0));
  Build(m_Base);
  std::vector<uint8_t> Buffer(14);
  ASSERT_TRUE(m_pConfig->SettingMouseGet(Buffer.data(), 14));
  EXPECT_EQ(m_Device, Buffer);
  EXPECT_EQ(std::vector<uint8_t>(14, 0), MachineBytes("CSWRFormMouseSettings"));
  const std::vector<uint8_t> Other(14, 3);
  ASSERT_TRUE(m_pConfig->SettingMouseSet(Other.data(), 14));
  EXPECT_EQ(Other, HardwareBytes(m_Base, "CSWRFormMouseSettings"));
  EXPECT_EQ(std::vector<uint8_t>(14, 0), MachineBytes("CSWRFormMouseSettings"));
}

// --- The tuning menu and the end -------------------------------------------

TEST_F(FSWinCmdWheelConfigTest, SteeringRangeWithoutATuningMenuIs108) {
  const int Base = BaseAdd();
  TraceMaskSet(0x1);
  Build(Base);
  TraceClear();
  // No tuning menu can be created for this base here; that is traced, and a fixed 108 is returned
  // in place of an error.
  EXPECT_EQ(108, m_pConfig->TuningMenuSenGet(0));
  EXPECT_TRUE(TraceContains(
      "FSWinCmdWheelConfig::TuningMenuSenGet InterfaceCmdTuningMenuCreate failed! -3\n"));
}

TEST_F(FSWinCmdWheelConfigTest, DecodedValuesComeFromTheHardwareKey) {
  const int Base = BaseAdd();
  m_pWorld->HardwareDwordSet(Base, W("MPSFunction"), 3);
  m_pWorld->HardwareDwordSet(Base, W("ClutchBitePoint"), 40);
  m_pWorld->HardwareDwordSet(Base, W("AutoCenterSpring"), 1);
  m_pWorld->HardwareDwordSet(Base, W("SystemConfigExt"), 0x24);
  // One word feeds three answers: DeviceConfigGet returns it whole, bit 0 gives the SQ shifter,
  // and bits 0x22 give the pedals, though PedalsTypeGet gets the word from its caller.
  m_pWorld->HardwareDwordSet(Base, W("SystemConfig"), 0x23);
  std::vector<uint8_t> Report(64, 0);
  // Byte 55 is the torque level and byte 56 the feature flags; the record keeps to the 64 bytes
  // that the decoders still accept.
  Report[55] = 77;
  Report[56] = 5;
  Binary(Base, "SystemReport", Report);
  Build(Base);
  EXPECT_EQ(3, m_pConfig->SettingMpsFunctionGet());
  EXPECT_EQ(40, m_pConfig->SettingClutchBitePointGet());
  EXPECT_TRUE(m_pConfig->SettingAutoCenterGet());
  EXPECT_EQ(3, m_pConfig->SettingAnalogueClutchPaddleModeGet());
  EXPECT_EQ(0x23, m_pConfig->DeviceConfigGet());
  EXPECT_EQ(FS_SHIFTERSTATE_SQ, m_pConfig->ShifterStateGet());
  EXPECT_EQ(FS_PEDALSTYPE_CSLEPLC, m_pConfig->PedalsTypeGet(0x23));
  EXPECT_EQ(77, m_pConfig->TorqueLevelGet());
  // The device's wheel type (14) reads the feature flags from the report.
  EXPECT_EQ(5, m_pConfig->SettingFeatureFlagsGet());
  // The code comes from the values BaseAdd stored, steering wheel 20, and not from the argument,
  // which matters for whether a code is read at all.
  EXPECT_EQ(FS_WHEEL_SWTYPE_PSWBMW, m_pConfig->RimTypeGet(FS_WHEELTYPE_DD10));
}

}  // namespace
