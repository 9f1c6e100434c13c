/*
 * Tests the wheel command set against a simulated base by comparing the raw reports it writes. The
 * fixture builds the device, stores a rotation and gets the command set through the wheel's
 * QueryInterface. Most tests run an operation inside SentBy, which queues a marker behind it and
 * returns what the base took before that marker. The rest check values read from the store, traces
 * without a device, the teardown order and an add-on without a store. Destroy ends a command set
 * and sends reports of its own, so it has to come last.
 */
#include "commands/FSCmnCmdWheel.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/FSSimDeviceModelWheelBase.h"
#include "support/FSDeviceTestSupport.h"
#include "support/FSSimFixture.h"

namespace {

constexpr uint32_t kWaitMs = 10000;
typedef std::vector<uint8_t> FSBytes;

// An ordinary report as the base takes it (report id 0x01 on this base).
FSBytes Main(FSBytes Tail) {
  // Puts the report id in front and fills up with zeros, so a test names only the bytes that
  // matter: Main({0xF4}) is 01 F4 and then zeros. A tail too long for the report would be cut.
  Tail.insert(Tail.begin(), 0x01);
  Tail.resize(FS_SIM_ORDINARY_REPORT_SIZE, 0);
  return Tail;
}
// The same for extended reports, whose id is 0xFF: Ext({0x07, 0x02}) is FF 07 02 and then zeros.
FSBytes Ext(FSBytes Head) {
  Head.insert(Head.begin(), 0xFF);
  Head.resize(FS_SIM_EXTENDED_REPORT_SIZE, 0);
  return Head;
}

// A direct-drive base (wheel type 14) with the extended collection, its
// wheel command set from the device's query.
class FSCmnCmdWheelTest : public FSSimFixture {
 protected:
  void SetUp() override {
    FSSimFixture::SetUp();
    m_Base = m_pWorld->DeviceAdd(0x0006);
    FSTestDirectDriveValuesSet(*m_pWorld, m_Base);
    // Must be stored before the command set is built, which takes it as the range to restore. This
    // is where the 720 in the Destroy test comes from.
    m_pWorld->HardwareDwordSet(m_Base, FSWideFromUtf8("WheelRotation"), 720);
    m_pWheel = FSTestWheelBuild(*m_pWorld, m_Base);
    ASSERT_EQ(FS_ERROR_SUCCESS,
              m_pWheel->QueryInterface(FS_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&m_pCmd)));
    ASSERT_NE(nullptr, m_pCmd);
  }
  // The command set goes first because it uses the wheel, and both go before the simulated world.
  // A test that has already given one of them back sets its member to null.
  void TearDown() override {
    if (m_pCmd != nullptr) m_pCmd->Destroy();
    if (m_pWheel != nullptr) m_pWheel->Release();
    FSSimFixture::TearDown();
  }
  // What the base took from Since on, up to the host hello queued after Op
  // as a marker; the configuration store's bracketing reports (bytes 1 to 7
  // all FF or all 00), written directly, are left out.
  std::vector<FSBytes> SentBy(const std::function<void()>& Op) {
    // Taken before Op runs, so that reports left in the log by SetUp or an earlier call are not
    // counted.
    const uint64_t Since = m_pWorld->WriteLogCountGet();
    Op();
    // The hello is queued behind Op's reports, so once it shows up in the log they are there too.
    // Its argument is the last byte of Marker, and the two must be changed together.
    m_pWheel->HostHelloMessageSend(0x77);
    const FSBytes Marker = Main({0xF8, 0x09, 0x01, 0xA0, 0x77});
    // Every SentBy uses the same marker bytes, so only entries from Since on count; an earlier
    // marker would end the wait too soon.
    const auto Has = [&](const FS_SIM_WRITE_LOG& Log) {
      for (const FS_SIM_WRITE& Write : Log.Entries())
        if (Write.Sequence >= Since && Write.Bytes == Marker) return true;
      return false;
    };
    // Not an ASSERT, because the fatal kind needs a function that returns void. After a timeout
    // the reports found so far are still returned and compared.
    EXPECT_TRUE(m_pWorld->WriteLogWait(Has, kWaitMs));
    std::vector<FSBytes> Sent;
    for (const FS_SIM_WRITE& Write : m_pWorld->WriteLogSince(Since)) {
      // The log is shared by all devices of the simulated world.
      if (Write.Device != m_Base) continue;
      if (Write.Bytes == Marker) break;
      // Filtered by content alone: a command that sent such a report itself would lose it here, so
      // SentBy cannot be used to test one.
      const bool bBracket =
          Write.Bytes.size() == 8 && (Write.Bytes == Main({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF}) ||
                                      Write.Bytes == Main({}));
      if (!bBracket) Sent.push_back(Write.Bytes);
    }
    return Sent;
  }
  // A command set of another model on the same device.
  FSCmnCmdWheel* Other(FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType) {
    // The caller ends the result with Destroy, not delete, and must do so while the wheel still
    // exists if it checks the reports with SentBy.
    return new FSCmnCmdWheel(m_pWheel, WheelType, BaseType);
  }
  FS_SIM_WHEEL_BASE_STATE State() const {
    return m_pWorld->ModelGet<FSSimDeviceModelWheelBase>(m_Base)->VisibleStateGet();
  }

  // These starting values let TearDown run after a SetUp that stopped at a failed assertion.
  int m_Base = -1;
  FSDeviceWheel* m_pWheel = nullptr;
  IFSCmdWheel* m_pCmd = nullptr;
};

// The sub-id follows 0xFF, here 2; the ordinary trigger below has neither byte. Setting and
// reading the clutch bite point both expect this pair, in this order.
const FSBytes kTriggerSubId2 = Main({0xF8, 0x09, 0x01, 0x06, 0xFF, 0x02});
const FSBytes kTriggerOrdinary = Main({0xF8, 0x09, 0x01, 0x06});

TEST_F(FSCmnCmdWheelTest, EveryCommandRecordReachesTheBaseByteForByte) {
  // Angles go out in degrees, low byte first, after rounding down to a multiple of ten and
  // limiting. 45 is raised to 90 (5A 00), 1075 becomes 1070, which is 0x042E (2E 04), and 3000 is
  // cut to 2520, which is 0x09D8 (D8 09).
  const struct {
    const char* pName;
    // Arguments outside the range are part of the test: a bite point of 150 goes out as 100
    // (0x64), -5 as 0, and a switch function of 0x102 keeps only its low byte 0x02.
    std::function<void(IFSCmdWheel*)> Op;
    // Reports in the order the base takes them. An empty list means that nothing may be sent, as
    // for the combined pedals. For the rev stripe the last byte is inverted: 01 turns it off, 00
    // on.
    std::vector<FSBytes> Expected;
  } kCases[] = {
      {"SetWheelAngle(45)", [](IFSCmdWheel* p) { p->SetWheelAngle(45); },
       {Main({0xF8, 0x81, 0x5A, 0x00})}},
      {"SetWheelAngle(1075)", [](IFSCmdWheel* p) { p->SetWheelAngle(1075); },
       {Main({0xF8, 0x81, 0x2E, 0x04})}},
      {"SetWheelAngle(3000)", [](IFSCmdWheel* p) { p->SetWheelAngle(3000); },
       {Main({0xF8, 0x81, 0xD8, 0x09})}},
      {"SetAutocenter(true)", [](IFSCmdWheel* p) { p->SetAutocenter(true); }, {Main({0xF4})}},
      {"SetAutocenter(false)", [](IFSCmdWheel* p) { p->SetAutocenter(false); }, {Main({0xF5})}},
      {"SetMpsFunction(0x102)", [](IFSCmdWheel* p) { p->SetMpsFunction(0x102); },
       {Main({0xF8, 0x09, 0x01, 0x16, 0x02})}},
      {"SetClutchBitePoint(150)", [](IFSCmdWheel* p) { p->SetClutchBitePoint(150); },
       {Main({0xF8, 0x09, 0x01, 0x17, 0x01, 0x64}), kTriggerSubId2, kTriggerOrdinary}},
      {"SetClutchBitePoint(-5)", [](IFSCmdWheel* p) { p->SetClutchBitePoint(-5); },
       {Main({0xF8, 0x09, 0x01, 0x17, 0x01, 0x00}), kTriggerSubId2, kTriggerOrdinary}},
      {"GetClutchBitePoint", [](IFSCmdWheel* p) { p->GetClutchBitePoint(); },
       {kTriggerSubId2, kTriggerOrdinary}},
      {"SetWheelMode(3)", [](IFSCmdWheel* p) { p->SetWheelMode(3); },
       {Main({0xF8, 0x09, 0x05, 0x03})}},
      {"ReportSubId1Trigger", [](IFSCmdWheel* p) { p->ReportSubId1Trigger(); },
       {Main({0xF8, 0x09, 0x01, 0x06, 0xFF, 0x01}), kTriggerOrdinary}},
      {"ShifterCalibrate(0)", [](IFSCmdWheel* p) { p->ShifterCalibrate(0); },
       {Main({0xF8, 0x09, 0x01, 0x19, 0x01})}},
      {"CenterCalibrate", [](IFSCmdWheel* p) { p->CenterCalibrate(); }, {Main({0xF9, 0x05})}},
      {"MotorSensorCalibrate", [](IFSCmdWheel* p) { p->MotorSensorCalibrate(); },
       {Main({0xF9, 0x04, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA})}},
      {"MotorSensorCalibrationErase", [](IFSCmdWheel* p) { p->MotorSensorCalibrationErase(); },
       {Main({0xF9, 0x04, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB})}},
      {"CDCModeSet(2)", [](IFSCmdWheel* p) { p->CDCModeSet(2); },
       {Main({0xF8, 0x09, 0x01, 0xFE, 0x02})}},
      {"BootloaderModeSet", [](IFSCmdWheel* p) { p->BootloaderModeSet(); },
       {Main({0xF8, 0x09, 0x01, 0xFF})}},
      {"OledPixelTest(7)", [](IFSCmdWheel* p) { p->OledPixelTest(7); },
       {Main({0xF8, 0x09, 0x01, 0x50, 0x07})}},
      {"UsbReportTrigger(5)", [](IFSCmdWheel* p) { p->UsbReportTrigger(5); },
       {Main({0xF8, 0x09, 0x01, 0x06, 0xFF, 0x05})}},
      {"UsbReportTrigger(0)", [](IFSCmdWheel* p) { p->UsbReportTrigger(0); }, {kTriggerOrdinary}},
      {"SettingEnable(rev stripe, off)",
       [](IFSCmdWheel* p) { p->SettingEnable(FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL, false); },
       {Main({0xF8, 0x09, 0x06, 0x01})}},
      {"SettingEnable(rev stripe, on)",
       [](IFSCmdWheel* p) { p->SettingEnable(FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL, true); },
       {Main({0xF8, 0x09, 0x06, 0x00})}},
      {"SettingEnable(combined pedals)",
       [](IFSCmdWheel* p) { p->SettingEnable(FS_WHEEL_SETTING_COMBINED_PEDALS, true); },
       {}},
      {"OperationHoursCounterReportEnable(true)",
       [](IFSCmdWheel* p) { p->OperationHoursCounterReportEnable(true); },
       {Ext({0x07, 0x01, 0xFF})}},
      {"OperationHoursCounterReportEnable(false)",
       [](IFSCmdWheel* p) { p->OperationHoursCounterReportEnable(false); },
       {Ext({0x07, 0x01, 0x00})}},
      {"OperationHoursCounterReportTrigger",
       [](IFSCmdWheel* p) { p->OperationHoursCounterReportTrigger(); }, {Ext({0x07, 0x02})}},
      {"BootloaderModeExtSet", [](IFSCmdWheel* p) { p->BootloaderModeExtSet(); },
       {Ext({0x08, 0x02})}},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.pName);
    // Compares count, order and every byte, so an extra report fails as well. The cases share one
    // command set, and what one case sets is still in force for the next.
    EXPECT_EQ(Case.Expected, SentBy([&] { Case.Op(m_pCmd); }));
  }
}

TEST_F(FSCmnCmdWheelTest, TheSteeringRangeIsClampedToTheBasesMaximum) {
  // The value is rounded down to a multiple of ten and kept between 90 and the model's maximum.
  // With a maximum of 2520, 2519 gives 2510 by rounding alone and 2525 gives 2520. The maximum
  // depends on both types: 1300 on CSLEPS4 is cut to 1080 for base type 0 but passes for 7.
  // INT_MIN and INT_MAX must end at the limits without wrapping.
  const struct {
    FS_WHEELTYPE WheelType;
    FS_WHEEL_BASETYPE BaseType;
    int32_t Asked;
    int32_t Sent;
  } kCases[] = {
      {FS_WHEELTYPE_CSLE, 0, 1085, 1080},      {FS_WHEELTYPE_CSLE, 0, 905, 900},
      {FS_WHEELTYPE_CSLEPS4, 0, 1300, 1080},   {FS_WHEELTYPE_CSLEPS4, 7, 1300, 1300},
      {FS_WHEELTYPE_CSLEPS4, 9, 2600, 2520},   {FS_WHEELTYPE_CSWV25, 2, 905, 900},
      {FS_WHEELTYPE_CSWV25, 3, 1085, 900},     {FS_WHEELTYPE_CSWV25, 6, 1085, 1080},
      {FS_WHEELTYPE_DD10, 0, 2525, 2520},      {FS_WHEELTYPE_DD10, 0, 89, 90},
      {FS_WHEELTYPE_DD10, 0, INT_MIN, 90},     {FS_WHEELTYPE_DD10, 0, INT_MAX, 2520},
      {FS_WHEELTYPE_DD10_PS4, 0, 2519, 2510},  {FS_WHEELTYPE_DUD, 0, 999, 900},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(testing::Message() << Case.WheelType << "/" << Case.BaseType << " " << Case.Asked);
    FSCmnCmdWheel* pCmd = Other(Case.WheelType, Case.BaseType);
    bool bSent = false;
    const std::vector<FSBytes> Sent = SentBy([&] { bSent = pCmd->SetWheelAngle(Case.Asked); });
    // Limiting the angle is not a failure: the command still reports success.
    EXPECT_TRUE(bSent);
    // Builds the two angle bytes from the expected degrees: 2510 is 0x09CE and goes out as CE 09.
    EXPECT_EQ(std::vector<FSBytes>({Main({0xF8, 0x81, static_cast<uint8_t>(Case.Sent & 0xFF),
                                          static_cast<uint8_t>(Case.Sent >> 8)})}),
              Sent);
    // Without the tuning menu's answer only a base outside 12..19 says what
    // it was set to.
    EXPECT_EQ(Case.WheelType >= FS_WHEELTYPE_CSLEPS4 ? 1080 : Case.Sent, pCmd->GetWheelAngle());
    // Its restore is the next test's.
    SentBy([&] { pCmd->Destroy(); });
  }
}

TEST_F(FSCmnCmdWheelTest, GetWheelAngleAndDestroyOverTheWheelTypes) {
  // Types 12 to 19 read the tuning menu, which answers 108 (no marker) while
  // it cannot be read; 11 answers what was set, else its maximum. Destroy
  // asks 1080 (900 for the 900-degree base of base type 2) on 12..19, and the
  // range stored at construction (720 here) elsewhere; then switch function 0.
  const struct {
    FS_WHEELTYPE WheelType;
    FS_WHEEL_BASETYPE BaseType;
    // What a fresh command set answers. The tuning menu's 108 counts tens of degrees, hence 1080;
    // for CSLE the same number is its maximum.
    int32_t AngleBefore;
    // Stays 1080 on the types that read the tuning menu, although the 540 was sent.
    int32_t AngleAfterSet540;
    // Degrees that Destroy must send, whatever was set before.
    int32_t Restored;
  } kCases[] = {
      {FS_WHEELTYPE_CSLE, 0, 1080, 540, 720},     {FS_WHEELTYPE_CSLEPS4, 0, 1080, 1080, 1080},
      {FS_WHEELTYPE_CSWV25, 2, 1080, 1080, 900},  {FS_WHEELTYPE_CSWV25, 3, 1080, 1080, 900},
      {FS_WHEELTYPE_CSWV25, 6, 1080, 1080, 1080}, {FS_WHEELTYPE_DD10, 0, 1080, 1080, 1080},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(testing::Message() << Case.WheelType << "/" << Case.BaseType);
    FSCmnCmdWheel* pCmd = Other(Case.WheelType, Case.BaseType);
    EXPECT_EQ(Case.AngleBefore, pCmd->GetWheelAngle());
    // SentBy is used for its wait: the base has taken the 540 before Destroy's reports are
    // collected.
    SentBy([&] { pCmd->SetWheelAngle(540); });
    EXPECT_EQ(Case.AngleAfterSet540, pCmd->GetWheelAngle());
    const std::vector<FSBytes> Sent = SentBy([&] { pCmd->Destroy(); });
    // The range comes first, then the switch function. For 720, which is 0x02D0, the angle bytes
    // are D0 02; for 900, which is 0x0384, they are 84 03.
    EXPECT_EQ(std::vector<FSBytes>({Main({0xF8, 0x81, static_cast<uint8_t>(Case.Restored & 0xFF),
                                          static_cast<uint8_t>(Case.Restored >> 8)}),
                                    Main({0xF8, 0x09, 0x01, 0x16, 0x00})}),
              Sent);
    // Shows that the base acted on both reports and did not merely receive them.
    EXPECT_EQ(static_cast<uint32_t>(Case.Restored), State().SteeringRangeDegrees);
    EXPECT_EQ(0, State().MpsFunction);
  }
}

TEST_F(FSCmnCmdWheelTest, DestroyHandsTheDeviceBackLastEvenAfterTheCallerReleasedIt) {
  TraceMaskSet(0x3);
  m_pWheel->Release();
  // Keeps TearDown from releasing the wheel twice. From here on SentBy cannot be used, as it sends
  // its marker through this pointer.
  m_pWheel = nullptr;
  // The command set's reference keeps the device and its channel.
  EXPECT_TRUE(m_pCmd->SetWheelAngle(900));
  IFSCmdWheel* pCmd = m_pCmd;
  // Cleared before Destroy, so TearDown does not destroy the command set again.
  m_pCmd = nullptr;
  pCmd->Destroy();
  // The teardown can still be running when Destroy returns; the trace and the open handle count
  // are final only after this wait.
  ASSERT_TRUE(FSDeviceBaseCommon::TeardownsRunningWait(kWaitMs));
  const std::vector<std::string> Lines = TraceLines();
  // The line count stands for "not found", as no valid index reaches it. The two ASSERT_LT checks
  // below rely on that.
  size_t Exited = Lines.size(), Deleted = Lines.size();
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (Lines[i].find("FSCmnCmdWheel::~FSCmnCmdWheel exited.") != std::string::npos) Exited = i;
    if (Lines[i].find("All interface successfully deleted!") != std::string::npos) Deleted = i;
  }
  ASSERT_LT(Exited, Lines.size());
  ASSERT_LT(Deleted, Lines.size());
  // The command set's destructor has to finish before the device reports its interfaces deleted,
  // since it still uses the device.
  EXPECT_LT(Exited, Deleted);
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet(m_Base));
}

TEST_F(FSCmnCmdWheelTest, ReadsForwardToTheConfigurationStore) {
  // Writes the stored value directly, not through the command set, so the reads below have to
  // fetch it from the store.
  const auto Set = [&](const char* pName, uint32_t Value) {
    m_pWorld->HardwareDwordSet(m_Base, FSWideFromUtf8(pName), Value);
  };
  Set("AutoCenterSpring", 1);
  Set("MPSFunction", 2);
  Set("SystemConfigExt", 0x24);
  // The stored value says "disabled" while the setting says "enabled", so a 1 here must read back
  // as false.
  Set("DisableRevStripe", 1);
  EXPECT_TRUE(m_pCmd->IsAutocenter());
  EXPECT_EQ(2, m_pCmd->GetMpsFunction());
  EXPECT_EQ(3, m_pCmd->GetAnalogueClutchPaddleMode());
  EXPECT_FALSE(m_pCmd->IsSettingEnabled(FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL));
  // Goes through the command set this time, and the next read must see the change.
  EXPECT_TRUE(m_pCmd->SettingEnable(FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL, true));
  EXPECT_TRUE(m_pCmd->IsSettingEnabled(FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL));
  // Steering wheel 20 has no mouse settings.
  uint8_t Mouse[FS_WHEEL_MOUSE_SETTINGS_SIZE] = {};
  EXPECT_FALSE(m_pCmd->MouseSettingsGet(Mouse, sizeof(Mouse)));
  EXPECT_FALSE(m_pCmd->MouseSettingsSet(Mouse, sizeof(Mouse)));
}

TEST_F(FSCmnCmdWheelTest, TheClutchBitePointComesBackThroughTheBasesReport) {
  // The base answers the sub-id 2 trigger; the driver records the value
  // before the write is in the log.
  SentBy([&] { EXPECT_EQ(1, m_pCmd->SetClutchBitePoint(150)); });
  // The 150 asked for was limited to 100, and that value must agree in three places: the store,
  // the getter and the simulated base itself.
  uint32_t Stored = 0;
  ASSERT_TRUE(m_pWorld->HardwareDwordGet(m_Base, FSWideFromUtf8("ClutchBitePoint"), &Stored));
  EXPECT_EQ(100u, Stored);
  EXPECT_EQ(100, m_pCmd->GetClutchBitePoint());
  EXPECT_EQ(100, State().ClutchBitePoint);
}

TEST_F(FSCmnCmdWheelTest, MissingPointersAreTracedWordForWord) {
  TraceMaskSet(0x1);
  // Built without a device and on the stack, so its destructor ends it and Destroy is not called.
  FSCmnCmdWheel Alone(nullptr, FS_WHEELTYPE_DD10, 0);
  const struct {
    std::function<void()> Op;
    // The method name as it stands in the trace, which can differ from the method called:
    // GetMpsFunction is expected under SetMpsFunction, and BootloaderModeExtSet under
    // BootloaderModeSet.
    const char* pMessage;
  } kCases[] = {
      {[&] { EXPECT_EQ(0, Alone.SetClutchBitePoint(5)); }, "SetClutchBitePoint"},
      {[&] { EXPECT_FALSE(Alone.SetMpsFunction(1)); }, "SetMpsFunction"},
      {[&] { EXPECT_EQ(3, Alone.GetMpsFunction()); }, "SetMpsFunction"},
      {[&] { EXPECT_EQ(0, Alone.GetClutchBitePoint()); }, "GetClutchBitePoint"},
      {[&] { EXPECT_EQ(0, Alone.GetAnalogueClutchPaddleMode()); }, "GetAnalogueClutchPaddleMode"},
      {[&] { EXPECT_FALSE(Alone.IsAutocenter()); }, "IsAutocenter"},
      {[&] { EXPECT_FALSE(Alone.SettingEnable(FS_WHEEL_SETTING_COMBINED_PEDALS, true)); },
       "SettingEnable"},
      {[&] { EXPECT_FALSE(Alone.IsSettingEnabled(FS_WHEEL_SETTING_COMBINED_PEDALS)); },
       "IsSettingEnabled"},
      {[&] { EXPECT_FALSE(Alone.MouseSettingsSet(nullptr, 0)); }, "MouseSettingsSet"},
      {[&] { EXPECT_FALSE(Alone.MouseSettingsGet(nullptr, 0)); }, "MouseSettingsGet"},
      {[&] { Alone.SetWheelMode(1); }, "SetWheelMode"},
      {[&] { Alone.ShifterCalibrate(1); }, "ShifterCalibrate"},
      {[&] { Alone.CenterCalibrate(); }, "CenterCalibrate"},
      {[&] { Alone.MotorSensorCalibrate(); }, "MotorSensorCalibrate"},
      {[&] { Alone.MotorSensorCalibrationErase(); }, "MotorSensorCalibrationErase"},
      {[&] { Alone.CDCModeSet(1); }, "CDCModeSet"},
      {[&] { Alone.BootloaderModeSet(); }, "BootloaderModeSet"},
      {[&] { Alone.BootloaderModeExtSet(); }, "BootloaderModeSet"},
      {[&] { Alone.OledPixelTest(1); }, "OledPixelTest"},
      {[&] { Alone.OperationHoursCounterReportEnable(true); }, "OperationHoursCounterReportEnable"},
      {[&] { Alone.OperationHoursCounterReportTrigger(); }, "OperationHoursCounterReportTrigger"},
      {[&] { Alone.UsbReportTrigger(1); }, "UsbReportTrigger"},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.pMessage);
    // Leaves only this case's lines, so that Lines[0] is the first thing the call traced.
    TraceClear();
    Case.Op();
    const std::vector<std::string> Lines = TraceLines();
    // Ends the test here if nothing was traced, as Lines[0] would not exist.
    ASSERT_FALSE(Lines.empty());
    EXPECT_EQ(std::string("FSCmnCmdWheel::") + Case.pMessage + " NULL == m_pICmdWheelConfig!\n",
              Lines[0]);
  }
  // Without a channel the steering range and the autocentre fail quietly,
  // and nothing was set.
  TraceClear();
  EXPECT_FALSE(Alone.SetWheelAngle(900));
  EXPECT_FALSE(Alone.SetAutocenter(true));
  EXPECT_TRUE(TraceLines().empty());
  // The refused 900 must not be remembered; a DD10 without a readable tuning menu answers 1080.
  EXPECT_EQ(1080, Alone.GetWheelAngle());
}

TEST_F(FSCmnCmdWheelTest, AnAddOnGetsTheCommandsWithoutAConfigurationStore) {
  TraceMaskSet(0x1);
  const int Pedals = m_pWorld->DeviceAdd(0x1839);
  FSDeviceAddOn* pAddOn = FSTestAddOnBuild(*m_pWorld, Pedals);
  TraceClear();
  IFSCmdWheel* pCmd = nullptr;
  // Must succeed although the add-on offers no configuration store: its absence is only traced.
  ASSERT_EQ(FS_ERROR_SUCCESS,
            pAddOn->QueryInterface(FS_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&pCmd)));
  EXPECT_TRUE(TraceContains(
      "FSCmnCmdWheel::FSCmnCmdWheel QueryInterface FS_INTERFACETYPE_WHEEL_CONFIG failed!\n"));
  IFSCmdWheel* pAgain = nullptr;
  ASSERT_EQ(FS_ERROR_SUCCESS,
            pAddOn->QueryInterface(FS_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&pAgain)));
  // Both queries give the same object, so one Destroy at the end is enough for both pointers.
  EXPECT_EQ(pCmd, pAgain);
  // Commands still go out, with the add-on's report id 0x00.
  const uint64_t Since = m_pWorld->WriteLogCountGet();
  pCmd->CenterCalibrate();
  // Waits for one write more than the log held before the command.
  ASSERT_TRUE(m_pWorld->WriteLogWait(Since + 1, kWaitMs));
  const std::vector<FS_SIM_WRITE> Writes = m_pWorld->WriteLogSince(Since);
  // Guards the two accesses to Writes[0] and shows that the command sent a single report.
  ASSERT_EQ(1u, Writes.size());
  EXPECT_EQ(Pedals, Writes[0].Device);
  EXPECT_EQ(FSBytes({0x00, 0xF9, 0x05, 0, 0, 0, 0, 0}), Writes[0].Bytes);
  // A read that needs the store falls back to false.
  EXPECT_FALSE(pCmd->IsAutocenter());
  // Without the store Destroy restores no range, only the switch function.
  pAddOn->Release();
  // Taken after the release, so that only what Destroy sends is searched.
  const uint64_t BeforeDestroy = m_pWorld->WriteLogCountGet();
  pCmd->Destroy();
  // Without this wait, reports and handles of a teardown still running could be missed.
  ASSERT_TRUE(FSDeviceBaseCommon::TeardownsRunningWait(kWaitMs));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet(Pedals));
  // Byte 0 is the report id and byte 1 the command 0xF8, so a steering range report would show
  // 0x81 in byte 2.
  for (const FS_SIM_WRITE& Write : m_pWorld->WriteLogSince(BeforeDestroy))
    EXPECT_NE(0x81, Write.Bytes[2]) << "a steering range was sent";
}

}  // namespace
