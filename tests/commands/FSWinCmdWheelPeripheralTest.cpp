/*
 * Checks the wheel peripheral commands against a simulated world of pedals, shifters, handbrakes
 * and wheel bases. A test adds a device, builds it, takes the command object from the device's
 * interface query and calls it; the outcome is then read from the world's logs of writes, reads
 * and driver requests, its registry, its device models or the trace. Writes are queued, so a test
 * sends a marker record behind its commands and waits for it before comparing. Peripherals and
 * devices are reference counted and have to be given back, and their teardown waited for, before
 * the world goes.
 */
#include "commands/FSWinCmdWheelPeripheral.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "config/FSFilterDriver.h"
#include "device/FSDeviceBaseCommon.h"
#include "platform/FSWideString.h"
#include "platform/sim/FSSimDeviceModelPedals.h"
#include "platform/sim/FSSimDeviceModelShifter.h"
#include "support/FSDeviceTestSupport.h"
#include "support/FSSimFixture.h"
#include "transport/IFSCmdUsbHid.h"

namespace {

// An upper bound for waits that normally end much sooner; it is spent in full only when something
// expected does not happen.
constexpr uint32_t kWaitMs = 10000;
// A record no command makes: queued behind a test's commands.
constexpr uint8_t kMarker = 0xEE;
const FSWString kBrakeKey = FSWideFromUtf8("SOFTWARE\\Raduvid Rezev AG\\ZEZ");
const FSWString kBrakeValue = FSWideFromUtf8("BrakeMultiplier");

typedef std::vector<uint8_t> FSBytes;

// A device of the world: pedals, shifter or handbrake by product id, or the
// direct-drive base 0x0006 with the driver's wheel type code (0: none).
struct FS_TEST_DEVICE {
  const char* Name;
  uint16_t ProductId;
  // Also picks the way the device is built: a nonzero code gets the direct-drive values and the
  // wheel builder, zero goes to the add-on builder.
  uint32_t WheelTypeCode;
};

const FS_TEST_DEVICE kAnalog = {"pedals model 2", 0x1839, 0};
const FS_TEST_DEVICE kPedals3 = {"pedals model 3", 0x183B, 0};
const FS_TEST_DEVICE kPedals4 = {"pedals model 4", 0x6204, 0};
const FS_TEST_DEVICE kPedals5 = {"pedals model 5", 0x6205, 0};
const FS_TEST_DEVICE kPedals6 = {"pedals model 6", 0x1A95, 0};
const FS_TEST_DEVICE kPedals7 = {"pedals model 7", 0x6206, 0};
const FS_TEST_DEVICE kShifter = {"shifter", 0x1A92, 0};
const FS_TEST_DEVICE kHandbrake = {"handbrake", 0x1A93, 0};
// With code 0 it is built as an add-on like the pedals, so it shows what a product id of no listed
// kind gets.
const FS_TEST_DEVICE kUnknown = {"unknown kind", 0x0003, 0};
// Driver codes 2 and 4 to 7 are the wheel types 3 to 7; 15 is type 14.
const FS_TEST_DEVICE kBase3 = {"wheel base type 3", 0x0006, 2};
const FS_TEST_DEVICE kBase4 = {"wheel base type 4", 0x0006, 4};
const FS_TEST_DEVICE kBase5 = {"wheel base type 5", 0x0006, 5};
const FS_TEST_DEVICE kBase6 = {"wheel base type 6", 0x0006, 6};
const FS_TEST_DEVICE kBase7 = {"wheel base type 7", 0x0006, 7};
const FS_TEST_DEVICE kBase14 = {"wheel base type 14", 0x0006, 15};

// Keeps what Build makes until TearDown. A test that gives an object back itself must first take
// it out of these lists, or it would be given back twice.
class FSWinCmdWheelPeripheralTest : public FSSimFixture {
 protected:
  void TearDown() override {
    // A peripheral holds a reference on its device, so both the Destroy here and the Release below
    // are needed before a device can close.
    for (IFSCmdWheelPeripheral* pPeripheral : m_Peripherals) pPeripheral->Destroy();
    for (IFSDevice* pDevice : m_Devices) pDevice->Release();
    // Teardown may still be running after the last Release. It has to finish before the base
    // fixture takes down the world the devices use.
    EXPECT_TRUE(FSDeviceBaseCommon::TeardownsRunningWait(kWaitMs));
    FSSimFixture::TearDown();
  }

  // Adds the device to the world and builds it; its commands come from the
  // device's own interface query.
  IFSCmdWheelPeripheral* Build(const FS_TEST_DEVICE& Device, int* pNumber = nullptr) {
    const int Number = m_pWorld->DeviceAdd(Device.ProductId);
    // The values go in before the device is built, because the build reads the wheel type from
    // them. WheelType is written last so that the code of the case is the one that stands.
    if (Device.WheelTypeCode != 0) {
      FSTestDirectDriveValuesSet(*m_pWorld, Number);
      m_pWorld->HardwareDwordSet(Number, FSWideFromUtf8("WheelType"), Device.WheelTypeCode);
    }
    IFSDevice* pDevice = nullptr;
    if (Device.WheelTypeCode != 0)
      pDevice = FSTestWheelBuild(*m_pWorld, Number);
    else
      pDevice = FSTestAddOnBuild(*m_pWorld, Number);
    // Listed at once, so that TearDown releases the device even if the query below fails.
    // WritesSettled also relies on the newest device being last.
    m_Devices.push_back(pDevice);
    IFSCmdWheelPeripheral* pPeripheral = nullptr;
    EXPECT_EQ(FS_ERROR_SUCCESS,
              pDevice->QueryInterface(FS_INTERFACETYPE_WHEEL_PERIPHERAL,
                                      reinterpret_cast<void**>(&pPeripheral)));
    m_Peripherals.push_back(pPeripheral);
    if (pNumber != nullptr) *pNumber = Number;
    // What building wrote is not the test's.
    m_pWorld->WriteLogClear();
    m_pWorld->FilterDriverLogClear();
    return pPeripheral;
  }

  // Writes of Device once what was queued before this call is written (a
  // marker record queued behind them shows it); the log is cleared after.
  std::vector<FSBytes> WritesSettled(int Device) {
    // The channel comes from the device built last, so Device must be that device's number; for
    // another one the marker would not show up and the wait would time out.
    IFSCmdUsbHid* pChannel = nullptr;
    EXPECT_EQ(FS_ERROR_SUCCESS, m_Devices.back()->QueryInterface(
                                    FS_INTERFACETYPE_USB_HID, reinterpret_cast<void**>(&pChannel)));
    FS_HID_COMMAND Marker;
    std::memset(&Marker, 0, sizeof(Marker));
    // Byte 1 is where the commands put their first byte, such as 0xF8, 0x15 or 0xFA, so 0xEE there
    // cannot be mistaken for one of them.
    Marker.u.Raw[1] = kMarker;
    EXPECT_TRUE(pChannel->HidSendCommand(&Marker));
    // Records are written in the order they were queued, so once the marker is in the log,
    // whatever was queued before it is there too.
    EXPECT_TRUE(m_pWorld->WriteLogWait(
        [Device](const FS_SIM_WRITE_LOG& Log) {
          for (const FS_SIM_WRITE& Write : Log.Entries())
            if (Write.Device == Device && Write.Bytes[1] == kMarker) return true;
          return false;
        },
        kWaitMs));
    std::vector<FSBytes> Out;
    // Writes of other devices and the marker itself are left out; the rest keeps its order, which
    // lets callers compare whole sequences.
    for (const FS_SIM_WRITE& Write : m_pWorld->WriteLogGet())
      if (Write.Device == Device && Write.Bytes[1] != kMarker) Out.push_back(Write.Bytes);
    m_pWorld->WriteLogClear();
    return Out;
  }
  // "BrakeMultiplier" as stored; 0xDEADBEEF when there is none.
  uint32_t BrakeMultiplier() const {
    FS_REGISTRY_VALUE Value;
    // A value that is missing or not four bytes long gives the marker number. Multipliers run from
    // 0 to 100 here, so the two cannot be confused.
    if (!m_pWorld->Registry().ValueRead(FS_SYS_HKEY_LOCAL_MACHINE, kBrakeKey, kBrakeValue,
                                        &Value) ||
        Value.Data.size() != 4)
      return 0xDEADBEEF;
    uint32_t Number = 0;
    // Lowest byte first: the stored bytes 46 00 00 00 (hex) give 0x46, which is 70.
    for (size_t i = 0; i < 4; ++i) Number |= static_cast<uint32_t>(Value.Data[i]) << (8 * i);
    return Number;
  }

  std::vector<IFSDevice*> m_Devices;
  std::vector<IFSCmdWheelPeripheral*> m_Peripherals;
};

// Builds the expected 8-byte report: the id, the given bytes, then zeros. At most seven bytes fit
// behind the id. Report(0, {0x14}) is 00 14 followed by six zeros.
FSBytes Report(uint8_t ReportId, std::initializer_list<uint8_t> Bytes) {
  FSBytes Out(8, 0);
  Out[0] = ReportId;
  size_t i = 1;
  for (uint8_t Byte : Bytes) Out[i++] = Byte;
  return Out;
}

// One operation on one device and the one report the device receives.
struct FS_COMMAND_CASE {
  FS_TEST_DEVICE Device;
  const char* Operation;
  // Checks the command's own answer where it has one; the report that arrives is compared
  // afterwards by the test.
  std::function<void(IFSCmdWheelPeripheral*)> Run;
  FSBytes Expected;
};

TEST_F(FSWinCmdWheelPeripheralTest, EachCommandTakesTheLayoutOfItsDeviceKindAndModel) {
  // Most kinds take F8 09 01 15, and model 2 pedals add both arguments. Model 6 pedals have a
  // short form, where a second argument of 7 gives 0x21 and 0 gives 0x20. Wheel bases put an extra
  // 01 before the arguments.
  const auto Axis = [](uint8_t A, uint8_t B) {
    // Captured by copy, because the returned lambda runs long after A and B have gone out of
    // scope. The makers below do the same.
    return [=](IFSCmdWheelPeripheral* p) { EXPECT_TRUE(p->AxisCalibrate(A, B)); };
  };
  // The mode is added to 0x13 and cut to a byte: 0 gives 0x13, 1 gives 0x14, and 0xF0 gives 0x103,
  // of which 0x03 is sent. Model 6 pedals and the type 6 base send that byte without the F8 09 01
  // prefix.
  const auto Mode = [](uint8_t M) {
    return [=](IFSCmdWheelPeripheral* p) { EXPECT_TRUE(p->CalibrationModeSet(M)); };
  };
  // The gear follows 0xF8 directly and has the same form on pedals, shifter and base; only the
  // report id differs.
  const auto Gear = [](uint8_t G) {
    return [=](IFSCmdWheelPeripheral* p) { EXPECT_TRUE(p->GearCalibrate(G)); };
  };
  // The byte sent is gain / step + 1. The step is 10 for model 4 pedals and the type 4 base, and 5
  // for the others listed: 37 / 5 + 1 is 8, and 50 / 10 + 1 is 6. A gain of 250 gives 11 and not
  // 26, because it is cut to 100 first.
  const auto Brake = [](uint32_t G) {
    return [=](IFSCmdWheelPeripheral* p) { EXPECT_TRUE(p->BrakeGainSet(G)); };
  };
  // This command and the trigger return nothing, so the report is the only evidence that they
  // worked.
  const auto Bootloader = [](IFSCmdWheelPeripheral* p) { p->BootloaderModeSet(); };
  const auto Trigger = [](IFSCmdWheelPeripheral* p) { p->UsbReportTrigger(); };
  const std::vector<FS_COMMAND_CASE> Cases = {
      {kAnalog, "axis 3 7", Axis(3, 7), Report(0, {0xF8, 0x09, 0x01, 0x15, 0x03, 0x07})},
      {kPedals6, "axis 3 7", Axis(3, 7), Report(0, {0x15, 0x21})},
      {kPedals6, "axis 3 0", Axis(3, 0), Report(0, {0x15, 0x20})},
      {kShifter, "axis 3 7", Axis(3, 7), Report(0, {0xF8, 0x09, 0x01, 0x15})},
      {kHandbrake, "axis 3 7", Axis(3, 7), Report(0, {0xF8, 0x09, 0x01, 0x15})},
      {kUnknown, "axis 3 7", Axis(3, 7), Report(0, {0xF8, 0x09, 0x01, 0x15})},
      {kBase14, "axis 3 7", Axis(3, 7), Report(1, {0xF8, 0x09, 0x01, 0x15, 0x01, 0x03, 0x07})},
      // The kind decides before the model: a type 6 base keeps its own form.
      {kBase6, "axis 3 7", Axis(3, 7), Report(1, {0xF8, 0x09, 0x01, 0x15, 0x01, 0x03, 0x07})},
      {kPedals5, "mode 1", Mode(1), Report(0, {0xF8, 0x09, 0x01, 0x14})},
      {kPedals6, "mode 1", Mode(1), Report(0, {0x14})},
      {kBase6, "mode 1", Mode(1), Report(1, {0x14})},
      {kShifter, "mode 0", Mode(0), Report(0, {0xF8, 0x09, 0x01, 0x13})},
      {kBase14, "mode 1", Mode(1), Report(1, {0xF8, 0x09, 0x01, 0x14})},
      {kPedals5, "mode 0xF0 (low 8 bits)", Mode(0xF0), Report(0, {0xF8, 0x09, 0x01, 0x03})},
      {kShifter, "gear 4", Gear(4), Report(0, {0xF8, 0x04})},
      {kPedals6, "gear 9", Gear(9), Report(0, {0xF8, 0x09})},
      {kBase14, "gear 1", Gear(1), Report(1, {0xF8, 0x01})},
      {kPedals5, "bootloader", Bootloader, Report(0, {0xF8, 0x09, 0x01, 0xFF})},
      {kPedals6, "bootloader", Bootloader, Report(0, {0xFA, 0x5F})},
      {kShifter, "bootloader", Bootloader, Report(0, {0xFA, 0x5F})},
      {kHandbrake, "bootloader", Bootloader, Report(0, {0xFA, 0x5F})},
      {kBase6, "bootloader", Bootloader, Report(1, {0xFA, 0x5F})},
      {kBase14, "bootloader", Bootloader, Report(1, {0xF8, 0x09, 0x01, 0xFF})},
      {kPedals4, "brake 250", Brake(250), Report(0, {0xF8, 0x09, 0x01, 0x16, 11, 0xFF})},
      {kPedals5, "brake 0", Brake(0), Report(0, {0xF8, 0x09, 0x01, 0x16, 1, 0xFF})},
      {kPedals7, "brake 37", Brake(37), Report(0, {0xF8, 0x09, 0x01, 0x16, 8, 0xFF})},
      {kBase4, "brake 50", Brake(50), Report(1, {0xF8, 0x09, 0x01, 0x16, 6, 0xFF})},
      {kBase5, "brake 100", Brake(100), Report(1, {0xF8, 0x09, 0x01, 0x16, 21, 0xFF})},
      {kBase7, "brake 50", Brake(50), Report(1, {0xF8, 0x09, 0x01, 0x16, 11, 0xFF})},
      {kShifter, "trigger", Trigger, Report(0, {0xF8, 0x09, 0x01, 0x06})},
      {kBase14, "trigger", Trigger, Report(1, {0xF8, 0x09, 0x01, 0x06})},
  };
  for (const FS_COMMAND_CASE& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Device.Name) + ": " + Case.Operation);
    int Device = -1;
    IFSCmdWheelPeripheral* pPeripheral = Build(Case.Device, &Device);
    Case.Run(pPeripheral);
    // The whole list is compared, so a second report or a missing one fails the case as surely as
    // wrong bytes do.
    EXPECT_EQ(std::vector<FSBytes>({Case.Expected}), WritesSettled(Device));
  }
}

// Brake gain by model: what the set answers, what reaches the device, the
// registry and the filter driver, and what the get answers then.
struct FS_BRAKE_CASE {
  FS_TEST_DEVICE Device;
  uint32_t Gain;
  bool bSet;
  std::vector<FSBytes> Sent;  // bracketing reports included
  // The registry models store 100 minus the gain: 30 becomes 70, and 100 becomes 0.
  uint32_t Multiplier;        // 0xDEADBEEF: not written
  size_t Reloads;
  // Registry models answer the stored multiplier, not the gain that was set. Command models answer
  // one step below zero, -10 or -5, and models without a brake gain answer -1.
  int32_t Get;
};

TEST_F(FSWinCmdWheelPeripheralTest, BrakeGainGoesByRegistryOrCommandAsTheModelDemands) {
  // The pair of reports the registry models send around the reload request: all 0xFF, then all
  // zero. Pedals use report id 0 and the wheel base id 1, so the base spells out its own pair.
  const FSBytes kOpen = Report(0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const FSBytes kClose = Report(0, {});
  const std::vector<FS_BRAKE_CASE> Cases = {
      {kAnalog, 50, false, {}, 0xDEADBEEF, 0, -1},
      {kPedals3, 30, true, {kOpen, kClose}, 70, 1, 70},
      {kPedals4, 250, true, {Report(0, {0xF8, 0x09, 0x01, 0x16, 11, 0xFF})}, 0xDEADBEEF, 0, -10},
      {kPedals5, 0, true, {Report(0, {0xF8, 0x09, 0x01, 0x16, 1, 0xFF})}, 0xDEADBEEF, 0, -5},
      {kPedals6, 50, false, {}, 0xDEADBEEF, 0, -1},
      {kPedals7, 100, true, {Report(0, {0xF8, 0x09, 0x01, 0x16, 21, 0xFF})}, 0xDEADBEEF, 0, -5},
      // A wheel base of type 3 keeps it in the registry as model 3 pedals do.
      {kBase3, 100, true, {Report(1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), Report(1, {})},
       0, 1, 0},
      {kBase14, 50, false, {}, 0xDEADBEEF, 0, -1},
  };
  for (const FS_BRAKE_CASE& Case : Cases) {
    SCOPED_TRACE(Case.Device.Name);
    // All cases share one registry. Without this, the 70 written for model 3 pedals would still be
    // there for model 4, which must leave the value unwritten.
    m_pWorld->Registry().ValueDelete(FS_SYS_HKEY_LOCAL_MACHINE, kBrakeKey, kBrakeValue);
    int Device = -1;
    IFSCmdWheelPeripheral* pPeripheral = Build(Case.Device, &Device);
    EXPECT_EQ(Case.bSet, pPeripheral->BrakeGainSet(Case.Gain));
    EXPECT_EQ(Case.Sent, WritesSettled(Device));
    EXPECT_EQ(Case.Multiplier, BrakeMultiplier());
    const auto Reloads = m_pWorld->FilterDriverLogGet();
    // Stops the test on a wrong count, so the loop below does not run over requests that were not
    // expected.
    ASSERT_EQ(Case.Reloads, Reloads.size());
    for (const FS_SIM_IOCTL& Reload : Reloads) {
      EXPECT_EQ(FS_FILTER_IOCTL_PEDAL_SETTINGS_RELOAD, Reload.Code);
      EXPECT_EQ(Device, Reload.Device);  // the bracketing reports named it
      EXPECT_TRUE(Reload.bSucceeded);
    }

    // The same gain again changes nothing and answers true.
    m_pWorld->WriteLogClear();
    m_pWorld->FilterDriverLogClear();
    // Models that refuse the gain refuse it again, so the answer expected is that of the case and
    // not a plain true.
    EXPECT_EQ(Case.bSet, pPeripheral->BrakeGainSet(Case.Gain));
    EXPECT_TRUE(WritesSettled(Device).empty());
    EXPECT_TRUE(m_pWorld->FilterDriverLogGet().empty());

    // The get: two triggers on the command models, nothing sent otherwise.
    m_pWorld->WriteLogClear();
    EXPECT_EQ(Case.Get, pPeripheral->BrakeGainGet());
    // Only the command models in the table answer -10 or -5, so the expected answer tells which
    // cases send triggers. Model 3 pedals answer 70 and send nothing.
    const size_t Triggers = Case.Get == -10 || Case.Get == -5 ? 2 : 0;
    EXPECT_EQ(Triggers, WritesSettled(Device).size());
  }
}

TEST_F(FSWinCmdWheelPeripheralTest, AGetResetsTheSuppressionOfTheCommandModels) {
  int Device = -1;
  IFSCmdWheelPeripheral* pPeripheral = Build(kPedals5, &Device);
  // The remembered command value is not part of the interface, so the test looks at the class
  // itself.
  auto* pImpl = static_cast<FSWinCmdWheelPeripheral*>(pPeripheral);
  EXPECT_EQ(FSWinCmdWheelPeripheral::FS_BRAKE_GAIN_NONE, pImpl->CurrentBrakeGainGet());
  const FSBytes kBrake = Report(0, {0xF8, 0x09, 0x01, 0x16, 11, 0xFF});
  const FSBytes kTrigger = Report(0, {0xF8, 0x09, 0x01, 0x06});
  ASSERT_TRUE(pPeripheral->BrakeGainSet(50));
  // What is remembered is the byte sent, 50 / 5 + 1, and not the gain. That is why 52 counts as
  // the same setting below.
  EXPECT_EQ(11, pImpl->CurrentBrakeGainGet());
  ASSERT_TRUE(pPeripheral->BrakeGainSet(52));  // 52 / 5 + 1 is 11 too: not sent
  EXPECT_EQ(std::vector<FSBytes>({kBrake}), WritesSettled(Device));
  EXPECT_EQ(-5, pPeripheral->BrakeGainGet());
  // The lowest byte a set can send is 1, for gain 0, so a remembered 0 matches no gain and the
  // next set is sent whatever it is.
  EXPECT_EQ(0, pImpl->CurrentBrakeGainGet());
  ASSERT_TRUE(pPeripheral->BrakeGainSet(50));  // sent again
  EXPECT_EQ(std::vector<FSBytes>({kTrigger, kTrigger, kBrake}), WritesSettled(Device));
  // The pedals felt it.
  EXPECT_EQ(11u, m_pWorld->ModelGet<FSSimDeviceModelPedals>(Device)->VisibleStateGet().BrakeForce);
}

TEST_F(FSWinCmdWheelPeripheralTest, ARegistryValueThatCannotBeWrittenIsTriedAgainNextTime) {
  TraceMaskSet(0x2);
  IFSCmdWheelPeripheral* pPeripheral = Build(kPedals3);
  m_pWorld->Registry().MachineWriteDeniedSet(true);
  EXPECT_FALSE(pPeripheral->BrakeGainSet(30));
  EXPECT_TRUE(TraceContains("FSWinCmdWheelPeripheral::BrakeGainSet RegistrySettingSet failed!"));
  // The driver is asked to reload only after the value has been written, so a refused write must
  // leave its log empty.
  EXPECT_TRUE(m_pWorld->FilterDriverLogGet().empty());
  // Mended: the refused value was not remembered, so the same gain is
  // written once it can be.
  m_pWorld->Registry().MachineWriteDeniedSet(false);
  EXPECT_TRUE(pPeripheral->BrakeGainSet(30));
  EXPECT_EQ(70u, BrakeMultiplier());
  // The log was not cleared between the two attempts, so a count of one covers both: the refused
  // attempt asked for no reload.
  EXPECT_EQ(1u, FSTestFilterRequestCount(*m_pWorld, FS_FILTER_IOCTL_PEDAL_SETTINGS_RELOAD));
  EXPECT_EQ(70, pPeripheral->BrakeGainGet());
}

TEST_F(FSWinCmdWheelPeripheralTest, WithoutTheFilterDriverTheValueIsWrittenButNotReloaded) {
  TraceMaskSet(0x1);
  m_pWorld->FilterDriverPresentSet(false);
  int Device = -1;
  IFSCmdWheelPeripheral* pPeripheral = Build(kPedals3, &Device);
  // The set succeeds once the registry holds the value; a missing driver is only traced.
  EXPECT_TRUE(pPeripheral->BrakeGainSet(0));
  EXPECT_EQ(100u, BrakeMultiplier());
  EXPECT_TRUE(WritesSettled(Device).empty());  // no driver: no bracket either
  EXPECT_TRUE(TraceContains("PrivateControlDeviceRegistryReload ERROR: Can't open"));

  // A driver that refuses the request: bracketed all the same, and traced.
  m_pWorld->FilterDriverPresentSet(true);
  m_pWorld->FilterDriverFaultSet(FS_FILTER_IOCTL_PEDAL_SETTINGS_RELOAD, FS_SYS_ERROR_ACCESS_DENIED);
  // The gain must differ from the 0 set above. The same one would be taken as already set, and
  // neither the bracket nor the request would be seen.
  EXPECT_TRUE(pPeripheral->BrakeGainSet(10));
  EXPECT_EQ(90u, BrakeMultiplier());
  EXPECT_EQ(2u, WritesSettled(Device).size());
  // The 5 at the end is the system's code for access denied, as set in the fault above.
  EXPECT_TRUE(TraceContains("IOCTL_FW_FILTER_USB_REGISTRY_SETTINGS_RELOAD,...) failed! 5"));
  EXPECT_TRUE(TraceContains("Filter USB driver may not be installed yet."));
}

// Byte 5 of the report the device sends next, and what the two reads make
// of it.
TEST_F(FSWinCmdWheelPeripheralTest, TheShifterReadsTakeTheirBitsFromTheNextReport) {
  int Device = -1;
  IFSCmdWheelPeripheral* pPeripheral = Build(kShifter, &Device);
  bool bValue = false;
  // The answer to the trigger written when the device was built comes first.
  ASSERT_TRUE(pPeripheral->IsShifterModeH(&bValue));
  // A report left over here would answer the first case and shift every later one by a report.
  ASSERT_EQ(0u, m_pWorld->InputReportsQueuedGet(Device, FS_SIM_COLLECTION_MAIN));
  // Two bits of the status count, and each is read inverted: 0x20 clear means H-pattern, 0x10
  // clear means calibration is required. 0xCF has every other bit set and still reads like 0x00.
  const struct {
    uint8_t Status;
    bool bModeH;
    bool bCalibrationRequired;
  } kCases[] = {{0x00, true, true}, {0x10, true, false}, {0x20, false, true},
                {0x30, false, false}, {0xCF, true, true}, {0xFF, false, false}};
  for (const auto& Case : kCases) {
    // Cast to int so that the trace shows a number; a uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(Case.Status));
    FSBytes State(FS_SIM_ADDON_REPORT_SIZE, 0);
    State[5] = Case.Status;
    ASSERT_TRUE(m_pWorld->InputReportAdd(Device, FS_SIM_COLLECTION_MAIN, State));
    // Each read takes one report from the queue, so the same state is queued twice, once for each
    // of the two reads.
    ASSERT_TRUE(m_pWorld->InputReportAdd(Device, FS_SIM_COLLECTION_MAIN, State));
    // Preset to the wrong answer, so a read that returns true without storing a value fails the
    // case.
    bValue = !Case.bModeH;
    EXPECT_TRUE(pPeripheral->IsShifterModeH(&bValue));
    EXPECT_EQ(Case.bModeH, bValue);
    bValue = !Case.bCalibrationRequired;
    EXPECT_TRUE(pPeripheral->IsShifterCalibrationRequired(&bValue));
    EXPECT_EQ(Case.bCalibrationRequired, bValue);
  }
  EXPECT_FALSE(pPeripheral->IsShifterModeH(nullptr));
}

TEST_F(FSWinCmdWheelPeripheralTest, TheStatusTheModelShowsIsWhatTheReadsAnswer) {
  int Device = -1;
  IFSCmdWheelPeripheral* pPeripheral = Build(kShifter, &Device);
  auto pShifter = m_pWorld->ModelGet<FSSimDeviceModelShifter>(Device);
  bool bValue = false;
  ASSERT_TRUE(pPeripheral->IsShifterModeH(&bValue));  // the answer to the build's trigger
  EXPECT_TRUE(bValue);
  // No report is queued by hand here: the model sends one when its state changes, and the next
  // read takes it.
  pShifter->SequentialSet(true);
  ASSERT_TRUE(pPeripheral->IsShifterModeH(&bValue));
  EXPECT_FALSE(bValue);
  pShifter->CalibratedSet(false);
  ASSERT_TRUE(pPeripheral->IsShifterCalibrationRequired(&bValue));
  EXPECT_TRUE(bValue);
}

// Mended: a wheel base with the extended collection reads there, where
// reports are 64 bytes long; a 32-byte read would fail as HID fails it.
TEST_F(FSWinCmdWheelPeripheralTest, AWheelBaseIsReadWithABufferItsExtendedReportsFit) {
  int Device = -1;
  IFSCmdWheelPeripheral* pPeripheral = Build(kBase14, &Device);
  FSBytes Extended(FS_SIM_EXTENDED_REPORT_SIZE, 0);
  Extended[0] = 0xFF;
  // Byte 5 holds the status in the extended report too; 0x20 set means sequential, so the answer
  // is false.
  Extended[5] = 0x20;
  ASSERT_TRUE(m_pWorld->InputReportAdd(Device, FS_SIM_COLLECTION_EXTENDED, Extended));
  bool bValue = true;
  EXPECT_TRUE(pPeripheral->IsShifterModeH(&bValue));
  EXPECT_FALSE(bValue);
  const auto Reads = m_pWorld->ReadLogGet();
  // Exactly one read, on the extended collection: the right answer must not come from a retry or
  // from the main collection.
  ASSERT_EQ(1u, Reads.size());
  EXPECT_EQ(FS_SIM_COLLECTION_EXTENDED, Reads[0].Collection);
  EXPECT_TRUE(Reads[0].bSucceeded);
}

// Mended: a report too short to hold the status byte answers nothing.
TEST_F(FSWinCmdWheelPeripheralTest, AReportWithoutAStatusByteIsNoAnswer) {
  TraceMaskSet(0x2);
  // Set up by hand because Build takes only a product id, while this shifter needs its own report
  // lengths.
  FS_SIM_DEVICE_DESC Desc;
  Desc.ProductId = 0x1A92;
  Desc.ReportLengths = {FS_SIM_REPORT_LENGTHS{5, 8}};
  const int Device = m_pWorld->DeviceAdd(Desc);
  FSDeviceAddOn* pShifter = FSTestAddOnBuild(*m_pWorld, Device);
  m_Devices.push_back(pShifter);
  IFSCmdWheelPeripheral* pPeripheral = nullptr;
  ASSERT_EQ(FS_ERROR_SUCCESS, pShifter->QueryInterface(FS_INTERFACETYPE_WHEEL_PERIPHERAL,
                                                       reinterpret_cast<void**>(&pPeripheral)));
  m_Peripherals.push_back(pPeripheral);
  // Five bytes have the indexes 0 to 4, so the status byte at index 5 does not exist, although the
  // read itself succeeds.
  ASSERT_TRUE(m_pWorld->InputReportAdd(Device, FS_SIM_COLLECTION_MAIN, {0x00, 1, 2, 3, 4}));
  bool bValue = false;
  EXPECT_FALSE(pPeripheral->IsShifterCalibrationRequired(&bValue));
  EXPECT_TRUE(TraceContains(
      ">> [FSWinCmdWheelPeripheral::IsShifterCalibrationRequired] failed! 5 == Count"));
}

// A read that waits, and what ends it: a report, an unplug, the object and
// its device given back.
class FSShifterReadTest : public FSWinCmdWheelPeripheralTest {
 protected:
  // Builds the shifter, takes the answer to the build's trigger, and starts
  // a read that waits.
  void ReadStart() {
    m_pPeripheral = Build(kShifter, &m_Device);
    bool bValue = false;
    // Without this the waiting read would get that answer and return at once.
    ASSERT_TRUE(m_pPeripheral->IsShifterModeH(&bValue));
    IFSCmdWheelPeripheral* pPeripheral = m_pPeripheral;
    m_Read = std::async(std::launch::async, [pPeripheral] {
      bool bModeH = false;
      return pPeripheral->IsShifterModeH(&bModeH) ? (bModeH ? 1 : 0) : -1;
    });
    // The test may act only once the read is really waiting; otherwise an unplug or a clock step
    // could come before the read has begun.
    ASSERT_TRUE(m_pWorld->ReadPendingWait(m_Device, FS_SIM_COLLECTION_MAIN, kWaitMs));
  }
  // -1: the read failed; 0 and 1: sequential and H-pattern.
  int ReadEnd() {
    EXPECT_EQ(std::future_status::ready, m_Read.wait_for(std::chrono::milliseconds(kWaitMs)));
    return m_Read.get();
  }

  IFSCmdWheelPeripheral* m_pPeripheral = nullptr;
  int m_Device = -1;
  // A future from std::async waits for its thread when it is destroyed, so the read has to be
  // ended before the fixture goes.
  std::future<int> m_Read;
};

TEST_F(FSShifterReadTest, AShifterSendingOnItsOwnClockEndsTheWaitWhenTheClockIsStepped) {
  // A fatal failure inside ReadStart leaves only that helper; the wrapper makes it end the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(ReadStart());
  auto pShifter = m_pWorld->ModelGet<FSSimDeviceModelShifter>(m_Device);
  // The clock is stopped before the rate is set, so no report can slip out in real time before the
  // count is taken.
  m_pWorld->Clock().ManualSet(true);
  pShifter->ReportRateSet(100);
  const uint64_t Sent = pShifter->VisibleStateGet().StateReports;
  // Time stands still: nothing is sent, the read still waits.
  EXPECT_FALSE(pShifter->StateReportsWait(Sent + 1, 50));
  EXPECT_EQ(1, m_pWorld->ReadsPendingGet(m_Device, FS_SIM_COLLECTION_MAIN));
  // At 100 reports a second one is due every 10 ms, so this step releases exactly one, which the
  // count below confirms.
  ASSERT_TRUE(m_pWorld->Clock().AdvanceMilliseconds(10));
  // The shifter was left in its first state, H-pattern, which the read reports as 1.
  EXPECT_EQ(1, ReadEnd());
  EXPECT_EQ(Sent + 1, pShifter->VisibleStateGet().StateReports);
}

TEST_F(FSShifterReadTest, AShifterUnpluggedWhileAReadWaitsEndsItWithFalse) {
  TraceMaskSet(0x2);
  ASSERT_NO_FATAL_FAILURE(ReadStart());
  m_pWorld->DevicePresentSet(m_Device, false);
  EXPECT_EQ(-1, ReadEnd());
  EXPECT_TRUE(
      TraceContains(">> [FSWinCmdWheelPeripheral::IsShifterModeH] m_pICmdUsbHid->Read failed!"));
}

TEST_F(FSShifterReadTest, TheObjectAndItsDeviceGivenBackWhileAReadWaitsEndIt) {
  ASSERT_NO_FATAL_FAILURE(ReadStart());
  // Given back here: the fixture has nothing left to end.
  m_Peripherals.clear();
  IFSDevice* pDevice = m_Devices.back();
  m_Devices.clear();
  // This drops the peripheral's reference while the read is still inside the call; the device
  // stays open until the Release that follows.
  m_pPeripheral->Destroy();
  pDevice->Release();  // the last reference: the channel closes
  EXPECT_EQ(-1, ReadEnd());
  EXPECT_TRUE(FSDeviceBaseCommon::TeardownsRunningWait(kWaitMs));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet(m_Device));
}

TEST_F(FSWinCmdWheelPeripheralTest, DestroyTracesThenGivesTheDeviceBackLast) {
  TraceMaskSet(0x2);
  IFSCmdWheelPeripheral* pPeripheral = Build(kPedals5);
  IFSDevice* pDevice = m_Devices.back();
  m_Peripherals.clear();
  m_Devices.clear();
  // The same object for every query, with one reference on the device.
  IFSCmdWheelPeripheral* pAgain = nullptr;
  ASSERT_EQ(FS_ERROR_SUCCESS, pDevice->QueryInterface(FS_INTERFACETYPE_WHEEL_PERIPHERAL,
                                                      reinterpret_cast<void**>(&pAgain)));
  // A second query hands out the same object without another reference to give back, so the single
  // Destroy below is enough.
  EXPECT_EQ(pPeripheral, pAgain);
  pDevice->Release();
  EXPECT_GT(m_pWorld->HandlesOpenCountGet(), 0);  // the peripheral holds it
  // Only the lines of the teardown are to be compared, not those from building and querying.
  TraceClear();
  pPeripheral->Destroy();
  EXPECT_TRUE(FSDeviceBaseCommon::TeardownsRunningWait(kWaitMs));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
  const std::vector<std::string> kOrder = {
      "FSWinCmdWheelPeripheral::Destroy",
      "FSWinCmdWheelPeripheral::~FSWinCmdWheelPeripheral exited.",
      "FSDeviceBaseCommon::Release CountRef: 0<<"};
  std::vector<std::string> Order;
  // Matches are gathered in the order they were traced and repeats are kept, so the comparison
  // proves both the order and that each line came once.
  for (const std::string& Line : TraceLines())
    for (const std::string& Wanted : kOrder)
      if (Line.find(Wanted) != std::string::npos) Order.push_back(Wanted);
  EXPECT_EQ(kOrder, Order);
}

TEST_F(FSWinCmdWheelPeripheralTest, WithoutADeviceEveryCommandFails) {
  auto* pPeripheral = new FSWinCmdWheelPeripheral(nullptr);
  bool bValue = false;
  EXPECT_FALSE(pPeripheral->BrakeGainSet(50));
  EXPECT_EQ(-1, pPeripheral->BrakeGainGet());
  EXPECT_FALSE(pPeripheral->CalibrationModeSet(1));
  EXPECT_FALSE(pPeripheral->AxisCalibrate(1, 2));
  EXPECT_FALSE(pPeripheral->GearCalibrate(1));
  EXPECT_FALSE(pPeripheral->IsShifterModeH(&bValue));
  EXPECT_FALSE(pPeripheral->IsShifterCalibrationRequired(&bValue));
  // The one call here that answers true without a device, as it needs nothing from one.
  EXPECT_TRUE(pPeripheral->IsAutoCalibrationMode());
  // These two return nothing; they must simply come back, and the empty write log shows that they
  // sent nothing.
  pPeripheral->UsbReportTrigger();
  pPeripheral->BootloaderModeSet();
  pPeripheral->Destroy();
  EXPECT_TRUE(m_pWorld->WriteLogGet().empty());
}

// A channel that refuses every queued record, as one without memory does.
class FSRefusingChannel : public IFSCmdUsbHid {
 public:
  // Only queued records are refused, while Write reports success, so the failures the test sees
  // come from this method.
  bool HidSendCommand(const FS_HID_COMMAND*) override { return false; }
  bool Write(FS_HID_COMMAND*, uint32_t, uint32_t*, FS_OVERLAPPED*) override { return true; }
  bool Read(uint8_t*, uint32_t, uint32_t*, FS_OVERLAPPED*, uint32_t) override { return false; }
  int32_t QueryInterface(int32_t, void*, void**) override { return 0; }
  int32_t Reserved(uint32_t) override { return 0; }
  // The channel is a member of the pedals and not allocated on its own, so there is nothing to
  // free here.
  void Destroy() override {}
};

// Pedals whose interface query hands out the refusing channel.
class FSRefusingPedals : public FSDeviceAddOn {
 public:
  explicit FSRefusingPedals(const FS_DEVICE_CREATE_PARAMS* pParams) : FSDeviceAddOn(pParams) {}
  int32_t QueryInterface(FS_INTERFACETYPE Type, void** ppInterface) override {
    // Only the channel is replaced; other interfaces still come from the base class.
    if (Type != FS_INTERFACETYPE_USB_HID) return FSDeviceAddOn::QueryInterface(Type, ppInterface);
    *ppInterface = &m_Channel;
    return FS_ERROR_SUCCESS;
  }
  FSRefusingChannel m_Channel;
};

// Mended: a record the channel refuses is a failure, and a brake value
// that was not sent is not remembered.
TEST_F(FSWinCmdWheelPeripheralTest, ARecordTheChannelRefusesIsReportedAsAFailure) {
  TraceMaskSet(0x1);
  // Model 5 sends its brake gain as a command. A model that keeps it in the registry would not
  // show what a refused record does to the remembered value.
  const int Device = m_pWorld->DeviceAdd(0x6205);
  const FS_DEVICE_CREATE_PARAMS Params = FSTestCreateParams(*m_pWorld, Device);
  auto* pPedals = new FSRefusingPedals(&Params);
  // Made directly on the finished pedals, so its query for the channel reaches the override above.
  auto* pPeripheral = new FSWinCmdWheelPeripheral(pPedals);
  EXPECT_FALSE(pPeripheral->AxisCalibrate(1, 2));
  EXPECT_FALSE(pPeripheral->CalibrationModeSet(1));
  EXPECT_FALSE(pPeripheral->GearCalibrate(3));
  EXPECT_FALSE(pPeripheral->BrakeGainSet(50));
  // Had the refused 11 been remembered, a second set to 50 would count as done and nothing would
  // be sent.
  EXPECT_EQ(FSWinCmdWheelPeripheral::FS_BRAKE_GAIN_NONE, pPeripheral->CurrentBrakeGainGet());
  // It returns nothing, so its failure can be seen only in the trace checked below.
  pPeripheral->BootloaderModeSet();
  for (const char* pFailure : {"FSWinCmdWheelPeripheral::AxisCalibrate failed!",
                               "FSWinCmdWheelPeripheral::CalibrationModeSet failed!",
                               "FSWinCmdWheelPeripheral::GearCalibrate failed!",
                               "FSWinCmdWheelPeripheral::PrivateBrakeGainCommandSend failed!",
                               "FSWinCmdWheelPeripheral::BootloaderModeSet HidSendCommand failed!"})
    EXPECT_TRUE(TraceContains(pFailure)) << pFailure;
  // The peripheral uses the channel inside the pedals, so it goes first and the test's own
  // reference on the pedals after it.
  pPeripheral->Destroy();
  pPedals->Release();
  EXPECT_TRUE(FSDeviceBaseCommon::TeardownsRunningWait(kWaitMs));
}

}  // namespace
