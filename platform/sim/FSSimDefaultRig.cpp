// The built-in rig, so that programs run against the simulator with no rig
// file at all.
#include "FSSimRig.h"

namespace FSSimRig {

// The wheel base's hardware key holds what the driver package keeps for a
// direct-drive base (wheel type code 15, base model 14) with a steering
// wheel of code 20 (colour rev LEDs, button LEDs, a display) and the
// load-cell pedals reported as pedal code 4. The status record carries the
// torque level (byte 55) and feature flags (byte 56).
const char* DefaultRigText() {
  return R"RIG({
  "description": "Built-in rig: direct-drive wheel base with the extended collection, a steering wheel with colour LEDs, button LEDs and a display, and load-cell pedals",
  "filterDriver": true,
  "devices": [
    {
      "description": "direct-drive wheel base",
      "productId": "0x0006",
      "collections": 3,
      "rateLimit": 1000,
      "hardwareKey": {
        "WheelType": 15,
        "BaseType": 0,
        "RimType": 20,
        "PedalsType": 4,
        "FirmwareVersion": 710,
        "FirmwareVersionMotor": 12,
        "FirmwareVersionRim": 37,
        "FirmwareVersionWqr": 5,
        "FirmwareVersionModule": 0,
        "SystemConfig": 0,
        "SystemConfigExt": 0,
        "SystemReport": {"binary": "01 00 00 00 00 00 00 00 00 00 00 00 0C 00 00 00 00 00 00 05 00 00 00 00 00 00 25 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 64 01 00 00 00 00 00 00 00"},
        "DeviceModule": 0,
        "AutoCenterSpring": 0,
        "WheelRotation": 1080,
        "MPSFunction": 0,
        "ClutchBitePoint": 50,
        "CombinedPedals": 0,
        "ShifterPaddlesAs2GS": 0,
        "DisableRevStripe": 0,
        "AllowDudV2Mode": 0
      }
    },
    {
      "description": "load-cell pedals",
      "productId": "0x6205"
    }
  ],
  "registry": {
    "SOFTWARE\\Raduvid Rezev AG": {
      "DebugLevelUnifiedSdk": 0
    },
    "SOFTWARE\\Raduvid Rezev AG\\RaduvidWheel": {
      "FFB8BitMode": 0,
      "CombinedPedals": 0,
      "ShifterPaddlesAs2GS": 0,
      "PS4ModeAutoSwitch": 0
    },
    "SOFTWARE\\Raduvid Rezev AG\\ZEZ": {
      "BrakeMultiplier": 100
    }
  }
}
)RIG";
}

}  // namespace FSSimRig
