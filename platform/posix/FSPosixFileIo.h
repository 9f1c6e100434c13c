// Device I/O on POSIX: open/read/write on device nodes such as hidraw
// nodes. The Windows device namespace ("\\.\..." and "\\?\...") does not
// exist here, so the filter driver is never found.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "../FSPlatformFileIo.h"

class FSPosixFile;

// What device nodes need and nothing more: existing paths only
// (OPEN_EXISTING), opened for reading, writing or both; nothing is ever
// created or truncated.
//
// Share modes map onto advisory whole-file locks: a handle opened with no
// sharing at all takes an exclusive lock and any other mode a shared one, so
// two processes of this library refuse each other as Windows would when one
// of them asked for the device alone (FS_SYS_ERROR_SHARING_VIOLATION).
//
// Reads and writes wait in poll() on the descriptor and on a wake-up
// descriptor of the handle, so that FileCancelIo and FileClose end them
// from any thread. A descriptor is closed only when no call uses it any
// more, so a number reused by the system never reaches a late reader.
class FSPosixFileIo final : public IFSPlatformFileIo {
 public:
  FSPosixFileIo();
  ~FSPosixFileIo();
  FSPosixFileIo(const FSPosixFileIo&) = delete;
  FSPosixFileIo& operator=(const FSPosixFileIo&) = delete;

  // FS_SYS_ERROR_INVALID_PARAMETER for another creation disposition than
  // FS_SYS_OPEN_EXISTING or an access that neither reads nor writes.
  FS_HANDLE FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                       uint32_t CreationDisposition, uint32_t FlagsAndAttributes) override;
  // A read of 0 bytes answers at once; end of file answers true with 0 read.
  bool FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) override;
  // One write(); a device that takes less than the whole report fails it
  // with FS_SYS_ERROR_WRITE_FAULT.
  bool FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size, uint32_t* pWritten) override;
  // Ends the reads and writes in progress on the handle; calls that start
  // meanwhile wait for it and then run normally. False with
  // FS_POSIX_ERROR_NOT_FOUND when nothing was in progress.
  bool FileCancelIo(FS_HANDLE hFile) override;
  bool FileClose(FS_HANDLE hFile) override;
  // No device controls exist here: false with FS_SYS_ERROR_NOT_SUPPORTED.
  bool DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn, uint32_t InSize,
                       void* pOut, uint32_t OutSize, uint32_t* pReturned) override;

 private:
  std::shared_ptr<FSPosixFile> PrivateFind(FS_HANDLE hFile);
  // The file of a read or write, when the handle is known, open with Access
  // and the buffer usable; else null with the last error set.
  std::shared_ptr<FSPosixFile> PrivateTransferFind(FS_HANDLE hFile, uint32_t Access,
                                                   const void* pBuffer, uint32_t Size);

  std::mutex m_Mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<FSPosixFile>> m_Files;
  uintptr_t m_NextHandle;
};
