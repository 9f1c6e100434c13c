// The registry on the Win32 Reg* calls. Private to platform/win32/.
#pragma once

#include "../FSPlatformRegistry.h"

// Every key is opened or created in the 32-bit view (KEY_WOW64_32KEY is
// added to the access the caller asks for, and a request for the 64-bit
// view is dropped), where the driver package keeps its settings on 32-bit
// and 64-bit Windows alike. Results are the Win32 results as they are.
class FSWinRegistry final : public IFSPlatformRegistry {
 public:
  uint32_t KeyOpen(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options, uint32_t Access,
                   FS_HKEY* phResult) override;
  uint32_t KeyCreate(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options, uint32_t Access,
                     FS_HKEY* phResult, uint32_t* pDisposition) override;
  uint32_t ValueQuery(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t* pType, void* pData,
                      uint32_t* pcbData) override;
  uint32_t ValueSet(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t Type, const void* pData,
                    uint32_t cbData) override;
  uint32_t KeyClose(FS_HKEY hKey) override;
  // RegNotifyChangeKeyValue. The key must have been opened with
  // FS_SYS_KEY_NOTIFY. An asynchronous registration is made thread-agnostic
  // (REG_NOTIFY_THREAD_AGNOSTIC): it outlives the thread that made it
  // instead of ending (and setting the event) when that thread exits.
  uint32_t KeyNotifyChange(FS_HKEY hKey, bool bWatchSubtree, uint32_t Filter, FS_HANDLE hEvent,
                           bool bAsynchronous) override;
};
