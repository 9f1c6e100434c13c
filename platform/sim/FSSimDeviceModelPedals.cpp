#include "FSSimDeviceModelPedals.h"

void FSSimDeviceModelPedals::PedalsSet(uint16_t Throttle, uint16_t Brake, uint16_t Clutch) {
  PrivateChange([&] {
    m_State.Throttle = Throttle;
    m_State.Brake = Brake;
    m_State.Clutch = Clutch;
  });
}

std::vector<uint8_t> FSSimDeviceModelPedals::PrivateStateReport() const {
  std::vector<uint8_t> Report = PrivateReportStart(false);
  PrivateAxisPut(&Report, FS_SIM_PEDALS_THROTTLE_OFFSET, m_State.Throttle);
  PrivateAxisPut(&Report, FS_SIM_PEDALS_BRAKE_OFFSET, m_State.Brake);
  PrivateAxisPut(&Report, FS_SIM_PEDALS_CLUTCH_OFFSET, m_State.Clutch);
  return Report;
}
