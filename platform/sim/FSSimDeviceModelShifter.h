// The firmware of a simulated shifter.
#pragma once

#include <cstdint>
#include <vector>

#include "FSSimDeviceModelAddOn.h"

// What a person feels or sees on the shifter; its mode (sequential or
// H-pattern) is the add-on status.
struct FS_SIM_SHIFTER_STATE : FS_SIM_ADDON_STATE {
  // The gear engaged: 0 neutral, 1 and up the gears, as the lever stands.
  uint8_t Gear = 0;
};

// State report: the gear at byte 1, the status at byte 5 (sequential bit
// set in sequential mode).
constexpr size_t FS_SIM_SHIFTER_GEAR_OFFSET = 1;

class FSSimDeviceModelShifter : public FSSimDeviceModelAddOn<FS_SIM_SHIFTER_STATE> {
 public:
  static FS_SIM_MODEL_FAMILY FamilyGet() { return FS_SIM_MODEL_FAMILY_SHIFTER; }

  // A person moves the lever.
  void GearSet(uint8_t Gear);

 protected:
  std::vector<uint8_t> PrivateStateReport() const override;
};
