/*
 * Translates the seam's device set calls into SetupAPI, configuration manager and HID calls.
 * Incoming records are copied into native ones with the size field converted, the call works on
 * the copies, and the enumerations copy the result back only on success. Null record pointers are
 * passed on as null, so SetupAPI itself judges a missing argument. The SetupAPI methods leave the
 * reason for a failure in the thread's last error, while the two device id methods return a
 * configuration manager code instead.
 */
#include "FSWinDeviceSet.h"

#include <cstring>

#include "FSWinApi.h"

namespace {

// A byte copy avoids reading one struct type through a pointer to another. It relies on both GUID
// types having the same size and layout.
GUID PrivateGuidToNative(const FS_GUID& Guid) {
  GUID Native;
  std::memcpy(&Native, &Guid, sizeof(Native));
  return Native;
}

FS_GUID PrivateGuidFromNative(const GUID& Native) {
  FS_GUID Guid;
  std::memcpy(&Guid, &Native, sizeof(Guid));
  return Guid;
}

// A size field set for the seam's record becomes the size of the SetupAPI
// record; any other value goes through, so that SetupAPI refuses it as it
// would refuse it from any caller.
template <typename FS_RECORD, typename NATIVE_RECORD>
DWORD PrivateSizeToNative(uint32_t cbSize) {
  // The native size depends on the build: the wide detail record counts 8 bytes in a 64-bit build
  // and 6 in a 32-bit one, so the caller's sizeof cannot simply be passed on.
  return cbSize == sizeof(FS_RECORD) ? static_cast<DWORD>(sizeof(NATIVE_RECORD)) : cbSize;
}

SP_DEVINFO_DATA PrivateDevInfoToNative(const FS_SP_DEVINFO_DATA& Data) {
  SP_DEVINFO_DATA Native;
  Native.cbSize = PrivateSizeToNative<FS_SP_DEVINFO_DATA, SP_DEVINFO_DATA>(Data.cbSize);
  Native.ClassGuid = PrivateGuidToNative(Data.ClassGuid);
  Native.DevInst = Data.DevInst;
  Native.Reserved = Data.Reserved;
  return Native;
}

// Leaves pData->cbSize alone, so the caller's record keeps the seam's size and can be passed in
// again for the next index.
void PrivateDevInfoFromNative(const SP_DEVINFO_DATA& Native, FS_SP_DEVINFO_DATA* pData) {
  pData->ClassGuid = PrivateGuidFromNative(Native.ClassGuid);
  pData->DevInst = Native.DevInst;
  pData->Reserved = Native.Reserved;
}

SP_DEVICE_INTERFACE_DATA PrivateInterfaceToNative(const FS_SP_DEVICE_INTERFACE_DATA& Data) {
  SP_DEVICE_INTERFACE_DATA Native;
  Native.cbSize =
      PrivateSizeToNative<FS_SP_DEVICE_INTERFACE_DATA, SP_DEVICE_INTERFACE_DATA>(Data.cbSize);
  Native.InterfaceClassGuid = PrivateGuidToNative(Data.InterfaceClassGuid);
  Native.Flags = Data.Flags;
  Native.Reserved = Data.Reserved;
  return Native;
}

void PrivateInterfaceFromNative(const SP_DEVICE_INTERFACE_DATA& Native,
                                FS_SP_DEVICE_INTERFACE_DATA* pData) {
  pData->InterfaceClassGuid = PrivateGuidFromNative(Native.InterfaceClassGuid);
  pData->Flags = Native.Flags;
  pData->Reserved = Native.Reserved;
}

}  // namespace

void FSWinDeviceSet::HidGuidGet(FS_GUID* pGuid) {
  GUID Native;
  HidD_GetHidGuid(&Native);
  *pGuid = PrivateGuidFromNative(Native);
}

FS_HANDLE FSWinDeviceSet::ClassDevsGet(const FS_GUID* pClassGuid, const FS_WCHAR* pEnumerator,
                                       uint32_t Flags) {
  GUID Native;
  // Without a class GUID, Native stays uninitialized and the call gets null instead of its
  // address.
  if (pClassGuid != nullptr) Native = PrivateGuidToNative(*pClassGuid);
  HDEVINFO hSet =
      SetupDiGetClassDevsW(pClassGuid != nullptr ? &Native : nullptr, pEnumerator, nullptr, Flags);
  return FSWinHandleToSeam(hSet);
}

// Callers count MemberIndex up from 0; past the last device the call fails with
// ERROR_NO_MORE_ITEMS.
bool FSWinDeviceSet::DeviceInfoEnum(FS_HANDLE hSet, uint32_t MemberIndex,
                                    FS_SP_DEVINFO_DATA* pData) {
  SP_DEVINFO_DATA Native;
  if (pData != nullptr) Native = PrivateDevInfoToNative(*pData);
  if (!SetupDiEnumDeviceInfo(FSWinHandle(hSet), MemberIndex, pData != nullptr ? &Native : nullptr))
    return false;
  if (pData != nullptr) PrivateDevInfoFromNative(Native, pData);
  return true;
}

uint32_t FSWinDeviceSet::DeviceIdSizeGet(uint32_t* pLength, uint32_t DevInst, uint32_t Flags) {
  ULONG Length = 0;
  const CONFIGRET Result =
      CM_Get_Device_ID_Size(pLength != nullptr ? &Length : nullptr, DevInst, Flags);
  // Only success reaches this write, so a null pLength relies on the call refusing it.
  if (Result == CR_SUCCESS) *pLength = Length;
  return Result;
}

uint32_t FSWinDeviceSet::DeviceIdGet(uint32_t DevInst, FS_WCHAR* pBuffer, uint32_t BufferLength,
                                     uint32_t Flags) {
  if (pBuffer == nullptr) return CR_INVALID_POINTER;
  // Not every implementation of the call says when the id was cut (wine
  // cuts it and answers success), so the length decides.
  ULONG Length = 0;
  const CONFIGRET SizeResult = CM_Get_Device_ID_Size(&Length, DevInst, Flags);
  if (SizeResult != CR_SUCCESS) return SizeResult;
  // Tested after the size query, so a bad DevInst reports its own error even when the buffer is
  // empty.
  if (BufferLength == 0) return CR_BUFFER_SMALL;
  const CONFIGRET Result = CM_Get_Device_IDW(DevInst, pBuffer, BufferLength, Flags);
  // Length leaves out the terminating null. For an id of 20 characters, a buffer of 19 answers
  // CR_BUFFER_SMALL, while one of 20 gets the call's own result and has no room for a terminator.
  if (Result == CR_SUCCESS && BufferLength < Length) return CR_BUFFER_SMALL;
  return Result;
}

bool FSWinDeviceSet::DeviceInterfacesEnum(FS_HANDLE hSet, const FS_SP_DEVINFO_DATA* pDeviceInfo,
                                          const FS_GUID* pInterfaceClassGuid,
                                          uint32_t MemberIndex,
                                          FS_SP_DEVICE_INTERFACE_DATA* pData) {
  SP_DEVINFO_DATA NativeInfo;
  if (pDeviceInfo != nullptr) NativeInfo = PrivateDevInfoToNative(*pDeviceInfo);
  GUID NativeGuid;
  if (pInterfaceClassGuid != nullptr) NativeGuid = PrivateGuidToNative(*pInterfaceClassGuid);
  SP_DEVICE_INTERFACE_DATA Native;
  if (pData != nullptr) Native = PrivateInterfaceToNative(*pData);
  if (!SetupDiEnumDeviceInterfaces(FSWinHandle(hSet), pDeviceInfo != nullptr ? &NativeInfo : nullptr,
                                   pInterfaceClassGuid != nullptr ? &NativeGuid : nullptr,
                                   MemberIndex, pData != nullptr ? &Native : nullptr))
    return false;
  if (pData != nullptr) PrivateInterfaceFromNative(Native, pData);
  return true;
}

// Normally called twice: first with a null pDetail and size 0, which fails with
// ERROR_INSUFFICIENT_BUFFER but still reports the size needed, then with a buffer of that size.
bool FSWinDeviceSet::DeviceInterfaceDetailGet(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pData,
                                              FS_SP_DEVICE_INTERFACE_DETAIL_DATA* pDetail,
                                              uint32_t DetailSize, uint32_t* pRequiredSize) {
  SP_DEVICE_INTERFACE_DATA Native;
  if (pData != nullptr) Native = PrivateInterfaceToNative(*pData);

  // The caller's buffer is used as it is: the path starts at the same
  // offset in both records. Only the size field is SetupAPI's own for the
  // call, and the caller's again afterwards.
  auto* pNativeDetail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(pDetail);
  uint32_t CallerSize = 0;
  if (pDetail != nullptr) {
    CallerSize = pDetail->cbSize;
    pNativeDetail->cbSize =
        PrivateSizeToNative<FS_SP_DEVICE_INTERFACE_DETAIL_DATA, SP_DEVICE_INTERFACE_DETAIL_DATA_W>(
            CallerSize);
  }
  DWORD RequiredSize = 0;
  const BOOL bDone = SetupDiGetDeviceInterfaceDetailW(
      FSWinHandle(hSet), pData != nullptr ? &Native : nullptr, pNativeDetail, DetailSize,
      pRequiredSize != nullptr ? &RequiredSize : nullptr, nullptr);
  // Saved right after the call and set again before returning, so the caller reads SetupAPI's
  // reason whatever runs in between.
  const DWORD Error = GetLastError();
  // Done on failure too, so the same buffer can be used for another try.
  if (pDetail != nullptr) pDetail->cbSize = CallerSize;
  // After other errors RequiredSize holds no answer, and the caller's value is left as it was.
  if (pRequiredSize != nullptr && (bDone || Error == ERROR_INSUFFICIENT_BUFFER))
    *pRequiredSize = RequiredSize;
  SetLastError(Error);
  return bDone != FALSE;
}

bool FSWinDeviceSet::DeviceInfoListDestroy(FS_HANDLE hSet) {
  return SetupDiDestroyDeviceInfoList(FSWinHandle(hSet)) != FALSE;
}
