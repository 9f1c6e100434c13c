// A wheel base. It opens its configuration store at construction and fills
// its device information from it.
#pragma once

#include "FSDeviceBaseCommon.h"

class FSDeviceWheel : public FSDeviceBaseCommon {
 public:
  // Opens the channel and the configuration store, then reads the wheel and
  // base type, kept for the device's life.
  // On pBackend, null: the backend in use now (FSDeviceBaseCommon).
  explicit FSDeviceWheel(const FS_DEVICE_CREATE_PARAMS* pParams,
                         std::shared_ptr<IFSPlatformBackend> pBackend = nullptr);
  ~FSDeviceWheel() override;

  // Reads the driver's current values on every call, except the wheel and
  // base type. Fails without a configuration store.
  bool GetDeviceInfo(FS_DEVICE_INFO* pDeviceInfo) override;
  // hEvent (a platform event) is set once at the next change of the base's
  // settings in the driver package.
  bool SubscribeDeviceSettingsChanged(FS_HANDLE hEvent) override;

  // Queued: F8 09 01 A0 Value.
  void HostHelloMessageSend(uint8_t Value);
  // Only for product 0x0197; queued: F8 09 01 06, then 00 (on) or 02 (off).
  void EnableButtonIllumination(bool bEnable, uint16_t ProductId);

 private:
  void InternalInterfaceQuery();
  // Queues bytes 1 to 5 (the rest zero); false when the channel refused.
  bool PrivateCommandQueue(const uint8_t (&Bytes)[5]);

  uint16_t m_ProductId;
  FS_WHEELTYPE m_WheelType;
  FS_WHEEL_BASETYPE m_BaseType;
  FS_FIRMWARE_VERSION m_FirmwareVersion;
  FS_FIRMWARE_VERSION m_FirmwareVersionMotor;
  FS_FIRMWARE_VERSION m_FirmwareVersionWqr;
  FS_FIRMWARE_VERSION m_FirmwareVersionRim;
  FS_FIRMWARE_VERSION m_FirmwareVersionModule;
  uint32_t m_SystemConfig;
  // The wheel's own copies of the device's two pointers.
  IFSCmdUsbHid* m_pICmdUsbHid;
  IFSCmdWheelConfig* m_pICmdWheelConfig;
};
