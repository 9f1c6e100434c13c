// What the firmware of pedals, shifters and handbrakes shares: the report
// trigger and the state report that answers it.
#pragma once

#include <cstdint>
#include <vector>

#include "FSSimDeviceModel.h"
#include "FSSimWorld.h"

// FState is the family's visible state record; it has the fields
// bCalibrated (what the status byte reports) and ReportTriggers (triggers
// heard). The trigger is answered in ReportReceive; every other report goes
// to the family's PrivateReportDecode. A state change a person makes (a
// pedal pressed, a gear engaged) sends the state report at once, as the
// device does on its own.
template <typename FState>
class FSSimDeviceModelAddOn : public FSSimDeviceModelBase {
 public:
  void ReportReceive(int Collection, const uint8_t* pBytes, uint32_t Size) override {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    if (PrivateIsCommand(Collection, pBytes, Size, FS_SIM_ADDON_REPORT_TRIGGER)) {
      ++m_State.ReportTriggers;
      PrivateStateReportSend();
    } else {
      PrivateReportDecode(Collection, pBytes, Size);
    }
  }

  FState VisibleStateGet() const {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_State;
  }
  void CalibratedSet(bool bCalibrated) {
    PrivateChange([&] { m_State.bCalibrated = bCalibrated; });
  }

 protected:
  // With m_Mutex held: the family's state report, FS_SIM_ADDON_REPORT_SIZE
  // bytes, report id 0.
  virtual std::vector<uint8_t> PrivateStateReport() const = 0;
  // With m_Mutex held: a report other than the trigger.
  virtual void PrivateReportDecode(int Collection, const uint8_t* pBytes, uint32_t Size) {
    (void)Collection;
    (void)pBytes;
    (void)Size;
  }

  // Changes the state under the lock and sends the state report.
  template <typename FChange>
  void PrivateChange(FChange Change) {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    Change();
    PrivateStateReportSend();
  }
  // The report with its status byte filled in.
  std::vector<uint8_t> PrivateReportStart(bool bSequential) const {
    std::vector<uint8_t> Report(FS_SIM_ADDON_REPORT_SIZE, 0);
    Report[FS_SIM_ADDON_STATUS_OFFSET] =
        static_cast<uint8_t>((m_State.bCalibrated ? FS_SIM_ADDON_STATUS_CALIBRATED : 0) |
                             (bSequential ? FS_SIM_ADDON_STATUS_SEQUENTIAL : 0));
    return Report;
  }
  // A 16-bit little-endian axis at Offset.
  static void PrivateAxisPut(std::vector<uint8_t>* pReport, size_t Offset, uint16_t Value) {
    (*pReport)[Offset] = static_cast<uint8_t>(Value & 0xFF);
    (*pReport)[Offset + 1] = static_cast<uint8_t>(Value >> 8);
  }

  FState m_State;

 private:
  void PrivateStateReportSend() {
    if (m_pHost != nullptr) m_pHost->InputReportSend(FS_SIM_COLLECTION_MAIN, PrivateStateReport());
  }
};
