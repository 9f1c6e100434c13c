/*
 * Stores the lever position and puts it in the state report, which PrivateChange sends on each
 * PositionSet call.
 */
#include "FSSimDeviceModelHandbrake.h"

void FSSimDeviceModelHandbrake::PositionSet(uint16_t Position) {
  PrivateChange([&] { m_State.Position = Position; });
}

std::vector<uint8_t> FSSimDeviceModelHandbrake::PrivateStateReport() const {
  std::vector<uint8_t> Report = PrivateReportStart();
  PrivateAxisPut(&Report, FS_SIM_HANDBRAKE_POSITION_OFFSET, m_State.Position);
  return Report;
}
