/*
 * Keeps the shared add-on state current from two sides, host reports and setter calls, and sends
 * state reports built from it. Incoming commands go to the family's decoder first and then to the
 * shared one, while the family lays out the report through PrivateStateReport. The reporter thread
 * starts once there are both a host and a nonzero rate, in either order, and paces itself on the
 * host's clock. m_Mutex guards state, rate and schedule; the thread gives it up only while it
 * waits.
 */
#include "FSSimDeviceModelAddOn.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace {

constexpr uint8_t kCommandFamily = 0xF8;
constexpr uint8_t kCommandGroup = 0x09;
constexpr uint8_t kCommandSubGroup = 0x01;
constexpr uint8_t kCalibrationModeFirst = 0x13;
constexpr uint8_t kCalibrationModeLast = 0x14;
constexpr uint8_t kAxisCalibration = 0x15;
constexpr uint8_t kAxisCalibrationShortFirst = 0x20;
constexpr uint8_t kAxisCalibrationShortLast = 0x21;
constexpr uint8_t kBootloader = 0xFF;
constexpr uint8_t kBootloaderShort0 = 0xFA;
constexpr uint8_t kBootloaderShort1 = 0x5F;

}  // namespace

// A rate set before attaching takes effect here, since PrivateReporterStart does nothing until
// m_pHost is set.
void FSSimDeviceModelAddOnBase::Attach(IFSSimDeviceHost& Host) {
  FSSimDeviceModelBase::Attach(Host);
  std::lock_guard<std::mutex> Lock(m_Mutex);
  PrivateReporterStart();
}

void FSSimDeviceModelAddOnBase::Detach() {
  // Without a host the thread sends nothing more, and no rate starts one.
  FSSimDeviceModelBase::Detach();
  // Takes m_Mutex itself, so it must not be called with the lock held.
  PrivateReporterStop();
}

void FSSimDeviceModelAddOnBase::ReportReceive(int Collection, const uint8_t* pBytes,
                                              uint32_t Size) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (PrivateIsCommand(Collection, pBytes, Size, FS_SIM_ADDON_REPORT_TRIGGER)) {
    // Counted before the answer, so a trigger counts even if its report is not sent.
    ++PrivateAddOnState().ReportTriggers;
    PrivateStateReportSend();
    return;
  }
  // Every command is an ordinary report; a shorter one means nothing here.
  if (Collection != FS_SIM_COLLECTION_MAIN || Size < FS_SIM_ORDINARY_REPORT_SIZE) return;
  // Both decoders get the bytes after the report id, so their index 0 is byte 1 of the report.
  if (!PrivateReportDecode(pBytes + 1)) PrivateCommandDecode(pBytes + 1);
}

void FSSimDeviceModelAddOnBase::PrivateCommandDecode(const uint8_t* pCommand) {
  FS_SIM_ADDON_STATE& State = PrivateAddOnState();
  // The long form starts with F8 09 01 and has its operation at index 3; otherwise index 0 is the
  // operation.
  const bool bLong = pCommand[0] == kCommandFamily && pCommand[1] == kCommandGroup &&
                     pCommand[2] == kCommandSubGroup;
  // The operation and its arguments, in the long or the short form.
  const uint8_t Operation = bLong ? pCommand[3] : pCommand[0];
  char Line[64];
  // The short form counts only with a zero after it: 14 00 gives 0x14 - 0x13 = mode 1, while 14 05
  // is no calibration command.
  if (Operation >= kCalibrationModeFirst && Operation <= kCalibrationModeLast &&
      (bLong || pCommand[1] == 0)) {
    State.CalibrationMode = Operation - kCalibrationModeFirst;
    std::snprintf(Line, sizeof(Line), "calibration mode %d",
                  static_cast<int>(State.CalibrationMode));
  } else if (bLong && Operation == kAxisCalibration) {
    State.AxisCalibration = FS_SIM_AXIS_CALIBRATION{pCommand[4], pCommand[5]};
    ++State.AxisCalibrations;
    std::snprintf(Line, sizeof(Line), "axis calibration %u %u", pCommand[4], pCommand[5]);
  } else if (!bLong && Operation == kAxisCalibration && pCommand[1] >= kAxisCalibrationShortFirst &&
             pCommand[1] <= kAxisCalibrationShortLast) {
    // The short form names no axis, so axis 0 is stored: 15 21 becomes (0, 0x21 - 0x20) = (0, 1).
    State.AxisCalibration =
        FS_SIM_AXIS_CALIBRATION{0, static_cast<uint8_t>(pCommand[1] - kAxisCalibrationShortFirst)};
    ++State.AxisCalibrations;
    std::snprintf(Line, sizeof(Line), "axis calibration 0 %u", State.AxisCalibration.Value);
  } else if ((bLong && Operation == kBootloader) ||
             (pCommand[0] == kBootloaderShort0 && pCommand[1] == kBootloaderShort1)) {
    State.bBootloader = true;
    std::snprintf(Line, sizeof(Line), "bootloader");
  } else if (!bLong && pCommand[0] == kCommandFamily) {
    // Only F8 09 01 is kept out of this branch, so F8 03 is gear 3 and F8 09 02 is gear 9.
    State.GearCalibrated = pCommand[1];
    ++State.GearCalibrations;
    std::snprintf(Line, sizeof(Line), "gear %u calibrated", pCommand[1]);
  } else {
    return;
  }
  PrivateLog(Line);
}

FS_SIM_ADDON_STATE FSSimDeviceModelAddOnBase::AddOnStateGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateAddOnState();
}

// Setting the value it already has still sends a report, because PrivateChange does not compare.
void FSSimDeviceModelAddOnBase::CalibratedSet(bool bCalibrated) {
  PrivateChange([&] { PrivateAddOnState().bCalibrated = bCalibrated; });
}

void FSSimDeviceModelAddOnBase::SequentialSet(bool bSequential) {
  PrivateChange([&] { PrivateAddOnState().bSequential = bSequential; });
}

std::vector<uint8_t> FSSimDeviceModelAddOnBase::PrivateReportStart() const {
  const FS_SIM_ADDON_STATE& State = PrivateAddOnState();
  // Bytes the family does not fill stay 0, the report id at byte 0 among them.
  std::vector<uint8_t> Report(FS_SIM_ADDON_REPORT_SIZE, 0);
  Report[FS_SIM_ADDON_STATUS_OFFSET] =
      static_cast<uint8_t>((State.bCalibrated ? FS_SIM_ADDON_STATUS_CALIBRATED : 0) |
                           (State.bSequential ? FS_SIM_ADDON_STATUS_SEQUENTIAL : 0));
  return Report;
}

// Offset + 1 must lie within the report. 0x1234 is stored as 34 12.
void FSSimDeviceModelAddOnBase::PrivateAxisPut(std::vector<uint8_t>* pReport, size_t Offset,
                                               uint16_t Value) {
  (*pReport)[Offset] = static_cast<uint8_t>(Value & 0xFF);
  (*pReport)[Offset + 1] = static_cast<uint8_t>(Value >> 8);
}

// A report counts, and wakes StateReportsWait, only when the host took it; without a host nothing
// is built.
void FSSimDeviceModelAddOnBase::PrivateStateReportSend() {
  if (m_pHost == nullptr || !m_pHost->InputReportSend(FS_SIM_COLLECTION_MAIN, PrivateStateReport()))
    return;
  ++PrivateAddOnState().StateReports;
  m_StateReported.notify_all();
}

// Count is a running total, not a number of further reports: after reading StateReports as 4, wait
// for 5 to see the next one. The lock is released during the wait, so reports can still be sent.
bool FSSimDeviceModelAddOnBase::StateReportsWait(uint64_t Count,
                                                 uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  return m_StateReported.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds),
                                  [&] { return PrivateAddOnState().StateReports >= Count; });
}

void FSSimDeviceModelAddOnBase::ReportRateSet(uint32_t ReportsPerSecond) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  // The cap keeps the period at 1 microsecond or more; a higher rate would make it 0 and the
  // division in PrivateReporterRun would fail.
  m_ReportRate = std::min(ReportsPerSecond, FS_SIM_ADDON_REPORTS_PER_SECOND_MAX);
  // A running thread is not started again below, so its schedule is moved here: at rate 100 the
  // next report is due 10000 microseconds from now.
  if (m_ReportRate != 0 && m_pHost != nullptr)
    m_NextReportMicroseconds = m_pHost->TimeMicrosecondsGet() + 1000000 / m_ReportRate;
  PrivateReporterStart();
  m_ReporterWake.notify_all();
}

uint32_t FSSimDeviceModelAddOnBase::ReportRateGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_ReportRate;
}

void FSSimDeviceModelAddOnBase::PrivateReporterStart() {
  // A thread that already runs is kept; it picks up a new rate by itself, and at rate 0 it stays
  // parked.
  if (m_Reporter.joinable() || m_pHost == nullptr || m_ReportRate == 0) return;
  m_bReporterStop = false;
  m_NextReportMicroseconds = m_pHost->TimeMicrosecondsGet() + 1000000 / m_ReportRate;
  m_Reporter = std::thread([this] { PrivateReporterRun(); });
}

void FSSimDeviceModelAddOnBase::PrivateReporterStop() {
  std::thread Reporter;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_bReporterStop = true;
    // Moved out under the lock but joined without it: the thread needs m_Mutex to see the stop
    // flag, so joining with it held would deadlock. The emptied m_Reporter lets a later Attach
    // start a new thread.
    Reporter = std::move(m_Reporter);
  }
  m_ReporterWake.notify_all();
  if (Reporter.joinable()) Reporter.join();
}

void FSSimDeviceModelAddOnBase::PrivateReporterRun() {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  while (!m_bReporterStop) {
    // Waits with no time limit until a rate change or a stop; this also keeps the division below
    // from a zero rate.
    if (m_ReportRate == 0 || m_pHost == nullptr) {
      m_ReporterWake.wait(Lock);
      continue;
    }
    const uint64_t Period = 1000000 / m_ReportRate;
    const uint64_t Now = m_pHost->TimeMicrosecondsGet();
    if (Now >= m_NextReportMicroseconds) {
      // Counts the periods passed, the one just due included. With Period 10000, next 50000 and
      // Now 75000, Due is 3 and the next report moves to 80000.
      const uint64_t Due = (Now - m_NextReportMicroseconds) / Period + 1;
      for (uint64_t i = 0; i < std::min(Due, FS_SIM_ADDON_CATCH_UP_MAX); ++i)
        PrivateStateReportSend();
      // Advances by the full Due even when the cap sent fewer, so no backlog remains, and the new
      // time is past Now, so the wait below cannot wrap around.
      m_NextReportMicroseconds += Due * Period;
    }
    // On real time the next report is due when this wait ends; on a manual
    // clock it only looks again, until a test has stepped the clock.
    m_ReporterWake.wait_for(Lock, std::chrono::microseconds(m_NextReportMicroseconds - Now));
  }
}

// Tries the families in the order listed and returns the first model found.
std::shared_ptr<FSSimDeviceModelAddOnBase> FSSimDeviceModelAddOnBase::OfDevice(
    const FSSimWorld& World, int Device) {
  for (FS_SIM_MODEL_FAMILY Family :
       {FS_SIM_MODEL_FAMILY_PEDALS, FS_SIM_MODEL_FAMILY_SHIFTER, FS_SIM_MODEL_FAMILY_HANDBRAKE}) {
    auto pModel =
        std::dynamic_pointer_cast<FSSimDeviceModelAddOnBase>(World.DeviceModelGet(Device, Family));
    if (pModel) return pModel;
  }
  return nullptr;
}
