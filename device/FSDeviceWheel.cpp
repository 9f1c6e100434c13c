#include "FSDeviceWheel.h"

#include "../common/FSTrace.h"

FSDeviceWheel::FSDeviceWheel(const FS_DEVICE_CREATE_PARAMS* pParams)
    : FSDeviceBaseCommon(pParams), m_ProductId(0), m_pICmdWheelConfig(nullptr) {
  FSTrace(0x2, "FSDeviceWheel::FSDeviceWheel ProductId: 0x%04x Constructor >>",
          m_CreateParams.ProductId);
  m_ProductId = m_CreateParams.ProductId;
  FSTrace(0x2, "FSDeviceWheel::FSDeviceWheel Constructor <<");
}

FSDeviceWheel::~FSDeviceWheel() { FSTrace(0x2, "FSDeviceWheel::~FSDeviceWheel"); }

bool FSDeviceWheel::GetDeviceInfo(FS_DEVICE_INFO* pDeviceInfo) {
  if (pDeviceInfo == nullptr) {
    FSTrace(0x1, "FSDeviceWheel::GetDeviceInfo Invalid Parameter");
    return false;
  }
  if (m_pICmdWheelConfig == nullptr) {
    FSTrace(0x1, "FSDeviceWheel::GetDeviceInfo NULL == m_pICmdWheelConfig");
    return false;
  }
  return false;
}

bool FSDeviceWheel::SubscribeDeviceSettingsChanged(FS_HANDLE hEvent) {
  (void)hEvent;
  if (m_pICmdWheelConfig == nullptr) {
    FSTrace(0x1, "FSDeviceWheel::SubscribeDeviceSettingsChanged NULL == m_pICmdWheelConfig");
    return false;
  }
  return false;
}
