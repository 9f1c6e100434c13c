#include "FSDeviceBaseCommon.h"

#include <cstring>

#include "../common/FSTrace.h"
#include "../discovery/FSDeviceIdentification.h"

FSDeviceBaseCommon::FSDeviceBaseCommon(const FS_DEVICE_CREATE_PARAMS* pParams)
    : m_CountRef(1), m_DeviceGain(0), m_DeviceCaps(0) {
  std::memset(&m_CreateParams, 0, sizeof(m_CreateParams));
  if (pParams != nullptr) m_CreateParams = *pParams;
  FSUtil::Device::GetDeviceCapsByPID(m_CreateParams.ProductId, &m_DeviceCaps);
}

FSDeviceBaseCommon::~FSDeviceBaseCommon() = default;

int32_t FSDeviceBaseCommon::QueryInterface(FS_INTERFACETYPE InterfaceType, void** ppInterface) {
  FSTrace(0x2, "FSDeviceBaseCommon::QueryInterface >>");
  // A null out pointer is refused like a pointer that is already set.
  if (ppInterface == nullptr || *ppInterface != nullptr) {
    FSTrace(0x1, "FSDeviceBaseCommon::QueryInterface invalid paramter");
    return FS_ERROR_INVALID_PARAMETER;
  }
  // The command interfaces are not built yet: every type is refused.
  (void)InterfaceType;
  FSTrace(0x1, "FSDeviceBaseCommon::QueryInterface failed! Interface not supported");
  return FS_ERROR_NOT_SUPPORTED;
}

bool FSDeviceBaseCommon::GetDeviceCaps(FS_DEVICE_CAPS* pDevCaps) {
  if (pDevCaps == nullptr) {
    FSTrace(0x1, "FSDeviceBaseCommon::GetDeviceCaps Invalid Parameter");
    return false;
  }
  *pDevCaps = m_DeviceCaps;
  return true;
}

void FSDeviceBaseCommon::AddRef() {
  m_CriticalSection.Enter();
  const int32_t Count = ++m_CountRef;
  m_CriticalSection.Leave();
  FSTrace(0x2, "FSDeviceBaseCommon::AddRef CountRef: %d<<", Count);
}

void FSDeviceBaseCommon::Release() {
  FSTrace(0x2, "FSDeviceBaseCommon::Release >>");
  m_CriticalSection.Enter();
  const int32_t Count = --m_CountRef;
  m_CriticalSection.Leave();
  if (Count <= 0) {
    FSTrace(0x1, "FSDeviceBaseCommon::Release CountRef <= 0. All interface successfully deleted!");
    delete this;
  }
  FSTrace(0x2, "FSDeviceBaseCommon::Release CountRef: %d<<", Count);
}

int32_t FSDeviceBaseCommon::DeviceGainGet() {
  m_CriticalSection.Enter();
  const int32_t Gain = m_DeviceGain;
  m_CriticalSection.Leave();
  return Gain;
}

void FSDeviceBaseCommon::DeviceGainSet(int32_t Gain) {
  m_CriticalSection.Enter();
  m_DeviceGain = Gain;
  m_CriticalSection.Leave();
}
