// The "pedals" command: brake gain, calibration mode, axis and gear
// calibration, and the shifter's mode and calibration state, on a pedals,
// shifter or handbrake device (or the pedal functions of a wheel base).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace CLI {
class App;
}

class FSCliPedals {
 public:
  // Adds the command and its options to App.
  explicit FSCliPedals(CLI::App& App);

  // Whether the command line chose this command.
  bool ParsedGet() const;
  // Runs what was chosen; answers the process exit code: 0 done, 1 when
  // there is no such device or it refused or did not answer.
  int Run(std::ostream& Out, std::ostream& Error) const;

  // How long the tool waits for a state report before it gives up.
  static constexpr uint32_t FS_CLI_READ_TIMEOUT_MS = 3000;

 private:
  CLI::App* m_pCommand;
  CLI::App* m_pBrakeGet;
  CLI::App* m_pBrakeSet;
  CLI::App* m_pCalibrationMode;
  CLI::App* m_pAxis;
  CLI::App* m_pGear;
  CLI::App* m_pShifterMode;
  CLI::App* m_pShifterCalibration;
  int m_Device;
  bool m_bJson;
  uint32_t m_Gain;
  uint32_t m_Mode;
  uint32_t m_Axis;
  uint32_t m_Value;
  uint32_t m_GearNumber;
};
