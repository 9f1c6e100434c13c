// File and device I/O on the Win32 file calls. Private to platform/win32/.
#pragma once

#include <memory>

#include "../FSPlatformFileIo.h"

// Handles are opened for synchronous I/O (no overlapped flag is added), so a
// read blocks its thread in ReadFile, and CancelIoEx ends it from another
// thread. A cancel only reaches a read that has entered the system: one
// issued in the moment between a reader's call and its entry is lost, and
// some systems (wine) answer a cancel with success when nothing was
// pending. So the reads in progress are counted per handle, and a cancel is
// repeated until the reads it found have returned.
class FSWinFileIo final : public IFSPlatformFileIo {
 public:
  FSWinFileIo();
  ~FSWinFileIo();
  FSWinFileIo(const FSWinFileIo&) = delete;
  FSWinFileIo& operator=(const FSWinFileIo&) = delete;

  // CreateFileW with the caller's access, share mode, disposition and
  // flags, no security attributes and no template.
  FS_HANDLE FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                       uint32_t CreationDisposition, uint32_t FlagsAndAttributes) override;

  // ReadFile, synchronous.
  bool FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) override;

  // WriteFile, synchronous.
  bool FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                 uint32_t* pWritten) override;

  // CancelIoEx on every request of the handle, repeated until the reads
  // that were in progress on it through this object have returned, for at
  // most two seconds. False with ERROR_NOT_FOUND (1168)
  // when no read was in progress, ERROR_INVALID_HANDLE when hFile names no
  // handle.
  bool FileCancelIo(FS_HANDLE hFile) override;

  // Cancels the reads in progress on the handle as FileCancelIo does, then
  // CloseHandle: a reader blocked on a device returns instead of waiting
  // for the device's next report.
  bool FileClose(FS_HANDLE hFile) override;

  // DeviceIoControl, synchronous.
  bool DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                       uint32_t InSize, void* pOut, uint32_t OutSize,
                       uint32_t* pReturned) override;

 private:
  bool PrivateReadsCancel(FS_HANDLE hFile);

  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};
