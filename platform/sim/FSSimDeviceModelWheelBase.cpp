/*
 * Decodes host reports into a visible state record and answers those that ask for data.
 * ReportReceive sorts them by collection: main reports go to PrivateMainReceive, which passes F8
 * 09 01 commands on to PrivateCommand, and extended ones go to PrivateExtendedReceive. The
 * handlers update m_State and log, and some send an input report, counted only when the host took
 * it. The entry points take m_Mutex and the handlers rely on it being held; locking again there
 * would deadlock. TuningMenuDataSet and OperatingHoursSet only store what a later request sends.
 */
#include "FSSimDeviceModelWheelBase.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "../FSWideString.h"
#include "FSSimWorld.h"

namespace {

constexpr uint8_t FS_SIM_TUNING_MENU = 0x03;
constexpr uint8_t FS_SIM_TUNING_MENU_DATA_TRIGGER = 0x02;
constexpr uint8_t FS_SIM_OPERATING_HOURS_ENABLE = 0x01;
constexpr uint8_t FS_SIM_OPERATING_HOURS_TRIGGER = 0x02;
constexpr uint8_t FS_SIM_BOOTLOADER_EXT = 0x08;
constexpr uint8_t FS_SIM_BOOTLOADER_EXT_REQUEST = 0x02;

// Bytes 4 on of an F8 09 01 command: its sub-command and arguments.
enum : uint8_t {
  FS_SIM_CMD_REPORT_TRIGGER = 0x06,
  FS_SIM_CMD_MPS_FUNCTION = 0x16,
  FS_SIM_CMD_CLUTCH_BITE_POINT = 0x17,
  FS_SIM_CMD_SHIFTER_CALIBRATE = 0x19,
  FS_SIM_CMD_OLED_PIXEL_TEST = 0x50,
  FS_SIM_CMD_HOST_HELLO = 0xA0,
  FS_SIM_CMD_CDC_MODE = 0xFE,
  FS_SIM_CMD_BOOTLOADER = 0xFF,
};

// pFormat must take exactly one int. Text over 63 characters is cut to fit the buffer.
std::string PrivateText(const char* pFormat, int Value) {
  char Line[64];
  std::snprintf(Line, sizeof(Line), pFormat, Value);
  return Line;
}

}  // namespace

// The size checks here cover the fixed indexes the handlers read: up to byte 6 of a main report
// (the second argument of PrivateCommand) and up to byte 3 of an extended one. A handler that
// reads further needs a larger minimum.
void FSSimDeviceModelWheelBase::ReportReceive(int Collection, const uint8_t* pBytes,
                                              uint32_t Size) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (Collection == FS_SIM_COLLECTION_MAIN && Size >= FS_SIM_ORDINARY_REPORT_SIZE)
    PrivateMainReceive(pBytes);
  else if (Collection == FS_SIM_COLLECTION_EXTENDED && Size >= 4 &&
           pBytes[0] == FS_SIM_EXTENDED_REPORT_ID)
    PrivateExtendedReceive(pBytes);
}

// Byte 0 is the report id and is not looked at; byte 1 picks the command group and the following
// bytes the command. Unknown combinations change nothing and are not logged.
void FSSimDeviceModelWheelBase::PrivateMainReceive(const uint8_t* pBytes) {
  switch (pBytes[1]) {
    case 0xF4:
    case 0xF5:
      m_State.Autocenter = pBytes[1] == 0xF4 ? FS_SIM_SWITCH_ON : FS_SIM_SWITCH_OFF;
      PrivateLog(pBytes[1] == 0xF4 ? "autocentre on" : "autocentre off");
      break;
    case 0xF8:
      if (pBytes[2] == 0x81) {
        // Low byte first: 84 03 gives 0x0384, a range of 900 degrees.
        m_State.SteeringRangeDegrees = pBytes[3] | (static_cast<uint32_t>(pBytes[4]) << 8);
        PrivateLog(
            PrivateText("steering range %d", static_cast<int>(m_State.SteeringRangeDegrees)));
      } else if (pBytes[2] == 0x09 && pBytes[3] == 0x01) {
        // The pointer starts at the byte after the sub-command, so pArguments[0] is byte 5 of the
        // report.
        PrivateCommand(pBytes[4], pBytes + 5);
      } else if (pBytes[2] == 0x09 && pBytes[3] == 0x05) {
        m_State.WheelMode = pBytes[4];
        PrivateLog(PrivateText("wheel mode %d", pBytes[4]));
      } else if (pBytes[2] == 0x09 && pBytes[3] == 0x06) {
        // Inverted compared with the other switches: 00 turns the stripe on, and any other value
        // turns it off.
        m_State.RevStripe = pBytes[4] == 0x00 ? FS_SIM_SWITCH_ON : FS_SIM_SWITCH_OFF;
        PrivateLog(pBytes[4] == 0x00 ? "rev stripe on" : "rev stripe off");
      }
      break;
    case 0xF9:
      if (pBytes[2] == 0x05) {
        ++m_State.CenterCalibrations;
        PrivateLog("centre calibration");
      } else if (pBytes[2] == 0x04 && pBytes[3] == 0xAA) {
        ++m_State.MotorSensorCalibrations;
        PrivateLog("motor sensor calibration");
      } else if (pBytes[2] == 0x04 && pBytes[3] == 0xBB) {
        ++m_State.MotorSensorCalibrationErasures;
        PrivateLog("motor sensor calibration erased");
      }
      break;
    default:
      break;
  }
}

// pArguments must hold at least two bytes, as some cases read the second one to tell apart
// commands that share a number.
void FSSimDeviceModelWheelBase::PrivateCommand(uint8_t Command, const uint8_t* pArguments) {
  switch (Command) {
    case FS_SIM_CMD_HOST_HELLO:
      PrivateHostHello(pArguments[0]);
      break;
    case FS_SIM_CMD_REPORT_TRIGGER:
      PrivateReportTrigger(pArguments[0], pArguments[1]);
      break;
    case FS_SIM_CMD_MPS_FUNCTION:
      // With FF in the next byte it is the pedals' brake gain.
      if (pArguments[1] != 0x00) break;
      m_State.MpsFunction = pArguments[0];
      PrivateLog(PrivateText("switch function %d", pArguments[0]));
      break;
    case FS_SIM_CMD_CLUTCH_BITE_POINT:
      // 00 in the first byte is a calibration mode of the pedals.
      if (pArguments[0] != 0x01) break;
      m_State.ClutchBitePoint = pArguments[1];
      PrivateLog(PrivateText("clutch bite point %d", pArguments[1]));
      break;
    case FS_SIM_CMD_SHIFTER_CALIBRATE:
      // A zero argument is no calibration: it is neither counted nor stored, so the last value
      // stays.
      if (pArguments[0] == 0x00) break;
      ++m_State.ShifterCalibrations;
      m_State.ShifterCalibrationValue = pArguments[0];
      PrivateLog(PrivateText("shifter calibration %d", pArguments[0]));
      break;
    case FS_SIM_CMD_OLED_PIXEL_TEST:
      m_State.OledPixelTest = pArguments[0];
      PrivateLog(PrivateText("OLED pixel test %d", pArguments[0]));
      break;
    case FS_SIM_CMD_CDC_MODE:
      m_State.CdcMode = pArguments[0];
      PrivateLog(PrivateText("CDC mode %d", pArguments[0]));
      break;
    case FS_SIM_CMD_BOOTLOADER:
      m_State.bBootloaderMode = true;
      PrivateLog("bootloader mode");
      break;
    default:
      break;
  }
}

// Byte 1 selects the feature and byte 2 the request; byte 3 matters only for switching the
// operating-hours reports.
void FSSimDeviceModelWheelBase::PrivateExtendedReceive(const uint8_t* pBytes) {
  if (pBytes[1] == FS_SIM_TUNING_MENU && pBytes[2] == FS_SIM_TUNING_MENU_DATA_TRIGGER) {
    PrivateDataReportSend();
  } else if (pBytes[1] == FS_SIM_OPERATING_HOURS && pBytes[2] == FS_SIM_OPERATING_HOURS_ENABLE) {
    // Only FF switches the reports on; any other value switches them off.
    m_State.OperatingHoursReports = pBytes[3] == 0xFF ? FS_SIM_SWITCH_ON : FS_SIM_SWITCH_OFF;
    PrivateLog(pBytes[3] == 0xFF ? "operating-hours reports on" : "operating-hours reports off");
  } else if (pBytes[1] == FS_SIM_OPERATING_HOURS &&
             pBytes[2] == FS_SIM_OPERATING_HOURS_TRIGGER) {
    // A trigger that comes before the reports were switched on gets no answer and no log line.
    if (m_State.OperatingHoursReports == FS_SIM_SWITCH_ON) PrivateOperatingHoursReportSend();
  } else if (pBytes[1] == FS_SIM_BOOTLOADER_EXT && pBytes[2] == FS_SIM_BOOTLOADER_EXT_REQUEST) {
    m_State.bBootloaderModeExt = true;
    PrivateLog("bootloader mode (extended)");
  }
}

// Repeated hellos are counted, while HostHelloValue keeps only the last one.
void FSSimDeviceModelWheelBase::PrivateHostHello(uint8_t Value) {
  m_State.bHostHello = true;
  m_State.HostHelloValue = Value;
  ++m_State.HostHellos;
  char Line[32];
  std::snprintf(Line, sizeof(Line), "host hello %02X", Value);
  PrivateLog(Line);
}

// Mode FF asks for the report named by SubId, and mode 00 clears that choice. On the illumination
// product modes 00 and 02 also switch the button light on and off; on other products, or without a
// host, mode 02 does nothing.
void FSSimDeviceModelWheelBase::PrivateReportTrigger(uint8_t Mode, uint8_t SubId) {
  const bool bIllumination =
      m_pHost != nullptr && m_pHost->ProductIdGet() == FS_SIM_BUTTON_ILLUMINATION_PRODUCT;
  if (Mode == 0xFF) {
    // Remembered even when no report exists for this sub-id.
    m_State.ReportSubId = SubId;
    PrivateSubIdReportSend(SubId);
  } else if (Mode == 0x00) {
    m_State.ReportSubId = 0;
    if (bIllumination) {
      m_State.ButtonIllumination = FS_SIM_SWITCH_ON;
      PrivateLog("button illumination on");
    }
  } else if (Mode == 0x02 && bIllumination) {
    m_State.ButtonIllumination = FS_SIM_SWITCH_OFF;
    PrivateLog("button illumination off");
  }
}

// Picks a value in three steps: what the host set on this model, else what the host's hardware
// store holds under pName, else Default. A negative Value means not set, so callers must map their
// own unset marker to -1.
uint32_t FSSimDeviceModelWheelBase::PrivateKnown(int32_t Value, const char* pName,
                                                 uint32_t Default) const {
  if (Value >= 0) return static_cast<uint32_t>(Value);
  uint32_t Stored = Default;
  // Stored is set back on failure, so the result does not depend on what a failed read left in it.
  if (m_pHost != nullptr && !m_pHost->HardwareDwordGet(FSWideFromUtf8(pName), &Stored))
    Stored = Default;
  return Stored;
}

// Builds the report for SubId, sends it, and then writes the reported values to the host's
// hardware store, where PrivateKnown can find them again. Unknown sub-ids are only logged.
void FSSimDeviceModelWheelBase::PrivateSubIdReportSend(uint8_t SubId) {
  if (m_pHost == nullptr) return;
  std::vector<uint8_t> Report(FS_SIM_ORDINARY_REPORT_SIZE, 0);
  Report[0] = FSSimWorld::IsExtendedProduct(m_pHost->ProductIdGet()) ? 0x01 : 0x00;
  Report[1] = SubId;
  std::vector<std::pair<const char*, uint32_t>> Recorded;
  if (SubId == FS_SIM_SUBID_SETTINGS) {
    // A range of 0 stands for never set, so it becomes -1 and the stored value or 900 is used
    // instead.
    const int32_t Range = m_State.SteeringRangeDegrees == 0
                              ? -1
                              : static_cast<int32_t>(m_State.SteeringRangeDegrees);
    const int32_t Autocenter = m_State.Autocenter == FS_SIM_SWITCH_UNSET
                                   ? -1
                                   : (m_State.Autocenter == FS_SIM_SWITCH_ON ? 1 : 0);
    const uint32_t Degrees = PrivateKnown(Range, "WheelRotation", 900);
    // A stored value may be any number; it is reduced to 0 or 1 so that the report and the record
    // agree.
    const uint32_t On = PrivateKnown(Autocenter, "AutoCenterSpring", 0) != 0 ? 1 : 0;
    const uint32_t Function = PrivateKnown(m_State.MpsFunction, "MPSFunction", 0) & 0xFF;
    // Low byte first: 540 degrees is 0x021C, sent as 1C 02.
    Report[2] = static_cast<uint8_t>(Degrees & 0xFF);
    Report[3] = static_cast<uint8_t>((Degrees >> 8) & 0xFF);
    Report[4] = static_cast<uint8_t>(On);
    Report[5] = static_cast<uint8_t>(Function);
    Recorded = {{"WheelRotation", Degrees}, {"AutoCenterSpring", On}, {"MPSFunction", Function}};
  } else if (SubId == FS_SIM_SUBID_CLUTCH) {
    const uint32_t BitePoint = PrivateKnown(m_State.ClutchBitePoint, "ClutchBitePoint", 0) & 0xFF;
    Report[2] = static_cast<uint8_t>(BitePoint);
    Recorded = {{"ClutchBitePoint", BitePoint}};
  } else {
    PrivateLog(PrivateText("report sub-id %d: none", SubId));
    return;
  }
  // A report the host did not take leaves the store and the counter as they were.
  if (!m_pHost->InputReportSend(FS_SIM_COLLECTION_MAIN, Report)) return;
  // What the driver package takes from the report.
  for (const auto& Value : Recorded)
    m_pHost->HardwareDwordSet(FSWideFromUtf8(Value.first), Value.second);
  ++m_State.SubIdReportsSent;
  PrivateLog(PrivateText("report sub-id %d sent", SubId));
}

// The answer is the two header bytes followed by the whole stored block, so its length follows the
// size of TuningMenuData.
void FSSimDeviceModelWheelBase::PrivateDataReportSend() {
  if (m_pHost == nullptr) return;
  std::vector<uint8_t> Answer(2 + m_State.TuningMenuData.size());
  Answer[0] = FS_SIM_EXTENDED_REPORT_ID;
  Answer[1] = FS_SIM_TUNING_MENU;
  std::copy(m_State.TuningMenuData.begin(), m_State.TuningMenuData.end(), Answer.begin() + 2);
  if (m_pHost->InputReportSend(FS_SIM_COLLECTION_EXTENDED, Answer)) {
    ++m_State.TuningMenuDataReports;
    PrivateLog("tuning menu data sent");
  }
}

// The hours go out as four bytes, low byte first: 1000 is 0x3E8, sent as E8 03 00 00.
void FSSimDeviceModelWheelBase::PrivateOperatingHoursReportSend() {
  if (m_pHost == nullptr) return;
  const uint32_t Hours = m_State.OperatingHours;
  const std::vector<uint8_t> Report = {FS_SIM_EXTENDED_REPORT_ID,
                                       FS_SIM_OPERATING_HOURS,
                                       FS_SIM_OPERATING_HOURS_TRIGGER,
                                       static_cast<uint8_t>(Hours & 0xFF),
                                       static_cast<uint8_t>((Hours >> 8) & 0xFF),
                                       static_cast<uint8_t>((Hours >> 16) & 0xFF),
                                       static_cast<uint8_t>((Hours >> 24) & 0xFF)};
  if (m_pHost->InputReportSend(FS_SIM_COLLECTION_EXTENDED, Report)) {
    ++m_State.OperatingHoursReportsSent;
    PrivateLog(PrivateText("operating hours %d sent", static_cast<int>(Hours)));
  }
}

// Returns a copy made under the lock, so a caller sees one consistent moment and later reports do
// not change it.
FS_SIM_WHEEL_BASE_STATE FSSimDeviceModelWheelBase::VisibleStateGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_State;
}

void FSSimDeviceModelWheelBase::TuningMenuDataSet(const std::vector<uint8_t>& Data) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  std::vector<uint8_t>& Store = m_State.TuningMenuData;
  // Clearing to the fixed size first means shorter data is padded with zeros and none of the old
  // block remains; the copy below drops whatever goes beyond that size.
  Store.assign(FS_SIM_TUNING_MENU_DATA_SIZE, 0);
  std::copy(Data.begin(), Data.begin() + std::min(Data.size(), Store.size()), Store.begin());
}

std::vector<uint8_t> FSSimDeviceModelWheelBase::TuningMenuDataGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_State.TuningMenuData;
}

// Sends nothing by itself; the new value goes out with the next operating-hours trigger that is
// answered.
void FSSimDeviceModelWheelBase::OperatingHoursSet(uint32_t Hours) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_State.OperatingHours = Hours;
}
