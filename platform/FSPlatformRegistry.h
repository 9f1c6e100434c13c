// Registry: the driver package's settings store.
#pragma once

#include "FSPlatformTypes.h"

// The Windows registry calls the module makes. Every method answers a
// system error code (FS_SYS_ERROR_SUCCESS on success) and may be called
// from any thread. Key paths and value names compare without regard to
// letter case. The 32-bit view (FS_SYS_KEY_WOW64_32KEY) is the only view a
// non-Windows store has.
class IFSPlatformRegistry {
 public:
  // RegOpenKeyExW: FS_SYS_ERROR_FILE_NOT_FOUND when the key does not exist.
  virtual uint32_t KeyOpen(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options,
                           uint32_t Access, FS_HKEY* phResult) = 0;

  // RegCreateKeyExW: opens the key, creating it and its parents when
  // missing. pDisposition may be null.
  virtual uint32_t KeyCreate(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options,
                             uint32_t Access, FS_HKEY* phResult, uint32_t* pDisposition) = 0;

  // RegQueryValueExW: pType and pData may be null. With a buffer shorter
  // than the value: FS_SYS_ERROR_MORE_DATA and *pcbData the size needed.
  virtual uint32_t ValueQuery(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t* pType,
                              void* pData, uint32_t* pcbData) = 0;

  // RegSetValueExW: replaces the value whole, or leaves it as it was.
  virtual uint32_t ValueSet(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t Type,
                            const void* pData, uint32_t cbData) = 0;

  // RegCloseKey.
  virtual uint32_t KeyClose(FS_HKEY hKey) = 0;

  // RegNotifyChangeKeyValue, asynchronous: hEvent (a platform event) is set
  // once at the next change selected by Filter in the key.
  virtual uint32_t KeyNotifyChange(FS_HKEY hKey, bool bWatchSubtree, uint32_t Filter,
                                   FS_HANDLE hEvent, bool bAsynchronous) = 0;

 protected:
  ~IFSPlatformRegistry() = default;
};
