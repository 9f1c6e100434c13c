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
};

// Reports it answers, all in ReportReceive:
// - host hello, F8 09 01 A0 v on the main collection: noted;
// - button illumination, F8 09 01 06 then 00 (on) or 02 (off): noted;
// - the data report trigger, FF 03 02 on the extended collection: answered
//   with a tuning-menu data report (FF 03 and the store's 62 bytes) on the
//   extended collection.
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

 private:
  // With m_Mutex held, one per report.
  void PrivateHostHello(uint8_t Value);
  void PrivateButtonIllumination(uint8_t Value);
  void PrivateDataReportSend();

  FS_SIM_WHEEL_BASE_STATE m_State;
};
