/*
 * Ignores the reports it receives and hands out a copy of its state, taken under the lock.
 */
#include "FSSimDeviceModelSteeringWheel.h"

void FSSimDeviceModelSteeringWheel::ReportReceive(int Collection, const uint8_t* pBytes,
                                                  uint32_t Size) {
  (void)Collection;
  (void)pBytes;
  (void)Size;
}

FS_SIM_STEERING_WHEEL_STATE FSSimDeviceModelSteeringWheel::VisibleStateGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_State;
}
