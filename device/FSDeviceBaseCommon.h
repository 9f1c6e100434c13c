// What wheel bases and add-on devices share: the reference count, the
// capability flags, the creation record and the interface query.
#pragma once

#include "../discovery/FSDeviceTypes.h"
#include "../platform/FSPlatformLock.h"
#include "IFSDevice.h"

class FSDeviceBaseCommon : public IFSDevice {
 public:
  explicit FSDeviceBaseCommon(const FS_DEVICE_CREATE_PARAMS* pParams);

  int32_t QueryInterface(FS_INTERFACETYPE InterfaceType, void** ppInterface) override;
  bool GetDeviceCaps(FS_DEVICE_CAPS* pDevCaps) override;
  void Release() override;

  virtual ~FSDeviceBaseCommon();

  void AddRef();
  uint16_t ProductIdGet() const { return m_CreateParams.ProductId; }
  const FS_WCHAR* SymbolicLinkGet() const { return m_CreateParams.SymbolicLink; }
  int32_t DeviceGainGet();
  void DeviceGainSet(int32_t Gain);

 protected:
  int32_t m_CountRef;
  int32_t m_DeviceGain;
  FSPlatformLock m_CriticalSection;
  FS_DEVICE_CAPS m_DeviceCaps;
  FS_DEVICE_CREATE_PARAMS m_CreateParams;
};
