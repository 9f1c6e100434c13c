// Pedals, a shifter or a handbrake. Its information comes from its product
// id, plus one registry value for shifters.
#pragma once

#include "FSDeviceBaseCommon.h"

class FSDeviceAddOn : public FSDeviceBaseCommon {
 public:
  // Opens the channel and asks the device for its state report.
  // On pBackend, null: the backend in use now (FSDeviceBaseCommon).
  explicit FSDeviceAddOn(const FS_DEVICE_CREATE_PARAMS* pParams,
                         std::shared_ptr<IFSPlatformBackend> pBackend = nullptr);

  bool GetDeviceInfo(FS_DEVICE_INFO* pDeviceInfo) override;
  // Add-ons have no settings to watch: always false.
  bool SubscribeDeviceSettingsChanged(FS_HANDLE hEvent) override;

  // Writes F8 09 01 06 at once (not queued).
  void UsbReportTrigger();
  // Reads no version: the outputs keep their values. False without a
  // channel.
  bool FirmwareVersionGet(FS_DEVICE_TYPE DeviceType, uint16_t* pMajor, uint16_t* pMinor);
  // From "GearshiftSQMode" under "SOFTWARE\Raduvid Rezev AG\ZAZU"; false,
  // leaving *pState, when it cannot be read.
  bool UsbShifterStateGet(FS_SHIFTERSTATE* pState);

 private:
  uint16_t m_ProductId;
  IFSCmdUsbHid* m_pICmdUsbHid;
};
