/*
 * Plays the system's file calls against the simulated world: opens are matched to a device's
 * collection or to the filter driver, and each open handle gets its own record in m_Files with a
 * report queue, pending counts and a cancel count. Reads take from that queue, writes pass the
 * device's faults, blocks and rate limit before they are delivered, and filter driver requests are
 * answered for the device that last sent a bracket. The calls share the world's mutex and sleep on
 * m_IoChanged, which releases the mutex, so state must be looked up again after a wait. Failures
 * are reported through the platform's last error.
 */
#include "FSSimFileIo.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include "../FSPlatformSync.h"
#include "../FSWideString.h"
#include "FSSimHandle.h"
#include "FSSimWorld.h"

namespace {

// Fills the unused head of the hardware key answer, so that a reader that
// looks there instead of at the key's offset sees no text.
constexpr uint8_t FS_SIM_HARDWARE_KEY_HEAD_FILL = 0xCD;

// The constant false lets a caller set the last error and leave in one return statement.
bool PrivateFail(uint32_t Error) {
  FSPlatformLastErrorSet(Error);
  return false;
}

}  // namespace

FSSimFileIo::FSSimFileIo(FSSimWorld& World) : m_World(World) {}

FSSimFileIo::~FSSimFileIo() = default;

// Takes no lock: the file calls hold the world's mutex around it, and a result must not be kept
// across a wait, as another thread may close the handle meanwhile.
FSSimFileIo::FSFile* FSSimFileIo::PrivateFileFind(FS_HANDLE hFile) {
  const auto Found = m_Files.find(reinterpret_cast<uintptr_t>(hFile));
  return Found == m_Files.end() ? nullptr : &Found->second;
}

// Casting const away is harmless here because the lookup changes nothing, and the result is const
// again.
const FSSimFileIo::FSFile* FSSimFileIo::PrivateFileFind(FS_HANDLE hFile) const {
  return const_cast<FSSimFileIo*>(this)->PrivateFileFind(hFile);
}

// Device -1 counts every open handle, the filter driver's included.
int FSSimFileIo::PrivateHandlesOpenCount(int Device) const {
  int Count = 0;
  for (const auto& File : m_Files)
    if (Device == -1 || File.second.Device == Device) ++Count;
  return Count;
}

// Each matching handle gets its own copy, so one reader never takes a report from another. A full
// queue loses its oldest: with capacity 2 holding A and B, C pushes A out, leaving B and C and
// raising Dropped by 1. Sleeping reads notice the report once m_IoChanged is notified, which is
// not done here.
void FSSimFileIo::PrivateInputDeliver(int Device, int Collection,
                                      const std::vector<uint8_t>& Report) {
  for (auto& Entry : m_Files) {
    FSFile& File = Entry.second;
    if (File.Device != Device || File.Collection != Collection) continue;
    if (File.Reports.size() >= File.RingCapacity) {
      File.Reports.pop_front();
      ++File.Dropped;
    }
    File.Reports.push_back(Report);
  }
}

// Clears the queues on all collections of the device; these reports are not added to Dropped,
// which counts overflow alone.
void FSSimFileIo::PrivateInputDrop(int Device) {
  for (auto& Entry : m_Files)
    if (Entry.second.Device == Device) Entry.second.Reports.clear();
}

// The longest single queue, not the sum: handles with 3 and 5 reports queued give 5, and no
// matching handle gives 0.
size_t FSSimFileIo::PrivateInputQueuedMost(int Device, int Collection) const {
  size_t Most = 0;
  for (const auto& Entry : m_Files)
    if (Entry.second.Device == Device && Entry.second.Collection == Collection)
      Most = std::max(Most, Entry.second.Reports.size());
  return Most;
}

size_t FSSimFileIo::PrivateHandleQueued(FS_HANDLE hFile) const {
  const FSFile* pFile = PrivateFileFind(hFile);
  return pFile ? pFile->Reports.size() : 0;
}

uint64_t FSSimFileIo::PrivateHandleDropped(FS_HANDLE hFile) const {
  const FSFile* pFile = PrivateFileFind(hFile);
  return pFile ? pFile->Dropped : 0;
}

// Sums over the open handles. A read that outlives its closed handle is no longer counted, since
// the count went with the record.
int FSSimFileIo::PrivateReadsPending(int Device, int Collection) const {
  int Count = 0;
  for (const auto& Entry : m_Files)
    if (Entry.second.Device == Device && Entry.second.Collection == Collection)
      Count += Entry.second.ReadsPending;
  return Count;
}

// True when at least one read is pending and each handle with a pending read has an empty queue.
// With no pending read it is false, so "nobody reads" is not mistaken for "all reports were
// taken". Queues of handles without a pending read do not matter.
bool FSSimFileIo::PrivateReadersIdle(int Device, int Collection) const {
  bool bWaiting = false;
  for (const auto& Entry : m_Files) {
    const FSFile& File = Entry.second;
    if (File.Device != Device || File.Collection != Collection || File.ReadsPending == 0) continue;
    if (!File.Reports.empty()) return false;
    bWaiting = true;
  }
  return bWaiting;
}

bool FSSimFileIo::PrivateSharingViolation(int Device, int Collection, uint32_t Access,
                                          uint32_t ShareMode) const {
  // An open without read or write access takes no part in sharing.
  constexpr uint32_t FS_DATA_ACCESS = FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE;
  if ((Access & FS_DATA_ACCESS) == 0) return false;
  // True when an access asked for is missing from what the other side shares.
  const auto Conflicts = [](uint32_t Asked, uint32_t Shared) {
    return ((Asked & FS_SYS_GENERIC_READ) != 0 && (Shared & FS_SYS_FILE_SHARE_READ) == 0) ||
           ((Asked & FS_SYS_GENERIC_WRITE) != 0 && (Shared & FS_SYS_FILE_SHARE_WRITE) == 0);
  };
  for (const auto& Entry : m_Files) {
    const FSFile& File = Entry.second;
    if (File.Device != Device || File.Collection != Collection ||
        (File.Access & FS_DATA_ACCESS) == 0)
      continue;
    // Checked both ways: the new open must fit what the old one shares, and the old access must
    // fit what the new one shares. If both ask for read, the old shares read and the new shares
    // nothing, the first test passes and the second finds the conflict.
    if (Conflicts(Access, File.ShareMode) || Conflicts(File.Access, ShareMode)) return true;
  }
  return false;
}

// Logs successful and failed opens alike, except one with a null path, which is turned away before
// the world is touched.
FS_HANDLE FSSimFileIo::FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                                  uint32_t CreationDisposition, uint32_t FlagsAndAttributes) {
  (void)CreationDisposition;
  (void)FlagsAndAttributes;
  if (pPath == nullptr) {
    PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
    return FS_SYS_INVALID_HANDLE_VALUE;
  }
  // Both sides are compared in lower case, so the case of the path does not matter.
  const FSWString Lower = FSWideLowerCopy(pPath);
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);

  FSFile File;
  File.Access = Access;
  File.ShareMode = ShareMode;
  File.RingCapacity = m_World.m_InputRingCapacity;
  // Stays in force unless a path matches, so an absent device or filter driver looks like a path
  // that does not exist.
  uint32_t Error = FS_SYS_ERROR_FILE_NOT_FOUND;
  if (Lower == FSWideLowerCopy(FS_SIM_FILTER_DRIVER_PATH)) {
    if (m_World.m_bFilterDriverPresent) {
      // The filter driver is marked by collection 0 with no device number; the other calls tell it
      // from a HID collection by this.
      File.Collection = 0;
      Error = FS_SYS_ERROR_SUCCESS;
    }
  } else {
    for (size_t d = 0; d < m_World.m_Devices.size() && File.Device < 0; ++d) {
      const FSSimWorld::FSDevice& Device = m_World.m_Devices[d];
      if (!Device.bPresent) continue;
      for (size_t c = 0; c < Device.Collections.size(); ++c) {
        if (Device.Collections[c].InterfacePathLower == Lower) {
          File.Device = static_cast<int>(d);
          // Collections are numbered from 1, as 0 is the filter driver's; the vector index is
          // therefore this number less 1.
          File.Collection = static_cast<int>(c + 1);
          break;
        }
      }
    }
    // Sharing is checked for device collections alone, so the filter driver can be open several
    // times whatever the share modes.
    if (File.Device >= 0)
      Error = PrivateSharingViolation(File.Device, File.Collection, Access, ShareMode)
                  ? FS_SYS_ERROR_SHARING_VIOLATION
                  : FS_SYS_ERROR_SUCCESS;
  }
  // A failed open is logged with a null handle, while the caller gets the invalid handle value.
  FS_HANDLE hFile = Error == FS_SYS_ERROR_SUCCESS ? FSSimHandleNext() : nullptr;
  FS_SIM_OPEN Open;
  Open.TimeMicroseconds = m_World.TimeMicrosecondsGet();
  Open.Path = pPath;
  Open.Device = File.Device;
  Open.Collection = File.Collection < 0 ? -1 : File.Collection;
  Open.bSucceeded = Error == FS_SYS_ERROR_SUCCESS;
  Open.Error = Error;
  Open.Handle = hFile;
  m_World.m_OpenLog.Append(std::move(Open));
  if (Error != FS_SYS_ERROR_SUCCESS) {
    PrivateFail(Error);
    return FS_SYS_INVALID_HANDLE_VALUE;
  }
  if (File.Device >= 0) ++m_World.m_Devices[File.Device].Opens;
  m_Files[reinterpret_cast<uintptr_t>(hFile)] = File;
  return hFile;
}

// Tells why a waiting read or write must end, or success if it may go on. Cancels is the handle's
// count when the call began, so a difference means a cancel came since. A closed or cancelled
// handle is reported ahead of a removed device.
uint32_t FSSimFileIo::PrivateWaitEnd(FS_HANDLE hFile, uint64_t Cancels, int Device) {
  const FSFile* pFile = PrivateFileFind(hFile);
  if (pFile == nullptr || pFile->Cancels != Cancels) return FS_SYS_ERROR_OPERATION_ABORTED;
  if (!m_World.m_Devices[Device].bPresent) return FS_SYS_ERROR_DEVICE_NOT_CONNECTED;
  return FS_SYS_ERROR_SUCCESS;
}

// Applies the device's way of ending reads. When cancels are ignored, the handle's current count
// is compared with itself, yet closing the handle or removing the device still ends the read. With
// FS_SIM_READ_END_NEVER neither does, and the read waits until a report arrives.
uint32_t FSSimFileIo::PrivateReadWaitEnd(FS_HANDLE hFile, uint64_t Cancels, int Device) {
  switch (m_World.m_Devices[Device].ReadsEnd) {
    case FS_SIM_READ_END_IGNORE_CANCEL: {
      const FSFile* pFile = PrivateFileFind(hFile);
      // Seen as if no cancel had come since the read started.
      return PrivateWaitEnd(hFile, pFile != nullptr ? pFile->Cancels : Cancels, Device);
    }
    case FS_SIM_READ_END_NEVER:
      return FS_SYS_ERROR_SUCCESS;
    default:
      return PrivateWaitEnd(hFile, Cancels, Device);
  }
}

// Blocks until a report is queued or the wait is ended. Failures found before the read record is
// built are not logged; a buffer that is too small and an ended wait are.
bool FSSimFileIo::FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) {
  if (pRead) *pRead = 0;
  std::unique_lock<std::mutex> Lock(m_World.m_Mutex);
  FSFile* pFile = PrivateFileFind(hFile);
  if (pFile == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pFile->Device < 0) return PrivateFail(FS_SYS_ERROR_INVALID_FUNCTION);
  if (pBuffer == nullptr && Size != 0) return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  const int DeviceNumber = pFile->Device;
  const int CollectionNumber = pFile->Collection;
  if (!m_World.m_Devices[DeviceNumber].bPresent)
    return PrivateFail(FS_SYS_ERROR_DEVICE_NOT_CONNECTED);

  FS_SIM_READ Read;
  Read.Device = DeviceNumber;
  Read.Collection = CollectionNumber;
  Read.Handle = hFile;
  uint32_t Error = FS_SYS_ERROR_SUCCESS;
  // The buffer must hold the collection's full input length, even if the next report would be
  // shorter; a larger one is accepted.
  if (Size < m_World.PrivateCollection(DeviceNumber, CollectionNumber)->Lengths.Input) {
    Error = FS_SIM_ERROR_INVALID_USER_BUFFER;
  } else {
    // Only cancels that come after the read started end it.
    const uint64_t Cancels = pFile->Cancels;
    ++pFile->ReadsPending;
    // Wakes other waiters so that they check again now that this read is pending.
    m_World.m_IoChanged.notify_all();
    for (;;) {
      // Tested before the queue, so a cancelled read takes no report: one already queued stays
      // there for the next read.
      Error = PrivateReadWaitEnd(hFile, Cancels, DeviceNumber);
      if (Error != FS_SYS_ERROR_SUCCESS) break;
      // Handles may be opened and closed meanwhile (a read that nothing
      // ends outlives its handle): look it up again.
      pFile = PrivateFileFind(hFile);
      if (pFile != nullptr && !pFile->Reports.empty()) {
        Read.Bytes = std::move(pFile->Reports.front());
        pFile->Reports.pop_front();
        std::memcpy(pBuffer, Read.Bytes.data(), Read.Bytes.size());
        break;
      }
      m_World.m_IoChanged.wait(Lock);
    }
    pFile = PrivateFileFind(hFile);
    // Skipped when the handle was closed meanwhile, because its count is gone with the record.
    if (pFile != nullptr) --pFile->ReadsPending;
  }
  Read.TimeMicroseconds = m_World.TimeMicrosecondsGet();
  Read.bSucceeded = Error == FS_SYS_ERROR_SUCCESS;
  Read.Error = Error;
  // Taken now because Read, with its bytes, is moved into the log on the next line.
  const uint32_t Count = static_cast<uint32_t>(Read.Bytes.size());
  m_World.PrivateReadLogged(std::move(Read));
  if (Error != FS_SYS_ERROR_SUCCESS) return PrivateFail(Error);
  if (pRead) *pRead = Count;
  return true;
}

// Common frame of the write waits: counts the write as pending on the handle and waiting on the
// device, runs Wait, then takes both counts back. Wait must sleep with the world's lock released
// and return once bEnded is true. The handle must be open on entry, as it is used unchecked.
template <typename FWait>
uint32_t FSSimFileIo::PrivateWriteWait(FS_HANDLE hFile, uint64_t Cancels, int Device,
                                       FWait Wait) {
  ++PrivateFileFind(hFile)->WritesPending;
  ++m_World.m_Devices[Device].WritesWaiting;
  m_World.m_IoChanged.notify_all();
  const std::function<bool()> bEnded = [&] {
    return PrivateWaitEnd(hFile, Cancels, Device) != FS_SYS_ERROR_SUCCESS;
  };
  Wait(bEnded);
  FSFile* pFile = PrivateFileFind(hFile);
  if (pFile != nullptr) --pFile->WritesPending;
  --m_World.m_Devices[Device].WritesWaiting;
  m_World.m_IoChanged.notify_all();
  // Asked again after the wait, so an end that came together with the awaited condition still
  // fails the write.
  return PrivateWaitEnd(hFile, Cancels, Device);
}

// Holds a write back while a read is pending on the same handle, as long as the device serializes
// its handles. Reads on other handles do not delay it.
uint32_t FSSimFileIo::PrivateSerializedWriteWait(std::unique_lock<std::mutex>& Lock,
                                                 FS_HANDLE hFile, uint64_t Cancels, int Device) {
  return PrivateWriteWait(hFile, Cancels, Device, [&](const std::function<bool()>& bEnded) {
    m_World.m_IoChanged.wait(Lock, [&] {
      const FSFile* pFile = PrivateFileFind(hFile);
      return bEnded() || !m_World.m_Devices[Device].bHandlesSerialize || pFile == nullptr ||
             pFile->ReadsPending == 0;
    });
  });
}

// The checks run in a fixed order: handle, presence, serializing, size, set errors, blocking, rate
// limit. A write that fails at one of them is not delivered and leaves the bracket device as it
// was.
bool FSSimFileIo::FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                            uint32_t* pWritten) {
  if (pWritten) *pWritten = 0;
  std::unique_lock<std::mutex> Lock(m_World.m_Mutex);
  const FSFile* pFile = PrivateFileFind(hFile);
  if (pFile == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pFile->Device < 0) return PrivateFail(FS_SYS_ERROR_INVALID_FUNCTION);
  const int DeviceNumber = pFile->Device;
  const int CollectionNumber = pFile->Collection;
  // Taken once for the whole call, so each of the waits below compares with the count at the
  // start.
  const uint64_t Cancels = pFile->Cancels;
  // The world's devices may move while a write waits: they are looked up
  // afresh after every wait.
  const auto Device = [&]() -> FSSimWorld::FSDevice& { return m_World.m_Devices[DeviceNumber]; };
  const auto Collection = [&]() -> FSSimWorld::FSCollection& {
    return Device().Collections[CollectionNumber - 1];
  };
  if (!Device().bPresent) return PrivateFail(FS_SYS_ERROR_DEVICE_NOT_CONNECTED);
  if (Device().bHandlesSerialize && pFile->ReadsPending > 0) {
    const uint32_t Error = PrivateSerializedWriteWait(Lock, hFile, Cancels, DeviceNumber);
    if (Error != FS_SYS_ERROR_SUCCESS) return PrivateFail(Error);
  }
  // The size must match the output length exactly, unlike a read, whose buffer may be larger.
  if (pBuffer == nullptr || Size != Collection().Lengths.Output)
    return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  if (Device().WriteError != FS_SYS_ERROR_SUCCESS) return PrivateFail(Device().WriteError);
  // Counts down to a single failure: from 3, two writes pass and the third brings it to 0 and
  // fails. At 0 the countdown is off, so later writes pass again.
  if (Collection().WritesUntilFault != 0 && --Collection().WritesUntilFault == 0)
    return PrivateFail(Collection().WriteFaultError);

  if (Device().bWritesBlock) {
    const uint32_t Error =
        PrivateWriteWait(hFile, Cancels, DeviceNumber, [&](const std::function<bool()>& bEnded) {
          m_World.m_IoChanged.wait(Lock, [&] { return bEnded() || !Device().bWritesBlock; });
        });
    if (Error != FS_SYS_ERROR_SUCCESS) return PrivateFail(Error);
  }

  // A rate-limited device takes one report per slot and collection; the
  // writer waits for its slot.
  uint64_t TakenMicroseconds = m_World.TimeMicrosecondsGet();
  if (Device().Desc.RateLimit != 0) {
    const uint64_t Interval = 1000000u / Device().Desc.RateLimit;
    const uint64_t Slot = std::max(TakenMicroseconds, Collection().NextWriteMicroseconds);
    // The slot is booked before the wait, so writers waiting together get different slots. At a
    // limit of 250 the interval is 4000: a write at 10000 goes at once and books 14000 as next;
    // one at 11000 waits until 14000 and moves the next to 18000. A wait that ends early does not
    // give its slot back.
    Collection().NextWriteMicroseconds = Slot + Interval;
    if (Slot > TakenMicroseconds) {
      const uint32_t Error =
          PrivateWriteWait(hFile, Cancels, DeviceNumber, [&](const std::function<bool()>& bEnded) {
            m_World.PrivateRateSlotWait(Lock, Slot, bEnded);
          });
      if (Error != FS_SYS_ERROR_SUCCESS) return PrivateFail(Error);
    }
    // The write is dated by its slot, not by when the thread woke, so the spacing stays exact.
    TakenMicroseconds = Slot;
  }
  // The write error may have been set while the write waited.
  if (Device().WriteError != FS_SYS_ERROR_SUCCESS) return PrivateFail(Device().WriteError);

  const auto* pBytes = static_cast<const uint8_t*>(pBuffer);
  FS_SIM_WRITE Write;
  Write.TimeMicroseconds = TakenMicroseconds;
  Write.Device = DeviceNumber;
  Write.Collection = CollectionNumber;
  Write.Bytes.assign(pBytes, pBytes + Size);
  Write.Handle = hFile;

  // The filter driver tells devices apart by the opening bracket of a
  // request: 8 bytes on the main collection, bytes 1 to 7 all 0xFF.
  if (CollectionNumber == FS_SIM_COLLECTION_MAIN && Size == FS_SIM_ORDINARY_REPORT_SIZE) {
    bool bBracket = true;
    for (uint32_t i = 1; i < Size; ++i) bBracket = bBracket && pBytes[i] == 0xFF;
    if (bBracket) m_World.m_BracketDevice = DeviceNumber;
  }
  m_World.PrivateDeliver(Lock, std::move(Write));
  if (pWritten) *pWritten = Size;
  return true;
}

bool FSSimFileIo::FileCancelIo(FS_HANDLE hFile) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  FSFile* pFile = PrivateFileFind(hFile);
  if (pFile == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  // With nothing pending the count stays unchanged and the call fails.
  if (pFile->ReadsPending == 0 && pFile->WritesPending == 0)
    return PrivateFail(FS_SIM_ERROR_NOT_FOUND);
  // A count rather than a flag: waiting calls see it differ from the value they started with,
  // while a later read or write starts from the new value and is not affected.
  ++pFile->Cancels;
  m_World.m_IoChanged.notify_all();
  return true;
}

bool FSSimFileIo::FileClose(FS_HANDLE hFile) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  // Removing the record is what ends the waits: they no longer find the handle and count as
  // aborted, unless the device's reads never end.
  if (m_Files.erase(reinterpret_cast<uintptr_t>(hFile)) == 0)
    return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  // Reads and writes waiting on the handle end.
  m_World.m_IoChanged.notify_all();
  return true;
}

// Runs with the world's mutex held. The device is passed out before any check, so that failed
// requests are logged with it too.
bool FSSimFileIo::PrivateFilterDriverAnswer(uint32_t IoControlCode, void* pOut,
                                            uint32_t OutSize, uint32_t* pReturned,
                                            int* pDevice) {
  const int Device = m_World.m_BracketDevice;
  *pDevice = Device;
  switch (IoControlCode) {
    case FS_SIM_IOCTL_HARDWARE_KEY_GET: {
      // Fails until some device has sent a bracket, and when that device has since been removed.
      if (Device < 0 || !m_World.m_Devices[Device].bPresent)
        return PrivateFail(FS_SYS_ERROR_GEN_FAILURE);
      const FSWString& Path = m_World.m_Devices[Device].Desc.HardwareKeyPath;
      // Includes the terminating zero: a path of 10 characters needs the offset plus 11
      // characters. The caller's buffer may be larger.
      const uint32_t Needed =
          FS_SIM_HARDWARE_KEY_OFFSET + static_cast<uint32_t>((Path.size() + 1) * sizeof(FS_WCHAR));
      if (pOut == nullptr || OutSize < Needed) return PrivateFail(FS_SYS_ERROR_INSUFFICIENT_BUFFER);
      auto* pBytes = static_cast<uint8_t*>(pOut);
      std::memset(pBytes, FS_SIM_HARDWARE_KEY_HEAD_FILL, FS_SIM_HARDWARE_KEY_OFFSET);
      // Zeroing all the rest of the buffer also ends the text, as the copy below leaves the
      // terminator out.
      std::memset(pBytes + FS_SIM_HARDWARE_KEY_OFFSET, 0, OutSize - FS_SIM_HARDWARE_KEY_OFFSET);
      std::memcpy(pBytes + FS_SIM_HARDWARE_KEY_OFFSET, Path.data(), Path.size() * sizeof(FS_WCHAR));
      if (pReturned) *pReturned = Needed;
      return true;
    }
    // Succeeds here without further effect; the caller applies the reload after it has released
    // the lock.
    case FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD:
    case FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD:
      if (pReturned) *pReturned = 0;
      return true;
    default:
      return PrivateFail(FS_SYS_ERROR_INVALID_FUNCTION);
  }
}

// Works in two stages: the request is answered and logged under the lock, then a successful reload
// takes effect without it.
bool FSSimFileIo::DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                                  uint32_t InSize, void* pOut, uint32_t OutSize,
                                  uint32_t* pReturned) {
  (void)pIn;
  if (pReturned) *pReturned = 0;
  std::function<void(uint32_t, int)> Handler;
  int Device = -1;
  {
    std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
    const FSFile* pFile = PrivateFileFind(hDevice);
    if (pFile == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
    // Collection 0 is the filter driver's handle; one on a HID collection takes no such requests.
    if (pFile->Collection != 0) return PrivateFail(FS_SYS_ERROR_INVALID_FUNCTION);
    uint32_t Fault = FS_SYS_ERROR_SUCCESS;
    bool bSucceeded = false;
    if (m_World.PrivateFilterFaultTake(IoControlCode, &Fault)) {
      Device = m_World.m_BracketDevice;
      // Sets the last error, from which the log entry below reads its error code.
      PrivateFail(Fault);
    } else {
      bSucceeded = PrivateFilterDriverAnswer(IoControlCode, pOut, OutSize, pReturned, &Device);
    }
    FS_SIM_IOCTL Request;
    Request.TimeMicroseconds = m_World.TimeMicrosecondsGet();
    Request.Code = IoControlCode;
    Request.InSize = InSize;
    Request.OutSize = OutSize;
    Request.Device = Device;
    Request.bSucceeded = bSucceeded;
    Request.Error = bSucceeded ? FS_SYS_ERROR_SUCCESS : FSPlatformLastErrorGet();
    m_World.m_FilterDriverLog.Append(std::move(Request));
    if (!bSucceeded) return false;
    // Copied under the lock so that the call below needs no lock, even if the world's handler is
    // replaced meanwhile.
    if (IoControlCode != FS_SIM_IOCTL_HARDWARE_KEY_GET) Handler = m_World.m_ReloadHandler;
  }
  // The reload's effect runs without the lock: it may change the registry
  // and the world.
  if (IoControlCode != FS_SIM_IOCTL_HARDWARE_KEY_GET)
    m_World.PrivateReloadValuesApply(IoControlCode, Device);
  if (Handler) Handler(IoControlCode, Device);
  return true;
}
