// The "wheel" command: the wheel base command set (steering range,
// autocentre, switch function, clutch bite point, wheel mode, calibrations,
// report triggers) on one wheel base.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <ostream>
#include <string>

class FSCliWheel {
 public:
  // Adds "wheel" and its commands to App.
  explicit FSCliWheel(CLI::App& App);

  bool Parsed() const;
  // Runs the parsed command on the wheel base: prints what it sent or read
  // and, on a simulated rig, what the base now shows. Answers the exit code:
  // 1 when there is no wheel base or it has no wheel commands.
  int Run(std::ostream& Out, std::ostream& Error);

 private:
  enum FS_CLI_WHEEL_ACTION {
    FS_CLI_WHEEL_RANGE_GET,
    FS_CLI_WHEEL_RANGE_SET,
    FS_CLI_WHEEL_AUTOCENTER_GET,
    FS_CLI_WHEEL_AUTOCENTER_SET,
    FS_CLI_WHEEL_SWITCH_GET,
    FS_CLI_WHEEL_SWITCH_SET,
    FS_CLI_WHEEL_CLUTCH_GET,
    FS_CLI_WHEEL_CLUTCH_SET,
    FS_CLI_WHEEL_MODE_SET,
    FS_CLI_WHEEL_CALIBRATE,
    FS_CLI_WHEEL_TRIGGER,
  };

  // Adds a command without arguments that runs Action.
  CLI::App* PrivateCommand(CLI::App* pParent, const char* pName, const char* pHelp,
                           FS_CLI_WHEEL_ACTION Action);

  CLI::App* m_pWheel;
  FS_CLI_WHEEL_ACTION m_Action;
  int m_Index;
  bool m_bJson;
  double m_HoldSeconds;
  int32_t m_Value;
  std::string m_Text;
};
