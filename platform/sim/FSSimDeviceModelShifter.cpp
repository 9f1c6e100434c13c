/*
 * Stores the engaged gear and sends it as a single byte of the state report.
 */
#include "FSSimDeviceModelShifter.h"

void FSSimDeviceModelShifter::GearSet(uint8_t Gear) {
  PrivateChange([&] { m_State.Gear = Gear; });
}

std::vector<uint8_t> FSSimDeviceModelShifter::PrivateStateReport() const {
  std::vector<uint8_t> Report = PrivateReportStart();
  Report[FS_SIM_SHIFTER_GEAR_OFFSET] = m_State.Gear;
  return Report;
}
