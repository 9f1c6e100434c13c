// The firmware of simulated pedals.
#pragma once

#include <cstdint>
#include <vector>

#include "FSSimDeviceModelAddOn.h"

// What a person feels or sees on the pedals.
struct FS_SIM_PEDALS_STATE : FS_SIM_ADDON_STATE {
  // How far each pedal is pressed, 0 (released) to 65535 (pressed fully).
  uint16_t Throttle = 0;
  uint16_t Brake = 0;
  uint16_t Clutch = 0;
  // The brake force level the last brake command set (1 to 21; 0: never
  // set). Pedals that keep it in the driver's registry instead never see it.
  uint32_t BrakeForce = 0;

  // Empty until the pedals decode the reports that set them: the rumble
  // motors' levels.
  std::vector<uint8_t> Motors;
};

// State report: throttle, brake and clutch as 16-bit little-endian values
// at bytes 1, 3 and 6; the status at byte 5.
constexpr size_t FS_SIM_PEDALS_THROTTLE_OFFSET = 1;
constexpr size_t FS_SIM_PEDALS_BRAKE_OFFSET = 3;
constexpr size_t FS_SIM_PEDALS_CLUTCH_OFFSET = 6;

// Beside the add-on commands: the brake force, F8 09 01 16 v FF.
class FSSimDeviceModelPedals : public FSSimDeviceModelAddOn<FS_SIM_PEDALS_STATE> {
 public:
  static FS_SIM_MODEL_FAMILY FamilyGet() { return FS_SIM_MODEL_FAMILY_PEDALS; }

  // A person moves the pedals.
  void PedalsSet(uint16_t Throttle, uint16_t Brake, uint16_t Clutch);

 protected:
  std::vector<uint8_t> PrivateStateReport() const override;
  bool PrivateReportDecode(const uint8_t* pCommand) override;
};
