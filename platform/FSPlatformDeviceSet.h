// Device information sets: the present HID device interfaces.
#pragma once

#include "FSPlatformTypes.h"

// Mirrors the SetupAPI and configuration manager calls the enumerator makes,
// so that each step can fail on its own as it does on Windows. Every method
// may be called from any thread; sets are independent of each other. Methods
// answering bool set the thread's last error (FSPlatformLastErrorGet) on
// failure.
class IFSPlatformDeviceSet {
 public:
  // HidD_GetHidGuid: the HID device interface class.
  virtual void HidGuidGet(FS_GUID* pGuid) = 0;

  // SetupDiGetClassDevsW: a new set of the devices of the class, filtered by
  // Flags (FS_SYS_DIGCF_*). FS_SYS_INVALID_HANDLE_VALUE on failure.
  virtual FS_HANDLE ClassDevsGet(const FS_GUID* pClassGuid, const FS_WCHAR* pEnumerator,
                                 uint32_t Flags) = 0;

  // SetupDiEnumDeviceInfo: member MemberIndex of the set. pData->cbSize must
  // be set. False with FS_SYS_ERROR_NO_MORE_ITEMS past the last member.
  virtual bool DeviceInfoEnum(FS_HANDLE hSet, uint32_t MemberIndex, FS_SP_DEVINFO_DATA* pData) = 0;

  // CM_Get_Device_ID_Size: length of the instance id in characters, without
  // the terminator. Answers a FS_SYS_CR_* code.
  virtual uint32_t DeviceIdSizeGet(uint32_t* pLength, uint32_t DevInst, uint32_t Flags) = 0;

  // CM_Get_Device_IDW: the instance id, terminated when it fits.
  // Answers a FS_SYS_CR_* code (FS_SYS_CR_BUFFER_SMALL when it does not fit).
  virtual uint32_t DeviceIdGet(uint32_t DevInst, FS_WCHAR* pBuffer, uint32_t BufferLength,
                               uint32_t Flags) = 0;

  // SetupDiEnumDeviceInterfaces: interface MemberIndex of the class in the
  // set (pDeviceInfo may be null). pData->cbSize must be set. False with
  // FS_SYS_ERROR_NO_MORE_ITEMS past the last interface.
  virtual bool DeviceInterfacesEnum(FS_HANDLE hSet, const FS_SP_DEVINFO_DATA* pDeviceInfo,
                                    const FS_GUID* pInterfaceClassGuid, uint32_t MemberIndex,
                                    FS_SP_DEVICE_INTERFACE_DATA* pData) = 0;

  // SetupDiGetDeviceInterfaceDetailW: the interface path. With no buffer it
  // fails with FS_SYS_ERROR_INSUFFICIENT_BUFFER and stores the byte size
  // needed in *pRequiredSize. pDetail->cbSize must be the size of the fixed
  // part of the record.
  virtual bool DeviceInterfaceDetailGet(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pData,
                                        FS_SP_DEVICE_INTERFACE_DETAIL_DATA* pDetail,
                                        uint32_t DetailSize, uint32_t* pRequiredSize) = 0;

  // SetupDiDestroyDeviceInfoList.
  virtual bool DeviceInfoListDestroy(FS_HANDLE hSet) = 0;

 protected:
  ~IFSPlatformDeviceSet() = default;
};

// Size of the fixed part of the interface detail record, as the size field
// of the record expects it.
constexpr uint32_t FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE =
    static_cast<uint32_t>(sizeof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA));
