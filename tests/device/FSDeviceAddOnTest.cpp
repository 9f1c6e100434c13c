/*
 * Checks an add-on device (pedals, shifter, handbrake) on a simulated world: what its information
 * record holds, what it writes while it is built and what it refuses. A test calls Build with a
 * product id, which adds a simulated device, constructs the add-on on it and returns the record it
 * fills. The record is then read by byte offset, so its layout is checked along with its values.
 * TearDown releases the add-on before it counts the open handles, since the add-on holds some
 * while it lives.
 */
#include "device/FSDeviceAddOn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "discovery/FSDeviceIdentification.h"
#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "support/FSDeviceTestSupport.h"
#include "support/FSSimFixture.h"

namespace {

FSWString W(const std::string& Text) { return FSWideFromUtf8(Text); }

const FSWString kShifterKey = FSWideFromUtf8("SOFTWARE\\Raduvid Rezev AG\\ZAZU");

class FSDeviceAddOnTest : public FSSimFixture {
 protected:
  void TearDown() override {
    if (m_pAddOn != nullptr) m_pAddOn->Release();
    EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
    FSSimFixture::TearDown();
  }
  // May be called repeatedly in one test: the add-on of the previous call is released first, while
  // its simulated device stays in the world and a new one is added.
  FS_DEVICE_INFO Build(uint16_t ProductId) {
    if (m_pAddOn != nullptr) m_pAddOn->Release();
    m_Device = m_pWorld->DeviceAdd(ProductId);
    m_pAddOn = FSTestAddOnBuild(*m_pWorld, m_Device);
    FS_DEVICE_INFO Info;
    // The fill makes a byte that GetDeviceInfo leaves unwritten show up as 0xCC, so the zero
    // checks prove that the call clears the unused parts itself.
    std::memset(&Info, 0xCC, sizeof(Info));
    EXPECT_TRUE(m_pAddOn->GetDeviceInfo(&Info));
    return Info;
  }
  int m_Device = -1;
  FSDeviceAddOn* m_pAddOn = nullptr;
};

TEST_F(FSDeviceAddOnTest, PedalsRecordComesFromTheProductId) {
  const FS_DEVICE_INFO Info = Build(0x183B);
  EXPECT_EQ(0x183Bu, FSTestRecordField(Info, 0x400, 2));
  EXPECT_EQ(static_cast<uint32_t>(FS_DEVICE_TYPE_PEDALS), FSTestRecordField(Info, 0x404, 4));
  EXPECT_EQ(static_cast<uint32_t>(FS_PEDALSTYPE_CSPV3), FSTestRecordField(Info, 0x414, 4));
  // No firmware version is read from an add-on.
  EXPECT_TRUE(FSTestRecordIsZero(Info, 0x408, 12));
  // The union starts at 0x414 and is 80 bytes long. Its first 4 bytes hold the pedals type, so the
  // 76 bytes from 0x418 up to 0x464 must be zero.
  EXPECT_TRUE(FSTestRecordIsZero(Info, 0x418, 80 - 4));
  EXPECT_TRUE(FSTestRecordIsZero(Info, 0x402, 2));
  FS_WCHAR Name[512] = {};
  FSUtilCommon::GetDeviceNameByPID(0x183B, Name);
  EXPECT_EQ(FSWideToUtf8(Name), FSWideToUtf8(Info.DeviceName));
}

TEST_F(FSDeviceAddOnTest, BuildingPedalsWritesTheReportTriggerAtOnce) {
  Build(0x183B);
  // Written on the constructing thread: in the log without waiting.
  const std::vector<FS_SIM_WRITE> Writes = m_pWorld->WriteLogGet();
  ASSERT_EQ(1u, Writes.size());
  EXPECT_EQ(m_Device, Writes[0].Device);
  EXPECT_EQ(FS_SIM_COLLECTION_MAIN, Writes[0].Collection);
  EXPECT_EQ(std::vector<uint8_t>({0x00, 0xF8, 0x09, 0x01, 0x06, 0x00, 0x00, 0x00}),
            Writes[0].Bytes);
}

TEST_F(FSDeviceAddOnTest, ShifterStateFromGearshiftSQMode) {
  const struct {
    const char* pName;
    bool bSet;
    uint32_t Value;
    uint32_t State;
  } kCases[] = {
      {"absent", false, 0, 0},
      {"SQ", true, 1, FS_SHIFTERSTATE_SQ},
      {"other", true, 7, FS_SHIFTERSTATE_SQ},
      {"standard", true, 0, FS_SHIFTERSTATE_STANDARD},
  };
  // The order of the cases matters: a value written in one round stays in the registry, so
  // "absent" has to run first.
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.pName);
    if (Case.bSet)
      m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, kShifterKey,
                                      W("GearshiftSQMode"), Case.Value);
    const FS_DEVICE_INFO Info = Build(0x1A92);
    EXPECT_EQ(static_cast<uint32_t>(FS_DEVICE_TYPE_SHIFTER), FSTestRecordField(Info, 0x404, 4));
    EXPECT_EQ(Case.State, FSTestRecordField(Info, 0x414, 4));
    EXPECT_TRUE(FSTestRecordIsZero(Info, 0x408, 12));
  }
}

TEST_F(FSDeviceAddOnTest, HandbrakeHasAnEmptyUnion) {
  const FS_DEVICE_INFO Info = Build(0x1A93);
  EXPECT_EQ(static_cast<uint32_t>(FS_DEVICE_TYPE_HANDBRAKE), FSTestRecordField(Info, 0x404, 4));
  EXPECT_TRUE(FSTestRecordIsZero(Info, 0x408, 12 + 80));
}

TEST_F(FSDeviceAddOnTest, NoSettingsToWatchAndNoConfigurationStore) {
  TraceMaskSet(0xFFFFFFFF);
  Build(0x1839);
  TraceClear();
  FS_HANDLE hEvent = FSPlatformEventCreate(false, false);
  EXPECT_FALSE(m_pAddOn->SubscribeDeviceSettingsChanged(hEvent));
  EXPECT_TRUE(TraceLines().empty());
  FSPlatformHandleClose(hEvent);

  void* p = nullptr;
  EXPECT_EQ(FS_ERROR_NOT_SUPPORTED, m_pAddOn->QueryInterface(FS_INTERFACETYPE_WHEEL_CONFIG, &p));
  EXPECT_FALSE(TraceContains("Interface not supported"));
  // The refused query left p null, which this one needs.
  ASSERT_EQ(FS_ERROR_SUCCESS, m_pAddOn->QueryInterface(FS_INTERFACETYPE_USB_HID, &p));
  EXPECT_NE(nullptr, p);

  TraceClear();
  EXPECT_FALSE(m_pAddOn->GetDeviceInfo(nullptr));
  EXPECT_EQ(std::vector<std::string>{"FSDeviceAddOn::GetDeviceInfo Invalid Parameter"},
            TraceLines());
}

TEST_F(FSDeviceAddOnTest, FirmwareVersionIsNotRead) {
  Build(0x6205);
  uint16_t Major = 0x1111, Minor = 0x2222;
  // The call succeeds without touching its outputs, so both keep the marker values given here.
  EXPECT_TRUE(m_pAddOn->FirmwareVersionGet(FS_DEVICE_TYPE_PEDALS, &Major, &Minor));
  EXPECT_EQ(0x1111, Major);
  EXPECT_EQ(0x2222, Minor);
}

}  // namespace
