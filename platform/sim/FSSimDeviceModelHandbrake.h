// The firmware of a simulated handbrake.
#pragma once

#include <cstdint>
#include <vector>

#include "FSSimDeviceModelAddOn.h"

// What a person feels or sees on the handbrake.
struct FS_SIM_HANDBRAKE_STATE : FS_SIM_ADDON_STATE {
  // How far the lever is pulled, 0 (released) to 65535 (pulled fully).
  uint16_t Position = 0;
};

// State report: the position as a 16-bit little-endian value at byte 1, the
// status at byte 5.
constexpr size_t FS_SIM_HANDBRAKE_POSITION_OFFSET = 1;

class FSSimDeviceModelHandbrake : public FSSimDeviceModelAddOn<FS_SIM_HANDBRAKE_STATE> {
 public:
  static FS_SIM_MODEL_FAMILY FamilyGet() { return FS_SIM_MODEL_FAMILY_HANDBRAKE; }

  // A person pulls the lever.
  void PositionSet(uint16_t Position);

 protected:
  std::vector<uint8_t> PrivateStateReport() const override;
};
