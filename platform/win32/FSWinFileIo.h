// File and device I/O on the Win32 file calls. Private to platform/win32/.
#pragma once

#include "../FSPlatformFileIo.h"

// Handles are opened for synchronous I/O (no overlapped flag is added), so a
// read blocks its thread in ReadFile; CancelIoEx ends it from any other
// thread.
class FSWinFileIo final : public IFSPlatformFileIo {
 public:
  // CreateFileW with the caller's access, share mode, disposition and
  // flags, no security attributes and no template.
  FS_HANDLE FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                       uint32_t CreationDisposition, uint32_t FlagsAndAttributes) override;
  bool FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) override;
  bool FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                 uint32_t* pWritten) override;
  // CancelIoEx on every request of the handle; false with
  // FS_SYS_ERROR_NOT_FOUND (1168) when none was pending.
  bool FileCancelIo(FS_HANDLE hFile) override;
  // Cancels what is pending on the handle, then CloseHandle: a reader
  // blocked on the handle returns instead of waiting for the device.
  bool FileClose(FS_HANDLE hFile) override;
  bool DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                       uint32_t InSize, void* pOut, uint32_t OutSize,
                       uint32_t* pReturned) override;
};
