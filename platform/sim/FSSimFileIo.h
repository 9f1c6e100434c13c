// The simulator's file and device I/O: the HID collections of the world's
// devices and the virtual filter driver.
#pragma once

#include <cstdint>
#include <map>

#include "../FSPlatformFileIo.h"

class FSSimWorld;

// A collection opens on its interface path, compared without regard to
// letter case; the filter driver on FS_SIM_FILTER_DRIVER_PATH while it is
// present. Any other path fails with FS_SYS_ERROR_FILE_NOT_FOUND.
//
// Writes go to the world's write log (after waiting for their slot on a
// rate-limited device) and then to the device's firmware. A read takes the
// oldest input report queued on the handle's collection, a buffer shorter
// than the report receives its head; with none queued it blocks until one
// is, until FileCancelIo or FileClose on its handle
// (FS_SYS_ERROR_OPERATION_ABORTED), or until the device is unplugged
// (FS_SYS_ERROR_DEVICE_NOT_CONNECTED). Every read that ends goes to the
// world's read log. FileCancelIo with no read blocked on the handle answers
// false with ERROR_NOT_FOUND (1168). Device control is answered by the
// filter driver only (FS_SYS_ERROR_INVALID_FUNCTION on a collection). State
// is guarded by the world's lock.
class FSSimFileIo : public IFSPlatformFileIo {
 public:
  explicit FSSimFileIo(FSSimWorld& World);
  virtual ~FSSimFileIo();
  FSSimFileIo(const FSSimFileIo&) = delete;
  FSSimFileIo& operator=(const FSSimFileIo&) = delete;

  FS_HANDLE FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                       uint32_t CreationDisposition, uint32_t FlagsAndAttributes) override;
  bool FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) override;
  bool FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                 uint32_t* pWritten) override;
  bool FileCancelIo(FS_HANDLE hFile) override;
  bool FileClose(FS_HANDLE hFile) override;
  bool DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                       uint32_t InSize, void* pOut, uint32_t OutSize,
                       uint32_t* pReturned) override;

  // Open handles on Device's collections, or on everything for -1 (with the
  // world's lock held).
  int PrivateHandlesOpenCount(int Device) const;

 private:
  struct FSFile {
    int Device = -1;      // -1 for the filter driver
    int Collection = -1;  // 0 for the filter driver
    int ReadsPending = 0;
    // FileCancelIo calls that found a read to end.
    uint64_t Cancels = 0;
  };

  FSFile* PrivateFileFind(FS_HANDLE hFile);
  bool PrivateFilterDriverAnswer(uint32_t IoControlCode, void* pOut, uint32_t OutSize,
                                 uint32_t* pReturned, int* pDevice);

  FSSimWorld& m_World;
  std::map<uintptr_t, FSFile> m_Files;
};
