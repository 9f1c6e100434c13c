// File and device I/O: HID collections and the filter driver.
#pragma once

#include "FSPlatformTypes.h"

// Synchronous I/O on device paths. All methods may be called from any
// thread; a read may block on one thread while other threads write to,
// cancel or close the same or another handle. Failures answer false (or
// FS_SYS_INVALID_HANDLE_VALUE) and set the thread's last error.
class IFSPlatformFileIo {
 public:
  // CreateFileW. Access FS_SYS_GENERIC_*, ShareMode FS_SYS_FILE_SHARE_*.
  virtual FS_HANDLE FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                               uint32_t CreationDisposition, uint32_t FlagsAndAttributes) = 0;

  // ReadFile: blocks until one report arrives, the handle is cancelled
  // (FS_SYS_ERROR_OPERATION_ABORTED) or closed, or the device goes away
  // (FS_SYS_ERROR_DEVICE_NOT_CONNECTED).
  virtual bool FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) = 0;

  // WriteFile: one report, whole or not at all.
  virtual bool FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                         uint32_t* pWritten) = 0;

  // CancelIoEx: ends a read pending on hFile on any thread; that read fails
  // with FS_SYS_ERROR_OPERATION_ABORTED. Answers whether a read was pending.
  virtual bool FileCancelIo(FS_HANDLE hFile) = 0;

  // CloseHandle on a file handle. Ends a read pending on it.
  virtual bool FileClose(FS_HANDLE hFile) = 0;

  // DeviceIoControl, buffered.
  virtual bool DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                               uint32_t InSize, void* pOut, uint32_t OutSize,
                               uint32_t* pReturned) = 0;

 protected:
  ~IFSPlatformFileIo() = default;
};
