// The firmware of a simulated wheel base.
#pragma once

#include <cstdint>
#include <vector>

#include "FSSimDeviceModel.h"

// Bytes of the tuning-menu store: a data report from byte 2 on.
constexpr size_t FS_SIM_TUNING_MENU_DATA_SIZE = 62;

// A setting the host switches on or off, as the device last heard it.
enum FS_SIM_SWITCH { FS_SIM_SWITCH_UNSET = 0, FS_SIM_SWITCH_ON = 1, FS_SIM_SWITCH_OFF = 2 };

// One hardware condition layer (a spring or damper the base runs itself).
struct FS_SIM_CONDITION_LAYER {
  bool bActive = false;
  bool bDamper = false;  // else a spring
  int32_t LowerPosition = 0;
  int32_t UpperPosition = 0;
  int32_t PositiveCoefficient = 0;
  int32_t NegativeCoefficient = 0;
  uint32_t Saturation = 0;
};

// What a person sees or feels on the base.
struct FS_SIM_WHEEL_BASE_STATE {
  // The host hello: whether one came, the value of the last, how many.
  bool bHostHello = false;
  uint8_t HostHelloValue = 0;
  uint32_t HostHellos = 0;
  // Button illumination as last switched.
  FS_SIM_SWITCH ButtonIllumination = FS_SIM_SWITCH_UNSET;
  // The tuning menu's data as the base holds it (the current setup, device
  // form, FS_SIM_TUNING_MENU_DATA_SIZE bytes), and the data reports sent.
  std::vector<uint8_t> TuningMenuData = std::vector<uint8_t>(FS_SIM_TUNING_MENU_DATA_SIZE, 0);
  uint32_t TuningMenuDataReports = 0;

  // Empty until the base decodes the reports that set them:
  // the tuning menu's setups (device form each) and the current one;
  std::vector<std::vector<uint8_t>> TuningSetups;
  int TuningSetupCurrent = -1;
  // the constant force (-10000..10000) and the condition layers;
  int32_t ConstantForce = 0;
  std::vector<FS_SIM_CONDITION_LAYER> ConditionLayers;
  // the rumble motors' levels, one per motor;
  std::vector<uint8_t> Motors;
  // the steering range in degrees (0: not set).
  uint32_t SteeringRangeDegrees = 0;

  // The wheel base commands; -1: never set.
  FS_SIM_SWITCH Autocenter = FS_SIM_SWITCH_UNSET;
  int32_t MpsFunction = -1;
  int32_t ClutchBitePoint = -1;
  int32_t WheelMode = -1;
  // The rev stripe of the steering wheel, switched through the base.
  FS_SIM_SWITCH RevStripe = FS_SIM_SWITCH_UNSET;
  // Calibrations asked for, and the last shifter calibration byte as sent
  // (the step + 1).
  uint32_t CenterCalibrations = 0;
  uint32_t MotorSensorCalibrations = 0;
  uint32_t MotorSensorCalibrationErasures = 0;
  uint32_t ShifterCalibrations = 0;
  uint8_t ShifterCalibrationValue = 0;
  // Maintenance: bootloader mode (ordinary and extended request), the CDC
  // mode and the OLED pixel test (-1: never set).
  bool bBootloaderMode = false;
  bool bBootloaderModeExt = false;
  int32_t CdcMode = -1;
  int32_t OledPixelTest = -1;
  // The operating-hours counter, its reports on or off, the reports sent.
  uint32_t OperatingHours = 0;
  FS_SIM_SWITCH OperatingHoursReports = FS_SIM_SWITCH_UNSET;
  uint32_t OperatingHoursReportsSent = 0;
  // The report sub-id last asked for (0: the ordinary report) and the
  // sub-id reports sent.
  uint8_t ReportSubId = 0;
  uint32_t SubIdReportsSent = 0;
};

// The base that has button illumination.
constexpr uint16_t FS_SIM_BUTTON_ILLUMINATION_PRODUCT = 0x0197;
// Input reports of the base on its main collection, FS_SIM_ORDINARY_REPORT_SIZE
// bytes: byte 0 the report id (0x01 on bases with the extended collection,
// else 0x00), byte 1 the sub-id, then:
// - sub-id 1 (settings): bytes 2-3 the steering range (little-endian), byte
//   4 the autocentre (1 on), byte 5 the switch function;
// - sub-id 2 (clutch): byte 2 the bite point.
constexpr uint8_t FS_SIM_SUBID_SETTINGS = 1;
constexpr uint8_t FS_SIM_SUBID_CLUTCH = 2;
// The operating-hours report on the extended collection: FF 07 02, then
// the hours (little-endian, 4 bytes).
constexpr uint8_t FS_SIM_OPERATING_HOURS = 0x07;

// Reports it answers, all in ReportReceive (bytes after the report id):
// - host hello, F8 09 01 A0 v on the main collection: noted;
// - the report trigger F8 09 01 06: FF n asks for the report of sub-id n,
//   00 for the ordinary one again; 02 is button illumination off. On the
//   base with button illumination 00 also switches it on (the two share the
//   bytes). Sub-ids 1 and 2 are answered with their input report (above);
//   the driver package records what it carries in the hardware key
//   ("WheelRotation", "AutoCenterSpring", "MPSFunction"; "ClutchBitePoint"),
//   and a value the base was never sent is reported as the key holds it.
//   Other sub-ids are not answered;
// - the wheel base commands: steering range F8 81 lo hi, autocentre F4 (on)
//   and F5 (off), switch function F8 09 01 16 f 00, clutch bite point
//   F8 09 01 17 01 v, wheel mode F8 09 05 m, rev stripe F8 09 06 (00 on, 01
//   off), shifter calibration F8 09 01 19 v (v not 0), centre calibration
//   F9 05, motor sensor calibration F9 04 AA and its erasure F9 04 BB, CDC
//   mode F8 09 01 FE v, bootloader mode F8 09 01 FF, OLED pixel test
//   F8 09 01 50 v: noted, nothing answered (a base in bootloader mode
//   goes on answering here);
// - on the extended collection: the data report trigger FF 03 02, answered
//   with a tuning-menu data report (FF 03 and the store's 62 bytes);
//   operating-hours reports FF 07 01 (FF on, else off); the operating-hours
//   trigger FF 07 02, answered with the operating-hours report while the
//   reports are on, ignored while off; bootloader mode FF 08 02: noted.
// A later decoder adds its branch there, its handler below and its fields
// to the state record.
class FSSimDeviceModelWheelBase : public FSSimDeviceModelBase {
 public:
  static FS_SIM_MODEL_FAMILY FamilyGet() { return FS_SIM_MODEL_FAMILY_WHEEL_BASE; }

  void ReportReceive(int Collection, const uint8_t* pBytes, uint32_t Size) override;

  FS_SIM_WHEEL_BASE_STATE VisibleStateGet() const;
  // The tuning-menu store; shorter data is padded with 0, longer cut.
  void TuningMenuDataSet(const std::vector<uint8_t>& Data);
  std::vector<uint8_t> TuningMenuDataGet() const;
  // What the operating-hours counter reads.
  void OperatingHoursSet(uint32_t Hours);

 private:
  // With m_Mutex held, one per report.
  void PrivateMainReceive(const uint8_t* pBytes);
  void PrivateExtendedReceive(const uint8_t* pBytes);
  void PrivateCommand(uint8_t Command, const uint8_t* pArguments);
  void PrivateHostHello(uint8_t Value);
  void PrivateReportTrigger(uint8_t Mode, uint8_t SubId);
  void PrivateSubIdReportSend(uint8_t SubId);
  void PrivateDataReportSend();
  void PrivateOperatingHoursReportSend();
  // With m_Mutex held: a state field that has been set, or else the
  // driver's value Name of the hardware key (Default when missing).
  uint32_t PrivateKnown(int32_t Value, const char* pName, uint32_t Default) const;

  FS_SIM_WHEEL_BASE_STATE m_State;
};
