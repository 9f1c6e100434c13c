// Pedals, a shifter or a handbrake.
#pragma once

#include "FSDeviceBaseCommon.h"

class FSDeviceAddOn : public FSDeviceBaseCommon {
 public:
  explicit FSDeviceAddOn(const FS_DEVICE_CREATE_PARAMS* pParams);

  // Filled from the product id, plus the shifter's registry value.
  bool GetDeviceInfo(FS_DEVICE_INFO* pDeviceInfo) override;
  // Add-ons have no settings to watch.
  bool SubscribeDeviceSettingsChanged(FS_HANDLE hEvent) override;

  bool UsbShifterStateGet(FS_SHIFTERSTATE* pState);

 private:
  uint16_t m_ProductId;
};
