// The simulator's file and device I/O: the HID collections of the world's
// devices and the virtual filter driver.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "../FSPlatformFileIo.h"

class FSSimWorld;

// Opening. A collection opens on its interface path, compared without
// regard to letter case, unless the open conflicts with a handle already
// open on that collection, as CreateFileW decides it: every handle open
// must share (FS_SYS_FILE_SHARE_*) the access asked for
// (FS_SYS_GENERIC_READ, _WRITE), and the share mode asked for must share
// the access of every handle open; else FS_SYS_ERROR_SHARING_VIOLATION (an
// open without read or write access takes no part in sharing). The
// filter driver opens on FS_SIM_FILTER_DRIVER_PATH while it is present, any
// number of times. Any other path fails with FS_SYS_ERROR_FILE_NOT_FOUND.
// Every FileCreate goes to the world's open log.
//
// Writing. On a device whose handles serialize
// (FSSimWorld::HandlesSerializeSet) a write first waits while a read is
// pending on its handle. A report whose length is not the collection's
// output report length fails with FS_SYS_ERROR_INVALID_PARAMETER. Then the
// device's faults, in this order: a write error, the Nth-write fault,
// blocking writes, the rate-limit slot (FSSimWorld says how each ends). A
// failed write is not logged. A taken report goes to the device's models, on the
// writing thread and without the world's lock, then to the world's write
// log; the write returns after that.
//
// Reading. A buffer shorter than the collection's input report length fails
// with FS_SIM_ERROR_INVALID_USER_BUFFER. A read takes the oldest report of
// its own handle, exactly the input report length; with none it blocks
// until one arrives, FileCancelIo or FileClose on its handle
// (FS_SYS_ERROR_OPERATION_ABORTED), or the device is unplugged
// (FS_SYS_ERROR_DEVICE_NOT_CONNECTED), unless the device's read-end fault
// (FSSimWorld::ReadsEndSet) ignores those. Every read that ends, failed or
// not, goes to the world's read log.
//
// FileCancelIo ends the reads and writes waiting on the handle when it is
// called; with none it answers false with FS_SIM_ERROR_NOT_FOUND. Device
// control is answered by the filter driver only (FS_SYS_ERROR_INVALID_FUNCTION
// on a collection). State is guarded by the world's lock.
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

  // With the world's lock held, for the world:
  // open handles on Device's collections, or on everything for -1;
  int PrivateHandlesOpenCount(int Device) const;
  // a report (already of the input length) into the ring of every handle
  // open on the collection;
  void PrivateInputDeliver(int Device, int Collection, const std::vector<uint8_t>& Report);
  // what the device's handles had not read is gone;
  void PrivateInputDrop(int Device);
  // the most reports waiting on one handle of the collection;
  size_t PrivateInputQueuedMost(int Device, int Collection) const;
  size_t PrivateHandleQueued(FS_HANDLE hFile) const;
  uint64_t PrivateHandleDropped(FS_HANDLE hFile) const;
  int PrivateReadsPending(int Device, int Collection) const;
  // whether a read waits on the collection and no waiting reader has a
  // report left.
  bool PrivateReadersIdle(int Device, int Collection) const;

 private:
  struct FSFile {
    int Device = -1;      // -1 for the filter driver
    int Collection = -1;  // 0 for the filter driver
    uint32_t Access = 0;
    uint32_t ShareMode = 0;
    // Reads and writes waiting on the handle.
    int ReadsPending = 0;
    int WritesPending = 0;
    // FileCancelIo calls that found something to end.
    uint64_t Cancels = 0;
    // The handle's input reports, oldest first.
    std::deque<std::vector<uint8_t>> Reports;
    size_t RingCapacity = 0;
    uint64_t Dropped = 0;
  };

  FSFile* PrivateFileFind(FS_HANDLE hFile);
  const FSFile* PrivateFileFind(FS_HANDLE hFile) const;
  // Whether an open with Access and ShareMode conflicts with a handle open
  // on the collection.
  bool PrivateSharingViolation(int Device, int Collection, uint32_t Access,
                               uint32_t ShareMode) const;
  // Why a read or write that waits on hFile, started when the handle had
  // seen Cancels cancels, is to end now (0: it waits on).
  uint32_t PrivateWaitEnd(FS_HANDLE hFile, uint64_t Cancels, int Device);
  // The same for a read, as the device's read-end fault lets it end.
  uint32_t PrivateReadWaitEnd(FS_HANDLE hFile, uint64_t Cancels, int Device);
  // Runs Wait(bEnded), with a write counted as pending on hFile; Wait
  // returns when the write may go on or bEnded() holds. Answers why the
  // write is to end, 0 when it goes on.
  template <typename FWait>
  uint32_t PrivateWriteWait(FS_HANDLE hFile, uint64_t Cancels, int Device, FWait Wait);
  // A write on a serializing device's handle waits while a read is pending
  // on that handle; answers why it is to end, 0 when it goes on.
  uint32_t PrivateSerializedWriteWait(std::unique_lock<std::mutex>& Lock, FS_HANDLE hFile,
                                      uint64_t Cancels, int Device);
  bool PrivateFilterDriverAnswer(uint32_t IoControlCode, void* pOut, uint32_t OutSize,
                                 uint32_t* pReturned, int* pDevice);

  FSSimWorld& m_World;
  std::map<uintptr_t, FSFile> m_Files;
};
