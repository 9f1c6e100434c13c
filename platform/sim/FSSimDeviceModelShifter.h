// The firmware of a simulated shifter.
#pragma once

#include <cstdint>
#include <vector>

#include "FSSimDeviceModelAddOn.h"

// What a person feels or sees on the shifter.
struct FS_SIM_SHIFTER_STATE {
  // The gear engaged: 0 neutral, 1 and up the gears, as the lever stands.
  uint8_t Gear = 0;
  // Sequential mode, else H-pattern.
  bool bSequential = false;
  bool bCalibrated = true;
  uint32_t ReportTriggers = 0;

  // Empty until the shifter decodes the report that sets it: the last gear
  // position calibrated (0: none).
  uint8_t GearCalibrated = 0;
};

// State report: the gear at byte 1, the status at byte 5 (sequential bit
// set in sequential mode).
constexpr size_t FS_SIM_SHIFTER_GEAR_OFFSET = 1;

class FSSimDeviceModelShifter : public FSSimDeviceModelAddOn<FS_SIM_SHIFTER_STATE> {
 public:
  static FS_SIM_MODEL_FAMILY FamilyGet() { return FS_SIM_MODEL_FAMILY_SHIFTER; }

  // A person moves the lever, or switches the mode.
  void GearSet(uint8_t Gear);
  void SequentialSet(bool bSequential);

 protected:
  std::vector<uint8_t> PrivateStateReport() const override;
};
