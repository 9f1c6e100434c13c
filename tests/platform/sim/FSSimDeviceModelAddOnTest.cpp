#include "platform/sim/FSSimDeviceModelAddOn.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "device/FSDeviceAddOn.h"
#include "platform/sim/FSSimDeviceModelHandbrake.h"
#include "platform/sim/FSSimDeviceModelPedals.h"
#include "platform/sim/FSSimDeviceModelShifter.h"
#include "support/FSDeviceTestSupport.h"
#include "support/FSSimFixture.h"
#include "transport/IFSCmdUsbHid.h"

namespace {

constexpr uint32_t kReadWrite = FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE;
constexpr uint32_t kShare = FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE;
const std::vector<uint8_t> kTrigger = {0x00, 0xF8, 0x09, 0x01, 0x06, 0x00, 0x00, 0x00};

// The state report with the given bytes set.
std::vector<uint8_t> StateReport(const std::vector<std::pair<size_t, uint8_t>>& Bytes) {
  std::vector<uint8_t> Report(FS_SIM_ADDON_REPORT_SIZE, 0);
  for (const auto& Byte : Bytes) Report.at(Byte.first) = Byte.second;
  return Report;
}

// One add-on, what a person does to it, the state report that follows and
// how many triggers its state shows.
struct FSAddOnCase {
  const char* Name;
  uint16_t ProductId;
  std::function<void(FSSimWorld&, int)> Act;
  std::vector<uint8_t> Expected;
  std::function<uint32_t(const FSSimWorld&, int)> TriggersGet;
};

template <typename FModel>
uint32_t Triggers(const FSSimWorld& World, int Device) {
  return World.ModelGet<FModel>(Device)->VisibleStateGet().ReportTriggers;
}

const uint8_t kCalibrated = FS_SIM_ADDON_STATUS_CALIBRATED;

std::vector<FSAddOnCase> Cases() {
  return {
      {"pedals pressed", 0x6205,
       [](FSSimWorld& World, int Device) {
         World.ModelGet<FSSimDeviceModelPedals>(Device)->PedalsSet(0x1234, 0x5678, 0x9ABC);
       },
       StateReport({{1, 0x34}, {2, 0x12}, {3, 0x78}, {4, 0x56}, {5, kCalibrated}, {6, 0xBC},
                    {7, 0x9A}}),
       Triggers<FSSimDeviceModelPedals>},
      {"pedals not calibrated", 0x183B,
       [](FSSimWorld& World, int Device) {
         World.ModelGet<FSSimDeviceModelPedals>(Device)->CalibratedSet(false);
       },
       StateReport({}), Triggers<FSSimDeviceModelPedals>},
      {"shifter in third, sequential", 0x1A92,
       [](FSSimWorld& World, int Device) {
         auto pShifter = World.ModelGet<FSSimDeviceModelShifter>(Device);
         pShifter->SequentialSet(true);
         pShifter->GearSet(3);
       },
       StateReport({{1, 3}, {5, kCalibrated | FS_SIM_ADDON_STATUS_SEQUENTIAL}}),
       Triggers<FSSimDeviceModelShifter>},
      {"handbrake pulled", 0x1A93,
       [](FSSimWorld& World, int Device) {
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
    FS_HANDLE hMain = Io.FileCreate(m_pWorld->InterfacePathGet(Device, 1).c_str(), kReadWrite,
                                    kShare, FS_SYS_OPEN_EXISTING, 0);
    const auto Read = [&] {
      std::vector<uint8_t> Buffer(FS_SIM_ADDON_REPORT_SIZE);
      uint32_t Count = 0;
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
    ASSERT_GE(Queued, 1u);
    while (--Queued > 0) Read();
    EXPECT_EQ(Case.Expected, Read());

    // Other commands are not answered; the trigger is, with the same state.
    Write({0x00, 0xF8, 0x09, 0x01, 0x07, 0, 0, 0});
    EXPECT_EQ(0u, m_pWorld->HandleReportsQueuedGet(hMain));
    EXPECT_EQ(0u, Case.TriggersGet(*m_pWorld, Device));
    Write(kTrigger);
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
    EXPECT_EQ(1u, Case.TriggersGet(*m_pWorld, Device));
    IFSCmdUsbHid* pChannel = nullptr;
    ASSERT_EQ(0, pAddOn->QueryInterface(FS_INTERFACETYPE_USB_HID,
                                        reinterpret_cast<void**>(&pChannel)));
    // The 32-byte state read of the add-ons gets the answer.
    std::vector<uint8_t> Buffer(FS_SIM_ADDON_REPORT_SIZE, 0xEE);
    uint32_t Count = 0;
    ASSERT_TRUE(pChannel->Read(Buffer.data(), FS_SIM_ADDON_REPORT_SIZE, &Count, nullptr, 0));
    EXPECT_EQ(FS_SIM_ADDON_REPORT_SIZE, Count);
    EXPECT_EQ(Case.Expected, Buffer);
    pAddOn->Release();
  }
}

}  // namespace
