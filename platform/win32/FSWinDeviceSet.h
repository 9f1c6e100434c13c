// Device information sets on SetupAPI, the configuration manager and the
// HID class GUID. Private to platform/win32/.
#pragma once

#include "../FSPlatformDeviceSet.h"

// Each method is the one Win32 call it names. The seam's records have the
// SetupAPI layouts; they are copied field by field so that a size field the
// caller set for the seam's record is the size SetupAPI expects of its own.
class FSWinDeviceSet final : public IFSPlatformDeviceSet {
 public:
  void HidGuidGet(FS_GUID* pGuid) override;
  FS_HANDLE ClassDevsGet(const FS_GUID* pClassGuid, const FS_WCHAR* pEnumerator,
                         uint32_t Flags) override;
  bool DeviceInfoEnum(FS_HANDLE hSet, uint32_t MemberIndex, FS_SP_DEVINFO_DATA* pData) override;
  uint32_t DeviceIdSizeGet(uint32_t* pLength, uint32_t DevInst, uint32_t Flags) override;
  // CM_Get_Device_IDW, after CM_Get_Device_ID_Size: a buffer shorter than
  // the id answers FS_SYS_CR_BUFFER_SMALL (with what fits copied).
  uint32_t DeviceIdGet(uint32_t DevInst, FS_WCHAR* pBuffer, uint32_t BufferLength,
                       uint32_t Flags) override;
  bool DeviceInterfacesEnum(FS_HANDLE hSet, const FS_SP_DEVINFO_DATA* pDeviceInfo,
                            const FS_GUID* pInterfaceClassGuid, uint32_t MemberIndex,
                            FS_SP_DEVICE_INTERFACE_DATA* pData) override;
  bool DeviceInterfaceDetailGet(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pData,
                                FS_SP_DEVICE_INTERFACE_DETAIL_DATA* pDetail, uint32_t DetailSize,
                                uint32_t* pRequiredSize) override;
  bool DeviceInfoListDestroy(FS_HANDLE hSet) override;
};
