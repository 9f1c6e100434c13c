/*
 * Tests the simulated wheel base by sending it commands, both as raw reports on its collections
 * and through the module's wheel device, and then checking its visible state and its answers. The
 * fixture adds one base per test and wraps opening, writing and reading the state. Commands sent
 * through the module are waited for in the world's write log before the state is looked at, while
 * raw writes are checked straight after they return.
 */
#include "platform/sim/FSSimDeviceModelWheelBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "commands/IFSCmdWheel.h"
#include "device/FSDeviceWheel.h"
#include "platform/sim/FSSimWorld.h"
#include "support/FSDeviceTestSupport.h"
#include "support/FSSimFixture.h"
#include "transport/FSThreadInputHandler.h"
#include "transport/IFSCmdUsbHidInternal.h"

namespace {

constexpr uint32_t kReadWrite = FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE;
constexpr uint32_t kShare = FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE;
constexpr uint32_t kWaitMs = 10000;

// Pads the head with zeros up to Size; a head longer than Size would be cut to it.
std::vector<uint8_t> Report(std::vector<uint8_t> Head, size_t Size) {
  Head.resize(Size, 0);
  return Head;
}

class FSSimDeviceModelWheelBaseTest : public FSSimFixture {
 protected:
  void SetUp() override {
    // The parent's SetUp has to run first, since the next line already uses m_pWorld.
    FSSimFixture::SetUp();
    m_Base = m_pWorld->DeviceAdd(0x0006);
  }
  FS_HANDLE Open(int Collection) {
    return m_pWorld->FileIo().FileCreate(m_pWorld->InterfacePathGet(m_Base, Collection).c_str(),
                                         kReadWrite, kShare, FS_SYS_OPEN_EXISTING, 0);
  }
  bool Write(FS_HANDLE hFile, const std::vector<uint8_t>& Bytes) {
    uint32_t Written = 0;
    return m_pWorld->FileIo().FileWrite(hFile, Bytes.data(), static_cast<uint32_t>(Bytes.size()),
                                        &Written);
  }
  // Returns a copy, so a state taken earlier does not follow later commands and tests call this
  // again after each wait.
  FS_SIM_WHEEL_BASE_STATE State() const {
    return m_pWorld->ModelGet<FSSimDeviceModelWheelBase>(m_Base)->VisibleStateGet();
  }
  // Waits until Count reports starting with F8 09 01 reached the main
  // collection (and so the base's model).
  bool CommandsWait(size_t Count) {
    const int Base = m_Base;
    // The whole log is counted from the start of the test, so Count is a running total: a test
    // that waited for 2 and sends two more has to wait for 4.
    return m_pWorld->WriteLogWait(
        [Base, Count](const FS_SIM_WRITE_LOG& Log) {
          size_t Found = 0;
          // Byte 0 is the report id, so the command bytes are matched from byte 1 on.
          for (const FS_SIM_WRITE& Write : Log.Entries())
            if (Write.Device == Base && Write.Collection == FS_SIM_COLLECTION_MAIN &&
                Write.Bytes[1] == 0xF8 && Write.Bytes[2] == 0x09 && Write.Bytes[3] == 0x01)
              ++Found;
          return Found >= Count;
        },
        kWaitMs);
  }

  int m_Base = -1;
};

const std::vector<uint8_t> kTrigger = Report({0xFF, 0x03, 0x02}, 64);

TEST_F(FSSimDeviceModelWheelBaseTest, TheDataReportTriggerIsAnsweredFromTheTuningMenuStore) {
  std::vector<uint8_t> Store(70);  // longer than the store: cut
  // The bytes run from 1 to 70, all different, so a shifted or repeated part of the store would
  // show in the answer.
  for (size_t i = 0; i < Store.size(); ++i) Store[i] = static_cast<uint8_t>(i + 1);
  m_pWorld->TuningMenuDataSet(m_Base, Store);
  ASSERT_EQ(FS_SIM_TUNING_MENU_DATA_SIZE, m_pWorld->TuningMenuDataGet(m_Base).size());
  FS_HANDLE hCol2 = Open(2);
  FS_HANDLE hExt = Open(3);

  // Only the trigger on the extended collection is answered.
  ASSERT_TRUE(Write(hCol2, Report({0xFF, 0x03, 0x02}, 8)));
  // This line and the next each change one byte of the trigger: 0x01 instead of 0x02 in byte 2,
  // then 0x01 instead of 0xFF in byte 0.
  ASSERT_TRUE(Write(hExt, Report({0xFF, 0x03, 0x01}, 64)));
  ASSERT_TRUE(Write(hExt, Report({0x01, 0x03, 0x02}, 64)));
  EXPECT_EQ(0u, m_pWorld->HandleReportsQueuedGet(hExt));
  ASSERT_TRUE(Write(hExt, kTrigger));
  ASSERT_EQ(1u, m_pWorld->HandleReportsQueuedGet(hExt));
  EXPECT_EQ(0u, m_pWorld->HandleReportsQueuedGet(hCol2));
  uint8_t Buffer[64] = {};
  uint32_t Count = 0;
  ASSERT_TRUE(m_pWorld->FileIo().FileRead(hExt, Buffer, sizeof(Buffer), &Count));
  EXPECT_EQ(64u, Count);
  EXPECT_EQ(0xFF, Buffer[0]);
  EXPECT_EQ(0x03, Buffer[1]);
  // The 64-byte answer is a header of two bytes and then the first 62 bytes of the store, so its
  // last byte is 62.
  EXPECT_EQ(std::vector<uint8_t>(Store.begin(), Store.begin() + 62),
            std::vector<uint8_t>(Buffer + 2, Buffer + 64));
  EXPECT_EQ(1u, State().TuningMenuDataReports);
  // Four reports were written but only the one that was answered left a line in the model's log.
  ASSERT_EQ(1u, m_pWorld->ModelLogGet().size());
  EXPECT_EQ("tuning menu data sent", m_pWorld->ModelLogGet()[0].Text);

  // A short store is padded with zeros; a base set never to answer stays
  // silent.
  m_pWorld->TuningMenuDataSet(m_Base, {0x42});
  EXPECT_EQ(0x42, State().TuningMenuData[0]);
  // This byte held 62 from the first store, so the zero shows that a new store replaces the old
  // one entirely.
  EXPECT_EQ(0, State().TuningMenuData[61]);
  m_pWorld->NeverAnswerSet(m_Base, true);
  ASSERT_TRUE(Write(hExt, kTrigger));
  EXPECT_EQ(0u, m_pWorld->HandleReportsQueuedGet(hExt));
  // The count is still the one from before, so the unanswered trigger was not counted as a report
  // sent.
  EXPECT_EQ(1u, State().TuningMenuDataReports);
  m_pWorld->FileIo().FileClose(hCol2);
  m_pWorld->FileIo().FileClose(hExt);
}

TEST_F(FSSimDeviceModelWheelBaseTest, TheBaseShowsWhatTheModuleSentIt) {
  FSTestDirectDriveValuesSet(*m_pWorld, m_Base);
  FSDeviceWheel* pWheel = FSTestWheelBuild(*m_pWorld, m_Base);
  // Building the wheel must neither send a hello nor switch the illumination, or the counts below
  // would be off.
  const FS_SIM_WHEEL_BASE_STATE Built = State();
  EXPECT_FALSE(Built.bHostHello);
  EXPECT_EQ(FS_SIM_SWITCH_UNSET, Built.ButtonIllumination);

  pWheel->HostHelloMessageSend(0x5A);
  pWheel->EnableButtonIllumination(false, 0x0197);
  ASSERT_TRUE(CommandsWait(2));
  FS_SIM_WHEEL_BASE_STATE Seen = State();
  EXPECT_TRUE(Seen.bHostHello);
  EXPECT_EQ(0x5A, Seen.HostHelloValue);
  EXPECT_EQ(1u, Seen.HostHellos);
  // This base has no button illumination: the bytes are its report trigger.
  EXPECT_EQ(FS_SIM_SWITCH_UNSET, Seen.ButtonIllumination);
  pWheel->EnableButtonIllumination(true, 0x0197);
  pWheel->HostHelloMessageSend(0x07);
  // Four in all: the two commands waited for above and the two just sent.
  ASSERT_TRUE(CommandsWait(4));
  Seen = State();
  EXPECT_EQ(FS_SIM_SWITCH_UNSET, Seen.ButtonIllumination);
  EXPECT_EQ(0x07, Seen.HostHelloValue);
  EXPECT_EQ(2u, Seen.HostHellos);

  // The input thread's stop asks for the tuning-menu data; the base sends
  // it, which ends the thread's read.
  IFSCmdUsbHidInternal* pChannel = nullptr;
  ASSERT_EQ(0, pWheel->QueryInterface(FS_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&pChannel)));
  {
    // The inner scope ends the handler before pWheel is released, while the channel obtained from
    // it is still in use.
    FSThreadInputHandler Handler;
    ASSERT_TRUE(Handler.Start(pChannel));
    // The thread has to be waiting in its read before the exit is requested; otherwise the test
    // would not show that the base's answer is what ends that read.
    ASSERT_TRUE(m_pWorld->ReadPendingWait(m_Base, FS_SIM_COLLECTION_EXTENDED, kWaitMs));
    Handler.ExitRequest();
    Handler.WaitStop();
  }
  EXPECT_EQ(1u, State().TuningMenuDataReports);
  const std::vector<FS_SIM_READ> Reads = m_pWorld->ReadLogGet();
  ASSERT_EQ(1u, Reads.size());
  // The read ended with data rather than being broken off, and byte 1 is 0x03 as in the
  // tuning-menu report.
  EXPECT_TRUE(Reads[0].bSucceeded);
  EXPECT_EQ(0x03, Reads[0].Bytes[1]);
  pWheel->Release();
}

TEST_F(FSSimDeviceModelWheelBaseTest, ButtonIlluminationOnlyOnTheBaseThatHasIt) {
  const int Lit = m_pWorld->DeviceAdd(FS_SIM_BUTTON_ILLUMINATION_PRODUCT);
  FSDeviceWheel* pWheel = FSTestWheelBuild(*m_pWorld, Lit);
  const auto pModel = m_pWorld->ModelGet<FSSimDeviceModelWheelBase>(Lit);
  // CommandsWait looks only at m_Base, while this test drives a second device, so it counts that
  // device's F8 commands itself.
  const auto Wait = [&](size_t Count) {
    return m_pWorld->WriteLogWait(
        [&](const FS_SIM_WRITE_LOG& Log) {
          size_t Found = 0;
          for (const FS_SIM_WRITE& Write : Log.Entries())
            if (Write.Device == Lit && Write.Bytes[1] == 0xF8) ++Found;
          return Found >= Count;
        },
        kWaitMs);
  };
  pWheel->EnableButtonIllumination(false, FS_SIM_BUTTON_ILLUMINATION_PRODUCT);
  ASSERT_TRUE(Wait(1));
  // Off is a state of its own, distinct from unset, so this shows that the command was received
  // and not just that nothing is lit.
  EXPECT_EQ(FS_SIM_SWITCH_OFF, pModel->VisibleStateGet().ButtonIllumination);
  pWheel->EnableButtonIllumination(true, FS_SIM_BUTTON_ILLUMINATION_PRODUCT);
  ASSERT_TRUE(Wait(2));
  EXPECT_EQ(FS_SIM_SWITCH_ON, pModel->VisibleStateGet().ButtonIllumination);
  pWheel->Release();
}

TEST_F(FSSimDeviceModelWheelBaseTest, TheBaseShowsEveryWheelCommandItWasSent) {
  FSTestDirectDriveValuesSet(*m_pWorld, m_Base);
  FSDeviceWheel* pWheel = FSTestWheelBuild(*m_pWorld, m_Base);
  IFSCmdWheel* pCmd = nullptr;
  ASSERT_EQ(0, pWheel->QueryInterface(FS_INTERFACETYPE_WHEEL, reinterpret_cast<void**>(&pCmd)));
  const FS_SIM_WHEEL_BASE_STATE Before = State();
  EXPECT_EQ(0u, Before.SteeringRangeDegrees);
  EXPECT_EQ(FS_SIM_SWITCH_UNSET, Before.Autocenter);
  EXPECT_EQ(-1, Before.MpsFunction);
  EXPECT_EQ(-1, Before.ClutchBitePoint);

  // 905 is chosen on purpose: the base shows 900 degrees below, not the number passed in.
  pCmd->SetWheelAngle(905);
  // Switched on here and off again as the last wheel command, so the final off shows that the
  // later command took effect.
  pCmd->SetAutocenter(true);
  pCmd->SetMpsFunction(2);
  pCmd->SetClutchBitePoint(42);
  pCmd->SetWheelMode(1);
  pCmd->SettingEnable(FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL, false);
  pCmd->CenterCalibrate();
  // Sent twice so that its counter, 2, cannot be confused with the other calibration counters,
  // which stay at 1.
  pCmd->MotorSensorCalibrate();
  pCmd->MotorSensorCalibrate();
  pCmd->MotorSensorCalibrationErase();
  // The argument 2 reaches the base as the value 3, which is checked below.
  pCmd->ShifterCalibrate(2);
  pCmd->CDCModeSet(1);
  pCmd->OledPixelTest(9);
  pCmd->OperationHoursCounterReportEnable(true);
  pCmd->BootloaderModeSet();
  pCmd->BootloaderModeExtSet();
  pCmd->SetAutocenter(false);
  // The last command: everything before it has reached the base.
  pWheel->HostHelloMessageSend(0x01);
  ASSERT_TRUE(m_pWorld->WriteLogWait(
      [&](const FS_SIM_WRITE_LOG& Log) {
        // 0xA0 in byte 4 picks out the hello among the other F8 commands.
        for (const FS_SIM_WRITE& Write : Log.Entries())
          if (Write.Bytes[1] == 0xF8 && Write.Bytes[4] == 0xA0) return true;
        return false;
      },
      kWaitMs));
  const FS_SIM_WHEEL_BASE_STATE Seen = State();
  EXPECT_EQ(900u, Seen.SteeringRangeDegrees);
  EXPECT_EQ(FS_SIM_SWITCH_OFF, Seen.Autocenter);
  EXPECT_EQ(2, Seen.MpsFunction);
  EXPECT_EQ(42, Seen.ClutchBitePoint);
  EXPECT_EQ(1, Seen.WheelMode);
  EXPECT_EQ(FS_SIM_SWITCH_OFF, Seen.RevStripe);
  EXPECT_EQ(1u, Seen.CenterCalibrations);
  EXPECT_EQ(2u, Seen.MotorSensorCalibrations);
  EXPECT_EQ(1u, Seen.MotorSensorCalibrationErasures);
  EXPECT_EQ(1u, Seen.ShifterCalibrations);
  EXPECT_EQ(3, Seen.ShifterCalibrationValue);
  EXPECT_EQ(1, Seen.CdcMode);
  EXPECT_EQ(9, Seen.OledPixelTest);
  EXPECT_EQ(FS_SIM_SWITCH_ON, Seen.OperatingHoursReports);
  EXPECT_TRUE(Seen.bBootloaderMode);
  EXPECT_TRUE(Seen.bBootloaderModeExt);
  // The clutch's trigger pair: one sub-id 2 report, then the ordinary one.
  EXPECT_EQ(0, Seen.ReportSubId);
  EXPECT_EQ(1u, Seen.SubIdReportsSent);
  EXPECT_EQ(FS_SIM_SWITCH_UNSET, Seen.ButtonIllumination);
  pCmd->Destroy();
  pWheel->Release();
}

TEST_F(FSSimDeviceModelWheelBaseTest, ReportTriggersAreAnsweredAsTheBaseDoes) {
  // 1080 is 0x0438, so the first sub-id report below carries it as 0x38, 0x04, followed by 1 for
  // the autocenter and 0 for the switch function, which has no stored value yet.
  m_pWorld->HardwareDwordSet(m_Base, FSWideFromUtf8("WheelRotation"), 1080);
  m_pWorld->HardwareDwordSet(m_Base, FSWideFromUtf8("AutoCenterSpring"), 1);
  FS_HANDLE hMain = Open(FS_SIM_COLLECTION_MAIN);
  FS_HANDLE hExt = Open(FS_SIM_COLLECTION_EXTENDED);
  const auto Read = [&](FS_HANDLE hFile, uint32_t Size) {
    std::vector<uint8_t> Buffer(Size);
    uint32_t Count = 0;
    EXPECT_TRUE(m_pWorld->FileIo().FileRead(hFile, Buffer.data(), Size, &Count));
    return Buffer;
  };
  const auto Dword = [&](const char* pName) {
    uint32_t Value = 0;
    EXPECT_TRUE(m_pWorld->HardwareDwordGet(m_Base, FSWideFromUtf8(pName), &Value));
    return Value;
  };

  // Sub-id 1 before anything was set: what the base had stored, as the
  // driver recorded it; then with the range and switch function set.
  ASSERT_TRUE(Write(hMain, Report({0x01, 0xF8, 0x09, 0x01, 0x06, 0xFF, 0x01}, 8)));
  EXPECT_EQ(Report({0x01, 0x01, 0x38, 0x04, 0x01, 0x00}, 8), Read(hMain, 8));
  ASSERT_TRUE(Write(hMain, Report({0x01, 0xF8, 0x81, 0x1C, 0x02}, 8)));
  ASSERT_TRUE(Write(hMain, Report({0x01, 0xF5}, 8)));
  ASSERT_TRUE(Write(hMain, Report({0x01, 0xF8, 0x09, 0x01, 0x16, 0x04}, 8)));
  ASSERT_TRUE(Write(hMain, Report({0x01, 0xF8, 0x09, 0x01, 0x06, 0xFF, 0x01}, 8)));
  // 0x1C, 0x02 is 0x021C, or 540 degrees; after it come the autocenter, now 0, and the switch
  // function 4.
  EXPECT_EQ(Report({0x01, 0x01, 0x1C, 0x02, 0x00, 0x04}, 8), Read(hMain, 8));
  // The commands also change the stored values, so the range set above replaces the 1080 put there
  // at the start.
  EXPECT_EQ(540u, Dword("WheelRotation"));
  EXPECT_EQ(0u, Dword("AutoCenterSpring"));
  EXPECT_EQ(4u, Dword("MPSFunction"));
  EXPECT_EQ(1, State().ReportSubId);
  // The ordinary report again, and a sub-id the base has no report for:
  // nothing answered.
  ASSERT_TRUE(Write(hMain, Report({0x01, 0xF8, 0x09, 0x01, 0x06, 0x00, 0x00}, 8)));
  ASSERT_TRUE(Write(hMain, Report({0x01, 0xF8, 0x09, 0x01, 0x06, 0xFF, 0x09}, 8)));
  EXPECT_EQ(0u, m_pWorld->HandleReportsQueuedGet(hMain));
  // Two reports for the two sub-id 1 triggers; neither the ordinary trigger nor sub-id 9 added
  // one.
  EXPECT_EQ(2u, State().SubIdReportsSent);

  // Operating hours: the trigger is ignored while the reports are off.
  m_pWorld->ModelGet<FSSimDeviceModelWheelBase>(m_Base)->OperatingHoursSet(0x01020304);
  ASSERT_TRUE(Write(hExt, Report({0xFF, 0x07, 0x02}, 64)));
  EXPECT_EQ(0u, m_pWorld->HandleReportsQueuedGet(hExt));
  // Byte 3 is the switch: 0xFF turns the reports on and 0x00, further down, turns them off.
  ASSERT_TRUE(Write(hExt, Report({0xFF, 0x07, 0x01, 0xFF}, 64)));
  ASSERT_TRUE(Write(hExt, Report({0xFF, 0x07, 0x02}, 64)));
  // The hours follow the three header bytes low byte first, so 0x01020304 reads 0x04, 0x03, 0x02,
  // 0x01.
  EXPECT_EQ(Report({0xFF, 0x07, 0x02, 0x04, 0x03, 0x02, 0x01}, 64), Read(hExt, 64));
  ASSERT_TRUE(Write(hExt, Report({0xFF, 0x07, 0x01, 0x00}, 64)));
  ASSERT_TRUE(Write(hExt, Report({0xFF, 0x07, 0x02}, 64)));
  EXPECT_EQ(0u, m_pWorld->HandleReportsQueuedGet(hExt));
  // Three triggers were written, but only the one sent while the reports were on counts.
  EXPECT_EQ(1u, State().OperatingHoursReportsSent);
  EXPECT_EQ(FS_SIM_SWITCH_OFF, State().OperatingHoursReports);

  // The pedals' commands that share the switch function's and the clutch's
  // bytes are not taken for them.
  ASSERT_TRUE(Write(hMain, Report({0x01, 0xF8, 0x09, 0x01, 0x16, 0x50, 0xFF}, 8)));
  ASSERT_TRUE(Write(hMain, Report({0x01, 0xF8, 0x09, 0x01, 0x17, 0x00}, 8)));
  // Still the 4 set earlier in this test, and the bite point is still unset at -1.
  EXPECT_EQ(4, State().MpsFunction);
  EXPECT_EQ(-1, State().ClutchBitePoint);
  m_pWorld->FileIo().FileClose(hMain);
  m_pWorld->FileIo().FileClose(hExt);
}

}  // namespace
