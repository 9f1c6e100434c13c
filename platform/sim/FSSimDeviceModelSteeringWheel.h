// The firmware of a simulated steering wheel (rim) and its button module,
// mounted on a wheel base.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FSSimDeviceModel.h"

// What a person sees on the steering wheel. Colours are 0xRRGGBB, 0 off.
// Empty until the rim decodes the reports that set them.
struct FS_SIM_STEERING_WHEEL_STATE {
  // The rev LED strip and the flag LEDs, one colour per LED.
  std::vector<uint32_t> RevLeds;
  std::vector<uint32_t> FlagLeds;
  // The button LEDs, one colour per button.
  std::vector<uint32_t> ButtonLeds;
  // The three-digit seven-segment display, as read off it, and the segment
  // byte of each digit.
  std::string Digits;
  std::vector<uint8_t> DigitSegments;
  // The buttons a person holds down.
  std::vector<bool> Buttons;
  // What the telemetry display shows, one line per entry.
  std::vector<std::string> TelemetryDisplay;
};

// A rim has no USB device of its own: it sits on its base's device beside
// the base's model and sees every report of the base, after the base's
// model. It answers nothing yet; a later decoder adds its branch to
// ReportReceive, its handler and its fields to the state record.
class FSSimDeviceModelSteeringWheel : public FSSimDeviceModelBase {
 public:
  static FS_SIM_MODEL_FAMILY FamilyGet() { return FS_SIM_MODEL_FAMILY_STEERING_WHEEL; }

  void ReportReceive(int Collection, const uint8_t* pBytes, uint32_t Size) override;

  FS_SIM_STEERING_WHEEL_STATE VisibleStateGet() const;

 private:
  FS_SIM_STEERING_WHEEL_STATE m_State;
};
