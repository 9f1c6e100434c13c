/*
 * Forwards registry operations to the Win32 calls and returns their status directly, not through
 * the last error. Results are received in locals and copied to the caller only when the status
 * says they are meaningful, so after other failures the caller's variables keep their old values.
 * A key from KeyOpen or KeyCreate belongs to the caller until it is given to KeyClose.
 */
#include "FSWinRegistry.h"

#include "FSWinApi.h"

namespace {

// Older SDK headers lack it.
#ifndef REG_NOTIFY_THREAD_AGNOSTIC
#define REG_NOTIFY_THREAD_AGNOSTIC 0x10000000L
#endif

// The 64-bit flag is cleared first because Windows refuses both view flags together: KEY_READ |
// KEY_WOW64_64KEY becomes KEY_READ | KEY_WOW64_32KEY.
REGSAM PrivateAccess32(uint32_t Access) {
  return (static_cast<REGSAM>(Access) & ~static_cast<REGSAM>(KEY_WOW64_64KEY)) | KEY_WOW64_32KEY;
}

}  // namespace

uint32_t FSWinRegistry::KeyOpen(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options,
                                uint32_t Access, FS_HKEY* phResult) {
  // Refused before the call, as an opened key with nowhere to go could not be closed.
  if (phResult == nullptr) return ERROR_INVALID_PARAMETER;
  HKEY hResult = nullptr;
  const LSTATUS Status =
      RegOpenKeyExW(FSWinKey(hKey), pSubKey, Options, PrivateAccess32(Access), &hResult);
  if (Status == ERROR_SUCCESS) *phResult = FSWinKeyToSeam(hResult);
  return static_cast<uint32_t>(Status);
}

uint32_t FSWinRegistry::KeyCreate(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options,
                                  uint32_t Access, FS_HKEY* phResult, uint32_t* pDisposition) {
  if (phResult == nullptr) return ERROR_INVALID_PARAMETER;
  HKEY hResult = nullptr;
  DWORD Disposition = 0;
  const LSTATUS Status = RegCreateKeyExW(FSWinKey(hKey), pSubKey, 0, nullptr, Options,
                                         PrivateAccess32(Access), nullptr, &hResult, &Disposition);
  if (Status == ERROR_SUCCESS) {
    *phResult = FSWinKeyToSeam(hResult);
    // Tells a newly created key from an existing one that was opened; callers that do not care
    // pass null.
    if (pDisposition != nullptr) *pDisposition = Disposition;
  }
  return static_cast<uint32_t>(Status);
}

uint32_t FSWinRegistry::ValueQuery(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t* pType,
                                   void* pData, uint32_t* pcbData) {
  DWORD Type = REG_NONE;
  // Goes in as the buffer's capacity in bytes and comes out as the size of the data. Asking for a
  // 4-byte value with a capacity of 2 answers ERROR_MORE_DATA and sets *pcbData to 4.
  DWORD Size = pcbData != nullptr ? *pcbData : 0;
  const LSTATUS Status =
      RegQueryValueExW(FSWinKey(hKey), pValueName, nullptr, pType != nullptr ? &Type : nullptr,
                       static_cast<LPBYTE>(pData), pcbData != nullptr ? &Size : nullptr);
  // Type and size are answers both on success and when the buffer is short.
  if (Status == ERROR_SUCCESS || Status == ERROR_MORE_DATA) {
    if (pType != nullptr) *pType = Type;
    if (pcbData != nullptr) *pcbData = Size;
  }
  return static_cast<uint32_t>(Status);
}

// cbData counts bytes, and for string types it includes the terminating null.
uint32_t FSWinRegistry::ValueSet(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t Type,
                                 const void* pData, uint32_t cbData) {
  return static_cast<uint32_t>(RegSetValueExW(FSWinKey(hKey), pValueName, 0, Type,
                                              static_cast<const BYTE*>(pData), cbData));
}

uint32_t FSWinRegistry::KeyClose(FS_HKEY hKey) {
  return static_cast<uint32_t>(RegCloseKey(FSWinKey(hKey)));
}

// One registration reports one change, so a caller that keeps watching must register again after
// each. Without bAsynchronous the call blocks until a change comes.
uint32_t FSWinRegistry::KeyNotifyChange(FS_HKEY hKey, bool bWatchSubtree, uint32_t Filter,
                                        FS_HANDLE hEvent, bool bAsynchronous) {
  // Asynchronous registrations do not end with the thread that made them:
  // the module subscribes from whatever thread the caller uses.
  const DWORD Agnostic = bAsynchronous ? REG_NOTIFY_THREAD_AGNOSTIC : 0;
  return static_cast<uint32_t>(RegNotifyChangeKeyValue(FSWinKey(hKey), bWatchSubtree ? TRUE : FALSE,
                                                       Filter | Agnostic, FSWinHandle(hEvent),
                                                       bAsynchronous ? TRUE : FALSE));
}
