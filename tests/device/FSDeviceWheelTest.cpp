/*
 * Runs an FSDeviceWheel against a simulated driver and compares what it reports, signals and sends
 * with known values. Setup adds one base to the simulated world and gives it starting values; a
 * test then changes registry values or report bytes, builds the wheel and reads it back through
 * GetDeviceInfo. Values set before the build reach the constructor, while later ones show what is
 * read again on each call. Commands are checked from the other side, in the world's log of writes
 * to the main collection.
 */
#include "device/FSDeviceWheel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/FSPlatformSync.h"
#include "platform/FSWideString.h"
#include "support/FSDeviceTestSupport.h"
#include "support/FSSimFixture.h"

namespace {

FSWString W(const std::string& Text) { return FSWideFromUtf8(Text); }

class FSDeviceWheelTest : public FSSimFixture {
 protected:
  void SetUp() override {
    FSSimFixture::SetUp();
    m_Base = m_pWorld->DeviceAdd(0x0006);
    FSTestDirectDriveValuesSet(*m_pWorld, m_Base);
  }
  // The wheel is released before the count, so a handle it fails to close shows up as a nonzero
  // number. Both steps need m_pWorld and therefore come before the fixture's own teardown. The
  // pointer is still null if a test stops before building its wheel.
  void TearDown() override {
    if (m_pWheel != nullptr) m_pWheel->Release();
    EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
    FSSimFixture::TearDown();
  }
  void Set(const char* pName, uint32_t Value) {
    m_pWorld->HardwareDwordSet(m_Base, W(pName), Value);
  }
  // Takes pairs of byte offset and value. The report is built from 64 zeros each time, so nothing
  // carries over from an earlier call, and at() throws for an offset of 64 or more.
  void Report(const std::vector<std::pair<uint32_t, uint8_t>>& Bytes) {
    FS_REGISTRY_VALUE Value;
    Value.Type = FS_SYS_REG_BINARY;
    Value.Data.assign(64, 0);
    for (const auto& Byte : Bytes) Value.Data.at(Byte.first) = Byte.second;
    m_pWorld->HardwareValueSet(m_Base, W("SystemReport"), Value);
  }
  FS_DEVICE_INFO Info() {
    FS_DEVICE_INFO Record;
    // The 0xCC fill makes bytes that GetDeviceInfo leaves unwritten visible: untouched padding at
    // 0x402 would read 0xCCCC instead of the expected 0.
    std::memset(&Record, 0xCC, sizeof(Record));
    EXPECT_TRUE(m_pWheel->GetDeviceInfo(&Record));
    return Record;
  }
  // The queued commands that reached the main collection.
  std::vector<std::vector<uint8_t>> MainWrites() {
    std::vector<std::vector<uint8_t>> Out;
    for (const FS_SIM_WRITE& Write : m_pWorld->WriteLogGet(m_Base, FS_SIM_COLLECTION_MAIN))
      Out.push_back(Write.Bytes);
    return Out;
  }
  // Waits until at least Count writes have reached this base's main collection, ignoring other
  // devices and collections. More than Count also passes, so callers compare the exact number
  // afterwards.
  bool MainWritesWait(size_t Count) {
    const int Base = m_Base;
    return m_pWorld->WriteLogWait(
        [Base, Count](const FS_SIM_WRITE_LOG& Log) {
          size_t Found = 0;
          for (const FS_SIM_WRITE& Write : Log.Entries())
            if (Write.Device == Base && Write.Collection == FS_SIM_COLLECTION_MAIN) ++Found;
          return Found >= Count;
        },
        5000);
  }

  int m_Base = -1;
  // Created by each test and released in TearDown.
  FSDeviceWheel* m_pWheel = nullptr;
};

TEST_F(FSDeviceWheelTest, RecordHoldsTheBaseAtItsFixedOffsets) {
  Set("BaseType", 5);
  Set("SystemConfig", 0x80);
  Set("PedalsType", 4);
  // Byte 55 supplies the TorqueLevel of 90. Byte 53 holds 7 as in the boost kit test, yet with
  // base type 5 the boost kit flag is expected to stay 0.
  Report({{55, 90}, {53, 7}});
  m_pWheel = FSTestWheelBuild(*m_pWorld, m_Base);
  const FS_DEVICE_INFO Record = Info();
  EXPECT_EQ("FSDeviceWheelDD", FSWideToUtf8(Record.DeviceName));
  // Some rows span a field and its padding, or two fields, in one read. At 0x428 the four bytes
  // must equal 1, so the padding behind the flag has to be zero as well.
  const struct {
    size_t Offset, Size;
    uint32_t Value;
    const char* pField;
  } kFields[] = {
      {0x400, 2, 0x0006, "ProductId"},
      {0x402, 2, 0, "(alignment)"},
      {0x404, 4, FS_DEVICE_TYPE_WHEELBASE, "DeviceType"},
      {0x408, 2, 710, "FirmwareVersion.Major"},
      {0x40A, 4, 0, "FirmwareVersion.Minor, Revision"},
      {0x414, 4, FS_WHEELTYPE_DD10, "WheelType"},
      {0x418, 4, 5, "BaseType"},
      {0x41C, 4, FS_WHEEL_SWTYPE_PSWBMW, "SteeringWheelType"},
      {0x420, 4, FS_PEDALSTYPE_CSLPLCK, "PedalsType"},
      {0x424, 4, FS_SHIFTERSTATE_STANDARD, "ShifterState"},
      {0x428, 4, 1, "StateFlag and alignment"},
      {0x42C, 2, 12, "FirmwareVersionMotor.Major"},
      {0x438, 2, 5, "FirmwareVersionWqr.Major"},
      {0x444, 2, 37, "FirmwareVersionRim.Major"},
      {0x450, 2, 0, "FirmwareVersionModule.Major"},
      {0x45C, 2, 90, "TorqueLevel"},
      {0x45E, 1, 0, "IsBoostKitConnected (base type 5)"},
      {0x45F, 1, 1, "SystemConfigBit7"},
      {0x460, 1, 0, "IsButtonModuleConnected"},
      {0x461, 1, 1, "HasRevLedsRGB"},
      {0x462, 2, 0, "DeviceConfigExt"},
  };
  for (const auto& Field : kFields)
    EXPECT_EQ(Field.Value, FSTestRecordField(Record, Field.Offset, Field.Size)) << Field.pField;
}

TEST_F(FSDeviceWheelTest, EveryCallReadsAfreshExceptWheelAndBaseType) {
  m_pWheel = FSTestWheelBuild(*m_pWorld, m_Base);
  // Fixes the starting state and makes a first read, so the later values can only come from a
  // fresh one.
  ASSERT_EQ(FS_WHEEL_SWTYPE_PSWBMW, Info().u.Wheel.SteeringWheelType);
  // The driver reports other values: a new steering wheel with a button
  // module, another base model, new firmware, shifter in SQ mode.
  Set("RimType", 4);  // FS_WHEEL_SWTYPE_CSSWUH
  Set("DeviceModule", 21);
  Set("WheelType", 10);
  Set("BaseType", 10);
  Set("FirmwareVersion", 720);
  // The extension bits change position on the way: 0x0D has bits 0, 2 and 3 set, while the record
  // is expected to hold 0x18, which is bits 3 and 4.
  Set("SystemConfig", 0x0D);  // shifter SQ, config-ext bits 3 and 4
  const FS_DEVICE_INFO Record = Info();
  EXPECT_EQ(FS_WHEELTYPE_DD10, Record.u.Wheel.WheelType);
  // Still 0 although the driver now says 10, because no base type was set before the wheel was
  // built.
  EXPECT_EQ(0, Record.u.Wheel.BaseType);
  EXPECT_EQ(FS_WHEEL_SWTYPE_CSSWUH, Record.u.Wheel.SteeringWheelType);
  EXPECT_EQ(1, Record.u.Wheel.IsButtonModuleConnected);
  EXPECT_EQ(1, Record.u.Wheel.HasRevLedsRGB);  // through the button module
  EXPECT_EQ(720, Record.FirmwareVersion.Major);
  EXPECT_EQ(FS_SHIFTERSTATE_SQ, Record.u.Wheel.ShifterState);
  EXPECT_EQ(0x18, Record.u.Wheel.DeviceConfigExt);
}

TEST_F(FSDeviceWheelTest, PackedFirmwareVersionsOfABoostKitBase) {
  Set("BaseType", 10);
  // With both plain version values at zero, the versions come from the report bytes. Byte 5 is
  // 0x41 and feeds two fields: its low bit gives Major 1 and bit 6 gives Status 1. Bytes 6 to 8
  // give 2, 3 and 4, and bytes 12 and 13 give motor version 1.9.
  Set("FirmwareVersion", 0);
  Set("FirmwareVersionMotor", 0);
  Report({{5, 0x41}, {6, 2}, {7, 3}, {8, 4}, {12, 1}, {13, 9}, {53, 7}});
  m_pWheel = FSTestWheelBuild(*m_pWorld, m_Base);
  const FS_DEVICE_INFO Record = Info();
  EXPECT_EQ(1, Record.FirmwareVersion.Major);
  EXPECT_EQ(2, Record.FirmwareVersion.Minor);
  EXPECT_EQ(3, Record.FirmwareVersion.Revision);
  EXPECT_EQ(4, Record.FirmwareVersion.Build);
  EXPECT_EQ(1, Record.FirmwareVersion.Status);
  EXPECT_EQ(1, Record.u.Wheel.FirmwareVersionMotor.Major);
  EXPECT_EQ(9, Record.u.Wheel.FirmwareVersionMotor.Minor);
  EXPECT_EQ(1, Record.u.Wheel.IsBoostKitConnected);
}

TEST_F(FSDeviceWheelTest, WithoutAConfigurationStoreThereIsNoRecord) {
  // A path that names no known product: product id 0, which is no wheel
  // base, so no store.
  FS_DEVICE_CREATE_PARAMS Params = FSTestCreateParams(*m_pWorld, m_Base);
  Params.ProductId = 0;
  TraceMaskSet(0x1);
  m_pWheel = new FSDeviceWheel(&Params);
  // Drops whatever construction traced, since the list below must match exactly and in order.
  TraceClear();
  FS_DEVICE_INFO Record;
  EXPECT_FALSE(m_pWheel->GetDeviceInfo(&Record));
  // The null record is reported as an invalid parameter even though the store is missing too, so
  // the parameter check has to come first.
  EXPECT_FALSE(m_pWheel->GetDeviceInfo(nullptr));
  FS_HANDLE hEvent = FSPlatformEventCreate(false, false);
  EXPECT_FALSE(m_pWheel->SubscribeDeviceSettingsChanged(hEvent));
  FSPlatformHandleClose(hEvent);
  EXPECT_EQ((std::vector<std::string>{
                "FSDeviceWheel::GetDeviceInfo NULL == m_pICmdWheelConfig",
                "FSDeviceWheel::GetDeviceInfo Invalid Parameter",
                "FSDeviceWheel::SubscribeDeviceSettingsChanged NULL == m_pICmdWheelConfig"}),
            TraceLines());
}

TEST_F(FSDeviceWheelTest, SettingsChangeSignalsTheSubscribedEvent) {
  TraceMaskSet(0x1);
  m_pWheel = FSTestWheelBuild(*m_pWorld, m_Base);
  FS_HANDLE hEvent = FSPlatformEventCreate(false, false);
  ASSERT_TRUE(m_pWheel->SubscribeDeviceSettingsChanged(hEvent));
  Set("RimType", 3);
  EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(hEvent, 5000));
  TraceClear();
  // Here the store exists, so the failure comes from the subscription itself and traces a
  // different message than in the test without a store.
  EXPECT_FALSE(m_pWheel->SubscribeDeviceSettingsChanged(nullptr));
  EXPECT_TRUE(TraceContains("FSDeviceWheel::SubscribeDeviceSettingsChanged "
                            "RegistryHardwareNotifySubscribe failed!"));
  FSPlatformHandleClose(hEvent);
}

TEST_F(FSDeviceWheelTest, HostHelloAndButtonIlluminationAreQueued) {
  m_pWheel = FSTestWheelBuild(*m_pWorld, m_Base);
  // Discards writes made during construction so that Count can start at zero.
  m_pWorld->WriteLogClear();
  // Only 0x0197 leads to a command; the base's own id 0x0006 does not. The sixth byte is 0x00 to
  // enable and 0x02 to disable.
  const struct {
    bool bEnable;
    uint16_t ProductId;
    std::vector<uint8_t> Sent;  // empty: nothing
  } kCases[] = {
      {true, 0x0011, {}},
      {true, 0x0006, {}},
      {true, 0x0197, {0x01, 0xF8, 0x09, 0x01, 0x06, 0x00, 0x00, 0x00}},
      {false, 0x0197, {0x01, 0xF8, 0x09, 0x01, 0x06, 0x02, 0x00, 0x00}},
  };
  size_t Count = 0;
  for (const auto& Case : kCases) {
    m_pWheel->EnableButtonIllumination(Case.bEnable, Case.ProductId);
    // The host hello behind it shows that everything before it was sent.
    m_pWheel->HostHelloMessageSend(0x5A);
    // Count runs on across the cases because the log is not cleared between them: 1, 2, 4, then 6.
    Count += Case.Sent.empty() ? 1 : 2;
    ASSERT_TRUE(MainWritesWait(Count));
    const std::vector<std::vector<uint8_t>> Writes = MainWrites();
    // An unexpected illumination command would sit ahead of the hello and make the size exceed
    // Count.
    ASSERT_EQ(Count, Writes.size());
    EXPECT_EQ(std::vector<uint8_t>({0x01, 0xF8, 0x09, 0x01, 0xA0, 0x5A, 0x00, 0x00}),
              Writes.back());
    // The hello is last, so the illumination command is the entry just before it.
    if (!Case.Sent.empty()) {
      EXPECT_EQ(Case.Sent, Writes[Count - 2]) << Case.bEnable;
    }
  }
}

}  // namespace
