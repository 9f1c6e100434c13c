// The objects that the input thread hands the wheel base's own input reports
// to: the tuning menu (report kind 3) and the in-wheel telemetry (kinds 5
// and 2).
//
// Calls arrive on the input thread while the dispatcher holds its lock: a
// receiver must not set or clear receivers from inside them, and should
// return promptly, since the next report waits meanwhile.
#pragma once

#include <cstdint>

// Kinds of input report, byte 1 of a report on the extended collection.
enum : uint8_t {
  FS_INPUT_REPORT_KIND_ITM_ANALYSIS_PAGE = 2,
  FS_INPUT_REPORT_KIND_TUNING_MENU_DATA = 3,
  FS_INPUT_REPORT_KIND_ITM_REQUEST = 5,
};
constexpr uint32_t FS_INPUT_REPORT_LENGTH = 64;
// Bytes of a tuning-menu data report from byte 2 on.
constexpr uint32_t FS_TUNING_MENU_DATA_LENGTH = 62;

class IFSTuningMenuReceiver {
 public:
  // A tuning-menu data report arrived; pData points at its byte 2, with
  // FS_TUNING_MENU_DATA_LENGTH bytes.
  virtual void DataReportArrived(const uint8_t* pData) = 0;

 protected:
  ~IFSTuningMenuReceiver() = default;
};

class IFSItmReceiver {
 public:
  // A telemetry subscription request arrived; pReport is the whole
  // FS_INPUT_REPORT_LENGTH-byte report, report id in byte 0.
  virtual void RequestArrived(const uint8_t* pReport) = 0;
  // The steering wheel's display changed its analysis page; the whole
  // report, as above.
  virtual void AnalysisPageChanged(const uint8_t* pReport) = 0;

 protected:
  ~IFSItmReceiver() = default;
};
