// A wheel base.
#pragma once

#include "FSDeviceBaseCommon.h"

class FSDeviceWheel : public FSDeviceBaseCommon {
 public:
  explicit FSDeviceWheel(const FS_DEVICE_CREATE_PARAMS* pParams);
  ~FSDeviceWheel() override;

  // Filled from the wheel configuration store; fails without one.
  bool GetDeviceInfo(FS_DEVICE_INFO* pDeviceInfo) override;
  bool SubscribeDeviceSettingsChanged(FS_HANDLE hEvent) override;

 private:
  uint16_t m_ProductId;
  void* m_pICmdWheelConfig;  // the configuration store; none yet
};
