// What the firmware of pedals, shifters and handbrakes shares: the state
// report with its status byte, sent when the state changes, in answer to
// the report trigger and on its own at the device's report rate; and the
// calibration and bootloader commands every add-on takes.
//
// Commands (bytes after the report id of an 8-byte report on the main
// collection), decoded into the visible state:
// - F8 09 01 06: the report trigger, answered with the state report;
// - F8 09 01 13 and F8 09 01 14, or 13 and 14 alone (the short form):
//   calibration mode 0 and 1;
// - F8 09 01 15 a b: an axis calibration step (a, b); 15 20 and 15 21 (the
//   short form) carry only whether b was set, as (0, 0) and (0, 1);
// - F8 g (any g but the 09 01 of the commands above): gear g calibrated;
// - F8 09 01 FF, or FA 5F (the short form): the bootloader starts.
// A family adds its own commands in PrivateReportDecode (the pedals' brake
// force) and its own fields to its state record.
//
// Report rate: a model starts at 0 (it sends only what a change or a
// trigger causes, so that a test sees exactly the reports it caused); rigs
// run add-ons at FS_SIM_ADDON_REPORTS_PER_SECOND unless they say otherwise
// ("reportsPerSecond"). The rate runs on the world's clock: on a manual
// clock each step sends the reports of the periods it passed (at most
// FS_SIM_ADDON_CATCH_UP_MAX), within a period of real time after the step.
// While the rate is not 0 and the model is attached, a thread of the model
// sends them; Detach ends it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "FSSimDeviceModel.h"
#include "FSSimWorld.h"

// The rate rigs run add-ons at, as the devices send their state.
constexpr uint32_t FS_SIM_ADDON_REPORTS_PER_SECOND = 100;
// The highest rate a model takes: a report a microsecond.
constexpr uint32_t FS_SIM_ADDON_REPORTS_PER_SECOND_MAX = 1000000;
// The most reports one step of a manual clock sends: what a handle's ring
// keeps by default (the older ones it would drop anyway).
constexpr uint64_t FS_SIM_ADDON_CATCH_UP_MAX = FS_SIM_INPUT_RING_CAPACITY_DEFAULT;

// One axis calibration step as the host asked for it.
struct FS_SIM_AXIS_CALIBRATION {
  uint8_t Axis = 0;
  uint8_t Value = 0;
};

// What every add-on shows beside its family's own state.
struct FS_SIM_ADDON_STATE {
  // The status byte of the state report: calibrated (bit 4; clear:
  // calibration required) and sequential mode (bit 5; clear: H-pattern).
  bool bCalibrated = true;
  bool bSequential = false;
  // Triggers heard, and state reports sent (for whatever reason).
  uint32_t ReportTriggers = 0;
  uint64_t StateReports = 0;
  // Calibration as the host last asked for it: the mode (-1: never set),
  // the last axis step and how many came, the last gear calibrated (0:
  // none) and how many came.
  int32_t CalibrationMode = -1;
  FS_SIM_AXIS_CALIBRATION AxisCalibration;
  uint32_t AxisCalibrations = 0;
  uint8_t GearCalibrated = 0;
  uint32_t GearCalibrations = 0;
  // The bootloader was asked to start: the device now waits for firmware.
  bool bBootloader = false;
};

class FSSimDeviceModelAddOnBase : public FSSimDeviceModelBase {
 public:
  void Attach(IFSSimDeviceHost& Host) override;
  void Detach() override;
  void ReportReceive(int Collection, const uint8_t* pBytes, uint32_t Size) override;

  // The state every add-on shares (the family's record holds it too).
  FS_SIM_ADDON_STATE AddOnStateGet() const;
  // A person (or a rig) changes the status; the state report follows.
  void CalibratedSet(bool bCalibrated);
  void SequentialSet(bool bSequential);

  // State reports a second sent on their own (0: none), at most
  // FS_SIM_ADDON_REPORTS_PER_SECOND_MAX; the first comes a period after
  // the call.
  void ReportRateSet(uint32_t ReportsPerSecond);
  uint32_t ReportRateGet() const;
  // Waits, in real time, until Count state reports were sent since the
  // model was made. False on time-out.
  bool StateReportsWait(uint64_t Count, uint32_t TimeoutMilliseconds) const;

  // The pedals, shifter or handbrake model of Device; null when it has none.
  static std::shared_ptr<FSSimDeviceModelAddOnBase> OfDevice(const FSSimWorld& World, int Device);

 protected:
  // With m_Mutex held: the shared part of the family's state record.
  virtual FS_SIM_ADDON_STATE& PrivateAddOnState() = 0;
  virtual const FS_SIM_ADDON_STATE& PrivateAddOnState() const = 0;
  // With m_Mutex held: the family's state report, FS_SIM_ADDON_REPORT_SIZE
  // bytes, report id 0; start it with PrivateReportStart.
  virtual std::vector<uint8_t> PrivateStateReport() const = 0;
  // With m_Mutex held: a command of the family's own, after the report id;
  // false when it is none (the shared commands are tried next).
  virtual bool PrivateReportDecode(const uint8_t* pCommand) {
    (void)pCommand;
    return false;
  }

  // Changes the state under the lock and sends the state report.
  template <typename FChange>
  void PrivateChange(FChange Change) {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    Change();
    PrivateStateReportSend();
  }
  // The report with its status byte filled in.
  std::vector<uint8_t> PrivateReportStart() const;
  // A 16-bit little-endian axis at Offset.
  static void PrivateAxisPut(std::vector<uint8_t>* pReport, size_t Offset, uint16_t Value);
  // Ends the reporting thread and waits for it (without m_Mutex): before
  // the family's part of the object goes, since the thread uses it.
  void PrivateReporterStop();

 private:
  // With m_Mutex held.
  void PrivateStateReportSend();
  void PrivateCommandDecode(const uint8_t* pCommand);
  void PrivateReporterStart();
  // What the reporting thread runs.
  void PrivateReporterRun();

  std::thread m_Reporter;
  bool m_bReporterStop = false;
  uint32_t m_ReportRate = 0;
  // World time of the next report of the rate.
  uint64_t m_NextReportMicroseconds = 0;
  // Notified when the rate changes or the thread is to end.
  std::condition_variable m_ReporterWake;
  // Notified on every state report sent.
  mutable std::condition_variable m_StateReported;
};

// A family's model: FState derives from FS_SIM_ADDON_STATE.
template <typename FState>
class FSSimDeviceModelAddOn : public FSSimDeviceModelAddOnBase {
 public:
  ~FSSimDeviceModelAddOn() override { PrivateReporterStop(); }

  FState VisibleStateGet() const {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_State;
  }

 protected:
  FS_SIM_ADDON_STATE& PrivateAddOnState() override { return m_State; }
  const FS_SIM_ADDON_STATE& PrivateAddOnState() const override { return m_State; }

  FState m_State;
};
