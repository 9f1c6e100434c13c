// File and device I/O on the Win32 file calls. Private to platform/win32/.
#pragma once

#include <memory>

#include "../FSPlatformFileIo.h"

// Handles are opened for overlapped I/O, and every call is issued and then
// waited for on an event of its own, so the seam stays synchronous. A
// handle opened without the overlapped flag has every request on it
// serialized by the system (a write waits for a pending read, and closing
// waits for it too); overlapped handles keep a blocked read from holding
// back writes and device controls on the same handle.
//
// The calls in progress are kept per handle, so that a cancel reaches the
// reads alone (each with its own OVERLAPPED) and a close can end and wait
// for everything pending before the handle goes. The handle's file
// position is kept here as well, as the system keeps none for overlapped
// handles (plain files only; devices and pipes have none).
class FSWinFileIo final : public IFSPlatformFileIo {
 public:
  FSWinFileIo();
  ~FSWinFileIo();
  FSWinFileIo(const FSWinFileIo&) = delete;
  FSWinFileIo& operator=(const FSWinFileIo&) = delete;

  // CreateFileW with the caller's access, share mode, disposition and
  // flags plus FILE_FLAG_OVERLAPPED, no security attributes, no template.
  FS_HANDLE FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                       uint32_t CreationDisposition, uint32_t FlagsAndAttributes) override;

  // ReadFile, issued and waited for. A read at the end of a plain file
  // succeeds with nothing, as a synchronous read does.
  bool FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) override;

  // WriteFile, issued and waited for.
  bool FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                 uint32_t* pWritten) override;

  // CancelIoEx on each read in progress on the handle through this object,
  // with that read's OVERLAPPED: writes and device controls go on. A read
  // still on its way into the system when the cancel comes cancels itself
  // once issued. Does not wait for the reads to return. False with
  // ERROR_NOT_FOUND (1168) when no read was in progress, ERROR_INVALID_HANDLE
  // when hFile names no handle.
  bool FileCancelIo(FS_HANDLE hFile) override;

  // Cancels every request in progress on the handle, waits at most two
  // seconds for them to return, then CloseHandle. A call that comes while
  // the handle closes fails with ERROR_OPERATION_ABORTED.
  bool FileClose(FS_HANDLE hFile) override;

  // DeviceIoControl, issued and waited for.
  bool DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                       uint32_t InSize, void* pOut, uint32_t OutSize,
                       uint32_t* pReturned) override;

  // Reads (bReads) or other calls issued on the handle through this object
  // and not complete yet: the system holds them. Any thread.
  uint32_t PendingCountGet(FS_HANDLE hFile, bool bReads);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};
