/*
 * Checks the simulated pedals, shifter and handbrake from three sides: raw reads and writes on a
 * file handle, the module's own command interfaces, and rig text. The first two tests run the same
 * table of cases: a change is made on the model, and the report that comes out is compared byte
 * for byte with the expected one. The command tests go the other way, sending through the module
 * and then reading the state the model shows. A device is added for each case in a loop, so
 * counters start fresh although the world is shared.
 */
#include "platform/sim/FSSimDeviceModelAddOn.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commands/IFSCmdWheelPeripheral.h"
#include "device/FSDeviceAddOn.h"
#include "platform/sim/FSSimDeviceModelHandbrake.h"
#include "platform/sim/FSSimDeviceModelPedals.h"
#include "platform/sim/FSSimDeviceModelShifter.h"
#include "platform/sim/FSSimRig.h"
#include "support/FSDeviceTestSupport.h"
#include "support/FSSimFixture.h"
#include "transport/IFSCmdUsbHid.h"

namespace {

constexpr uint32_t kReadWrite = FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE;
constexpr uint32_t kShare = FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE;
// The fifth byte, 0x06, makes this the trigger: the first test sends the same bytes with 0x07
// there and expects no answer.
const std::vector<uint8_t> kTrigger = {0x00, 0xF8, 0x09, 0x01, 0x06, 0x00, 0x00, 0x00};

// The state report with the given bytes set.
std::vector<uint8_t> StateReport(const std::vector<std::pair<size_t, uint8_t>>& Bytes) {
  std::vector<uint8_t> Report(FS_SIM_ADDON_REPORT_SIZE, 0);
  // at() throws on an offset past the report size, so a mistyped table entry fails instead of
  // writing outside the vector. Bytes not listed stay zero.
  for (const auto& Byte : Bytes) Report.at(Byte.first) = Byte.second;
  return Report;
}

// One add-on, what a person does to it, the state report that follows and
// how many triggers its state shows.
struct FSAddOnCase {
  const char* Name;
  uint16_t ProductId;
  // Takes the device index as an argument because the table is built before the device is added.
  std::function<void(FSSimWorld&, int)> Act;
  std::vector<uint8_t> Expected;
  std::function<uint32_t(const FSSimWorld&, int)> TriggersGet;
};

// Each instantiation has the signature of FSAddOnCase::TriggersGet, so its name can stand in the
// table directly. FModel has to be the class that fits the case's product id.
template <typename FModel>
uint32_t Triggers(const FSSimWorld& World, int Device) {
  return World.ModelGet<FModel>(Device)->VisibleStateGet().ReportTriggers;
}

const uint8_t kCalibrated = FS_SIM_ADDON_STATUS_CALIBRATED;

std::vector<FSAddOnCase> Cases() {
  return {
      {"pedals pressed", 0x6205,
       [](FSSimWorld& World, int Device) {
         // Each 16-bit value goes out low byte first: 0x1234 becomes 0x34, 0x12 in bytes 1 and 2.
         // The status sits in byte 5, so the third value, 0x9ABC, goes to bytes 6 and 7.
         World.ModelGet<FSSimDeviceModelPedals>(Device)->PedalsSet(0x1234, 0x5678, 0x9ABC);
       },
       StateReport({{1, 0x34}, {2, 0x12}, {3, 0x78}, {4, 0x56}, {5, kCalibrated}, {6, 0xBC},
                    {7, 0x9A}}),
       Triggers<FSSimDeviceModelPedals>},
      {"pedals not calibrated", 0x183B,
       [](FSSimWorld& World, int Device) {
         // The pedals are not moved here, so without the calibrated bit the whole expected report
         // is zero. It also shows that a change of status alone sends a report.
         World.ModelGet<FSSimDeviceModelPedals>(Device)->CalibratedSet(false);
       },
       StateReport({}), Triggers<FSSimDeviceModelPedals>},
      {"shifter in third, sequential", 0x1A92,
       [](FSSimWorld& World, int Device) {
         auto pShifter = World.ModelGet<FSSimDeviceModelShifter>(Device);
         // These are two separate changes, so more than one report may be queued; only the last
         // one has to hold both the gear and the sequential bit.
         pShifter->SequentialSet(true);
         pShifter->GearSet(3);
       },
       StateReport({{1, 3}, {5, kCalibrated | FS_SIM_ADDON_STATUS_SEQUENTIAL}}),
       Triggers<FSSimDeviceModelShifter>},
      {"handbrake pulled", 0x1A93,
       [](FSSimWorld& World, int Device) {
         // 0x4321 is sent as 0x21, 0x43, low byte first, in bytes 1 and 2.
         World.ModelGet<FSSimDeviceModelHandbrake>(Device)->PositionSet(0x4321);
       },
       StateReport({{1, 0x21}, {2, 0x43}, {5, kCalibrated}}), Triggers<FSSimDeviceModelHandbrake>},
  };
}

class FSSimDeviceModelAddOnTest : public FSSimFixture {};

TEST_F(FSSimDeviceModelAddOnTest, EachAddOnSendsItsStateWhenItChangesAndWhenTriggered) {
  for (const FSAddOnCase& Case : Cases()) {
    SCOPED_TRACE(Case.Name);
    const int Device = m_pWorld->DeviceAdd(Case.ProductId);
    IFSPlatformFileIo& Io = m_pWorld->FileIo();
    // The handle has to be open before Act runs, because a state report reaches only those who are
    // listening when it is sent.
    FS_HANDLE hMain = Io.FileCreate(m_pWorld->InterfacePathGet(Device, 1).c_str(), kReadWrite,
                                    kShare, FS_SYS_OPEN_EXISTING, 0);
    const auto Read = [&] {
      std::vector<uint8_t> Buffer(FS_SIM_ADDON_REPORT_SIZE);
      uint32_t Count = 0;
      // EXPECT is used rather than ASSERT because a fatal assertion returns without a value, which
      // a lambda that returns a buffer cannot do.
      EXPECT_TRUE(Io.FileRead(hMain, Buffer.data(), FS_SIM_ADDON_REPORT_SIZE, &Count));
      return Buffer;
    };
    const auto Write = [&](const std::vector<uint8_t>& Bytes) {
      uint32_t Written = 0;
      EXPECT_TRUE(Io.FileWrite(hMain, Bytes.data(), static_cast<uint32_t>(Bytes.size()), &Written));
    };

    // The person's change goes out at once, as the last report shows.
    Case.Act(*m_pWorld, Device);
    size_t Queued = m_pWorld->HandleReportsQueuedGet(hMain);
    // The loop below needs at least one queued report: Queued is unsigned, so decrementing zero
    // would wrap round and the loop would go on reading. With 3 queued it reads two and leaves the
    // newest for the comparison.
    ASSERT_GE(Queued, 1u);
    while (--Queued > 0) Read();
    EXPECT_EQ(Case.Expected, Read());

    // Other commands are not answered; the trigger is, with the same state.
    Write({0x00, 0xF8, 0x09, 0x01, 0x07, 0, 0, 0});
    // The reads above emptied the queue, so zero here means that this command got no answer.
    EXPECT_EQ(0u, m_pWorld->HandleReportsQueuedGet(hMain));
    EXPECT_EQ(0u, Case.TriggersGet(*m_pWorld, Device));
    Write(kTrigger);
    // Fatal, so that the read below is not tried when nothing is queued.
    ASSERT_EQ(1u, m_pWorld->HandleReportsQueuedGet(hMain));
    EXPECT_EQ(Case.Expected, Read());
    EXPECT_EQ(1u, Case.TriggersGet(*m_pWorld, Device));
    Io.FileClose(hMain);
  }
}

TEST_F(FSSimDeviceModelAddOnTest, AnAddOnBuiltThroughTheModuleAnswersItsReportTrigger) {
  for (const FSAddOnCase& Case : Cases()) {
    SCOPED_TRACE(Case.Name);
    const int Device = m_pWorld->DeviceAdd(Case.ProductId);
    Case.Act(*m_pWorld, Device);  // nobody listens yet: it reaches nobody
    FSDeviceAddOn* pAddOn = FSTestAddOnBuild(*m_pWorld, Device);
    // The count is already one before the test has asked for anything, so building the add-on
    // sends the trigger itself.
    EXPECT_EQ(1u, Case.TriggersGet(*m_pWorld, Device));
    IFSCmdUsbHid* pChannel = nullptr;
    ASSERT_EQ(0, pAddOn->QueryInterface(FS_INTERFACETYPE_USB_HID,
                                        reinterpret_cast<void**>(&pChannel)));
    // The 32-byte state read of the add-ons gets the answer.
    std::vector<uint8_t> Buffer(FS_SIM_ADDON_REPORT_SIZE, 0xEE);
    uint32_t Count = 0;
    // The buffer was filled with 0xEE, which is in none of the expected reports, so a byte the
    // read left untouched would show in the comparison.
    ASSERT_TRUE(pChannel->Read(Buffer.data(), FS_SIM_ADDON_REPORT_SIZE, &Count, nullptr, 0));
    EXPECT_EQ(FS_SIM_ADDON_REPORT_SIZE, Count);
    EXPECT_EQ(Case.Expected, Buffer);
    pAddOn->Release();
  }
}

}  // namespace

namespace {

// What the module's pedal commands leave on each family's model.
struct FSCommandStateCase {
  const char* Name;
  uint16_t ProductId;
  // The add-on state expected after the commands of the test.
  int32_t CalibrationMode;
  // Each case sends AxisCalibrate(3, 7), but what arrives depends on the form: the long one
  // carries both arguments as {3, 7}, the short one leaves {0, 1}, and the other kinds leave {0,
  // 0}.
  FS_SIM_AXIS_CALIBRATION Axis;
};

class FSSimDeviceModelAddOnCommandTest : public FSSimFixture {};

TEST_F(FSSimDeviceModelAddOnCommandTest, CommandsOfTheModuleShowInTheVisibleState) {
  const FSCommandStateCase kCases[] = {
      {"pedals, long forms", 0x6205, 1, {3, 7}},
      {"pedals of model 6, short forms", 0x1A95, 1, {0, 1}},
      {"shifter", 0x1A92, 1, {0, 0}},  // the axis step of other kinds has no arguments
      {"handbrake", 0x1A93, 1, {0, 0}},
  };
  for (const FSCommandStateCase& Case : kCases) {
    SCOPED_TRACE(Case.Name);
    const int Device = m_pWorld->DeviceAdd(Case.ProductId);
    FSDeviceAddOn* pAddOn = FSTestAddOnBuild(*m_pWorld, Device);
    IFSCmdWheelPeripheral* pPeripheral = nullptr;
    ASSERT_EQ(0, pAddOn->QueryInterface(FS_INTERFACETYPE_WHEEL_PERIPHERAL,
                                        reinterpret_cast<void**>(&pPeripheral)));
    // The base class gives access to the state that these add-ons share, so the loop needs no
    // model class per case.
    const auto pModel = FSSimDeviceModelAddOnBase::OfDevice(*m_pWorld, Device);
    ASSERT_TRUE(pModel);
    // -1 stands for no calibration mode received yet, which keeps it apart from the 1 sent below.
    EXPECT_EQ(-1, pModel->AddOnStateGet().CalibrationMode);
    // Taken after the build, whose own writes would otherwise count towards the wait below.
    const uint64_t Before = m_pWorld->WriteLogCountGet();
    EXPECT_TRUE(pPeripheral->CalibrationModeSet(1));
    EXPECT_TRUE(pPeripheral->AxisCalibrate(3, 7));
    EXPECT_TRUE(pPeripheral->GearCalibrate(4));
    pPeripheral->BootloaderModeSet();
    // Four more writes, one for each call above, have to be logged before the state is read; an
    // earlier look could miss a command.
    ASSERT_TRUE(m_pWorld->WriteLogWait(Before + 4, 10000));
    const FS_SIM_ADDON_STATE State = pModel->AddOnStateGet();
    EXPECT_EQ(Case.CalibrationMode, State.CalibrationMode);
    EXPECT_EQ(Case.Axis.Axis, State.AxisCalibration.Axis);
    EXPECT_EQ(Case.Axis.Value, State.AxisCalibration.Value);
    // The counters show that each calibration was taken exactly once and that no other command was
    // mistaken for it.
    EXPECT_EQ(1u, State.AxisCalibrations);
    EXPECT_EQ(4, State.GearCalibrated);
    EXPECT_EQ(1u, State.GearCalibrations);
    EXPECT_TRUE(State.bBootloader);
    pPeripheral->Destroy();
    pAddOn->Release();
  }
}

TEST_F(FSSimDeviceModelAddOnCommandTest, ThePedalsFeelTheBrakeForceTheCommandSets) {
  const int Device = m_pWorld->DeviceAdd(0x6206);  // model 7
  FSDeviceAddOn* pAddOn = FSTestAddOnBuild(*m_pWorld, Device);
  IFSCmdWheelPeripheral* pPeripheral = nullptr;
  ASSERT_EQ(0, pAddOn->QueryInterface(FS_INTERFACETYPE_WHEEL_PERIPHERAL,
                                      reinterpret_cast<void**>(&pPeripheral)));
  const auto pPedals = m_pWorld->ModelGet<FSSimDeviceModelPedals>(Device);
  EXPECT_EQ(0u, pPedals->VisibleStateGet().BrakeForce);
  const uint64_t Before = m_pWorld->WriteLogCountGet();
  ASSERT_TRUE(pPeripheral->BrakeGainSet(100));
  ASSERT_TRUE(m_pWorld->WriteLogWait(Before + 1, 10000));
  // A gain of 100 arrives at the pedals as a force of 21, so the command's scale is not the
  // model's.
  EXPECT_EQ(21u, pPedals->VisibleStateGet().BrakeForce);
  EXPECT_EQ(-1, pPedals->VisibleStateGet().CalibrationMode);  // not taken for another command
  pPeripheral->Destroy();
  pAddOn->Release();
}

TEST_F(FSSimDeviceModelAddOnCommandTest, StateReportsFollowTheRateOnTheWorldsManualClock) {
  const int Device = m_pWorld->DeviceAdd(0x1A93);
  const auto pHandbrake = m_pWorld->ModelGet<FSSimDeviceModelHandbrake>(Device);
  FS_HANDLE hMain = m_pWorld->FileIo().FileCreate(m_pWorld->InterfacePathGet(Device, 1).c_str(),
                                                  kReadWrite, kShare, FS_SYS_OPEN_EXISTING, 0);
  // The clock is stopped before the rate is set, so no real time can slip in and add a report to
  // the totals below.
  m_pWorld->Clock().ManualSet(true);
  pHandbrake->ReportRateSet(FS_SIM_ADDON_REPORTS_PER_SECOND);
  EXPECT_EQ(FS_SIM_ADDON_REPORTS_PER_SECOND, pHandbrake->ReportRateGet());
  EXPECT_FALSE(pHandbrake->StateReportsWait(1, 50));  // time stands still
  // Each step sends the reports of the periods it passed.
  const struct {
    // The totals fit a period of 10 ms, with the remainder carried from step to step: after 9 ms
    // there are 0 reports, after 10 ms 1, after 45 ms 4 and after 50 ms 5.
    uint64_t StepMilliseconds;
    // Counted from the start of the test, not for the one step.
    uint64_t Total;
  } kSteps[] = {{9, 0}, {1, 1}, {35, 4}, {5, 5}};
  for (const auto& Step : kSteps) {
    SCOPED_TRACE(Step.StepMilliseconds);
    ASSERT_TRUE(m_pWorld->Clock().AdvanceMilliseconds(Step.StepMilliseconds));
    if (Step.Total > 0) {
      ASSERT_TRUE(pHandbrake->StateReportsWait(Step.Total, 10000));
    }
    // Waiting briefly for one report more has to time out, which shows that the step did not send
    // too many.
    EXPECT_FALSE(pHandbrake->StateReportsWait(Step.Total + 1, 30));
    // Nothing is read from this handle, so its queue holds every report sent so far and matches
    // the total.
    EXPECT_EQ(Step.Total, m_pWorld->HandleReportsQueuedGet(hMain));
  }
  // A long step sends what a ring keeps, not an hour of reports.
  ASSERT_TRUE(m_pWorld->Clock().AdvanceMilliseconds(3600 * 1000));
  // The 5 reports of the steps above come first, then at most the catch-up limit; an hour at 10 ms
  // a report would be 360,000.
  ASSERT_TRUE(pHandbrake->StateReportsWait(5 + FS_SIM_ADDON_CATCH_UP_MAX, 10000));
  EXPECT_FALSE(pHandbrake->StateReportsWait(6 + FS_SIM_ADDON_CATCH_UP_MAX, 30));
  // Rate 0: the device is silent again.
  pHandbrake->ReportRateSet(0);
  ASSERT_TRUE(m_pWorld->Clock().AdvanceMilliseconds(100));
  // At the earlier rate, 100 ms would have brought ten reports; the awaited total is the same as
  // before because none may be added.
  EXPECT_FALSE(pHandbrake->StateReportsWait(6 + FS_SIM_ADDON_CATCH_UP_MAX, 50));
  m_pWorld->FileIo().FileClose(hMain);
}

TEST(FSSimDeviceModelAddOnRigTest, RigsSetTheStatusAndTheRateAndGetThemBack) {
  std::string Error;
  // Model indices follow the order of the list: the shifter is device 0 and the pedals are device
  // 1.
  const auto pWorld = FSSimRig::WorldFromText(
      R"({"devices": [{"productId": "0x1A92", "status": {"calibrated": false, "sequential": true},
                       "reportsPerSecond": 250},
                      {"productId": "0x6205"}]})",
      &Error);
  ASSERT_TRUE(pWorld) << Error;
  // Run on the loaded world and again on its copy, so the defaults of fields left out have to
  // survive the round trip through text as well as the values that were given.
  const auto Expect = [](const FSSimWorld& World) {
    const auto pShifter = World.ModelGet<FSSimDeviceModelShifter>(0);
    EXPECT_FALSE(pShifter->VisibleStateGet().bCalibrated);
    EXPECT_TRUE(pShifter->VisibleStateGet().bSequential);
    EXPECT_EQ(250u, pShifter->ReportRateGet());
    // Left out: calibrated, H-pattern, the rigs' rate.
    const auto pPedals = World.ModelGet<FSSimDeviceModelPedals>(1);
    EXPECT_TRUE(pPedals->VisibleStateGet().bCalibrated);
    EXPECT_FALSE(pPedals->VisibleStateGet().bSequential);
    EXPECT_EQ(FS_SIM_ADDON_REPORTS_PER_SECOND, pPedals->ReportRateGet());
  };
  Expect(*pWorld);
  const auto pCopy = FSSimRig::WorldFromText(FSSimRig::RigTextFromWorld(*pWorld), &Error);
  ASSERT_TRUE(pCopy) << Error;
  Expect(*pCopy);
  // The built-in rig's pedals send on their own.
  EXPECT_EQ(FS_SIM_ADDON_REPORTS_PER_SECOND,
            FSSimRig::DefaultWorldCreate()->ModelGet<FSSimDeviceModelPedals>(1)->ReportRateGet());

  // The first entry is refused although its status object is empty: the field alone is wrong for a
  // product that is not an add-on. In the third, the number 1 does not pass for true.
  const struct {
    const char* pText;
    const char* pMessage;
  } kBad[] = {
      {R"({"devices": [{"productId": "0x0006", "status": {}}]})",
       "devices[0]: \"status\" and \"reportsPerSecond\" are for pedals, shifters and handbrakes"},
      {R"({"devices": [{"productId": "0x1A92", "status": {"hPattern": true}}]})",
       "devices[0].status: unknown field \"hPattern\""},
      {R"({"devices": [{"productId": "0x1A92", "status": {"calibrated": 1}}]})",
       "devices[0].status.calibrated: expected true or false"},
      {R"({"devices": [{"productId": "0x1A92", "reportsPerSecond": -1}]})",
       "devices[0].reportsPerSecond: -1 is out of range"},
  };
  for (const auto& Bad : kBad) {
    SCOPED_TRACE(Bad.pText);
    EXPECT_FALSE(FSSimRig::WorldFromText(Bad.pText, &Error));
    // Searches for the message within the error, so other text may stand around it.
    EXPECT_NE(std::string::npos, Error.find(Bad.pMessage)) << Error;
  }
}

}  // namespace
