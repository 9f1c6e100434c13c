/*
 * Stores the pedal positions, reports all three in one state report, and decodes the brake force
 * command.
 */
#include "FSSimDeviceModelPedals.h"

#include <cstdio>

void FSSimDeviceModelPedals::PedalsSet(uint16_t Throttle, uint16_t Brake, uint16_t Clutch) {
  PrivateChange([&] {
    m_State.Throttle = Throttle;
    m_State.Brake = Brake;
    m_State.Clutch = Clutch;
  });
}

std::vector<uint8_t> FSSimDeviceModelPedals::PrivateStateReport() const {
  std::vector<uint8_t> Report = PrivateReportStart();
  PrivateAxisPut(&Report, FS_SIM_PEDALS_THROTTLE_OFFSET, m_State.Throttle);
  PrivateAxisPut(&Report, FS_SIM_PEDALS_BRAKE_OFFSET, m_State.Brake);
  PrivateAxisPut(&Report, FS_SIM_PEDALS_CLUTCH_OFFSET, m_State.Clutch);
  return Report;
}

// Runs under the lock ReportReceive holds, so it writes m_State directly. The closing FF is part
// of the match: F8 09 01 16 05 FF sets 5, anything else is left to the shared decoder.
bool FSSimDeviceModelPedals::PrivateReportDecode(const uint8_t* pCommand) {
  if (pCommand[0] != 0xF8 || pCommand[1] != 0x09 || pCommand[2] != 0x01 || pCommand[3] != 0x16 ||
      pCommand[5] != 0xFF)
    return false;
  m_State.BrakeForce = pCommand[4];
  char Line[32];
  std::snprintf(Line, sizeof(Line), "brake force %u", pCommand[4]);
  PrivateLog(Line);
  return true;
}
