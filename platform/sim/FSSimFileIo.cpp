#include "FSSimFileIo.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "../FSPlatformSync.h"
#include "../FSWideString.h"
#include "FSSimHandle.h"
#include "FSSimWorld.h"

namespace {

// ERROR_NOT_FOUND: CancelIoEx with nothing to cancel.
constexpr uint32_t FS_SYS_ERROR_NOT_FOUND = 1168;
// Fills the unused head of the hardware key answer, so that a reader that
// looks there instead of at the key's offset sees no text.
constexpr uint8_t FS_SIM_HARDWARE_KEY_HEAD_FILL = 0xCD;

bool PrivateFail(uint32_t Error) {
  FSPlatformLastErrorSet(Error);
  return false;
}

}  // namespace

FSSimFileIo::FSSimFileIo(FSSimWorld& World) : m_World(World) {}

FSSimFileIo::~FSSimFileIo() = default;

FSSimFileIo::FSFile* FSSimFileIo::PrivateFileFind(FS_HANDLE hFile) {
  const auto Found = m_Files.find(reinterpret_cast<uintptr_t>(hFile));
  return Found == m_Files.end() ? nullptr : &Found->second;
}

int FSSimFileIo::PrivateHandlesOpenCount(int Device) const {
  int Count = 0;
  for (const auto& File : m_Files)
    if (Device == -1 || File.second.Device == Device) ++Count;
  return Count;
}

FS_HANDLE FSSimFileIo::FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                                  uint32_t CreationDisposition, uint32_t FlagsAndAttributes) {
  (void)Access;
  (void)ShareMode;
  (void)CreationDisposition;
  (void)FlagsAndAttributes;
  if (pPath == nullptr) {
    PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
    return FS_SYS_INVALID_HANDLE_VALUE;
  }
  const FSWString Lower = FSWideLowerCopy(pPath);
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);

  FSFile File;
  uint32_t Error = FS_SYS_ERROR_FILE_NOT_FOUND;
  if (Lower == FSWideLowerCopy(FS_SIM_FILTER_DRIVER_PATH)) {
    if (m_World.m_bFilterDriverPresent) {
      File.Collection = 0;
      Error = FS_SYS_ERROR_SUCCESS;
    }
  } else {
    for (size_t d = 0; d < m_World.m_Devices.size() && Error != FS_SYS_ERROR_SUCCESS; ++d) {
      const FSSimWorld::FSDevice& Device = m_World.m_Devices[d];
      if (!Device.bPresent) continue;
      for (size_t c = 0; c < Device.Collections.size(); ++c) {
        if (Device.Collections[c].InterfacePathLower == Lower) {
          File.Device = static_cast<int>(d);
          File.Collection = static_cast<int>(c + 1);
          Error = FS_SYS_ERROR_SUCCESS;
          break;
        }
      }
    }
  }
  FS_HANDLE hFile = Error == FS_SYS_ERROR_SUCCESS ? FSSimHandleNext() : nullptr;
  m_World.m_OpenLog.push_back(
      FS_SIM_OPEN{FSWString(pPath), File.Device, File.Collection < 0 ? -1 : File.Collection,
                  Error == FS_SYS_ERROR_SUCCESS, Error, hFile});
  if (Error != FS_SYS_ERROR_SUCCESS) {
    PrivateFail(Error);
    return FS_SYS_INVALID_HANDLE_VALUE;
  }
  m_Files[reinterpret_cast<uintptr_t>(hFile)] = File;
  return hFile;
}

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

  // Only cancels that come after the read started end it.
  const uint64_t Cancels = pFile->Cancels;
  ++pFile->ReadsPending;
  ++m_World.PrivateCollection(DeviceNumber, CollectionNumber)->ReadsPending;
  m_World.m_InputChanged.notify_all();

  FS_SIM_READ Read;
  Read.Device = DeviceNumber;
  Read.Collection = CollectionNumber;
  Read.Handle = hFile;
  uint32_t Error = FS_SYS_ERROR_SUCCESS;
  for (;;) {
    // Devices may be added meanwhile: look everything up again.
    pFile = PrivateFileFind(hFile);
    FSSimWorld::FSCollection* pCollection = m_World.PrivateCollection(DeviceNumber, CollectionNumber);
    if (pFile == nullptr || pFile->Cancels != Cancels) {
      Error = FS_SYS_ERROR_OPERATION_ABORTED;
    } else if (!m_World.m_Devices[DeviceNumber].bPresent) {
      Error = FS_SYS_ERROR_DEVICE_NOT_CONNECTED;
    } else if (!pCollection->InputReports.empty()) {
      Read.Bytes = std::move(pCollection->InputReports.front());
      pCollection->InputReports.pop_front();
      // A buffer shorter than the report receives its head.
      if (Read.Bytes.size() > Size) Read.Bytes.resize(Size);
      if (!Read.Bytes.empty()) std::memcpy(pBuffer, Read.Bytes.data(), Read.Bytes.size());
    } else {
      m_World.m_InputChanged.wait(Lock);
      continue;
    }
    if (pFile != nullptr) --pFile->ReadsPending;
    --pCollection->ReadsPending;
    break;
  }
  Read.TimeMicroseconds = m_World.TimeMicrosecondsGet();
  Read.bSucceeded = Error == FS_SYS_ERROR_SUCCESS;
  Read.Error = Error;
  const uint32_t Count = static_cast<uint32_t>(Read.Bytes.size());
  m_World.PrivateReadLogged(std::move(Read));
  if (Error != FS_SYS_ERROR_SUCCESS) return PrivateFail(Error);
  if (pRead) *pRead = Count;
  return true;
}

bool FSSimFileIo::FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                            uint32_t* pWritten) {
  if (pWritten) *pWritten = 0;
  std::unique_lock<std::mutex> Lock(m_World.m_Mutex);
  const FSFile* pFile = PrivateFileFind(hFile);
  if (pFile == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pFile->Device < 0) return PrivateFail(FS_SYS_ERROR_INVALID_FUNCTION);
  const int DeviceNumber = pFile->Device;
  const int CollectionNumber = pFile->Collection;
  // When the device took the report: now, or the slot of a rate-limited one.
  uint64_t TakenMicroseconds = 0;
  {
    const FSSimWorld::FSDevice& Device = m_World.m_Devices[DeviceNumber];
    if (!Device.bPresent) return PrivateFail(FS_SYS_ERROR_DEVICE_NOT_CONNECTED);
    if (Device.WriteError != FS_SYS_ERROR_SUCCESS) return PrivateFail(Device.WriteError);
    if (pBuffer == nullptr || Size == 0) return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);

    // A rate-limited device takes one report per slot and collection; the
    // writer waits for its slot without holding the world.
    if (Device.RateLimit != 0) {
      FSSimWorld::FSCollection* pCollection =
          m_World.PrivateCollection(DeviceNumber, CollectionNumber);
      const uint64_t Interval = 1000000u / Device.RateLimit;
      const uint64_t Now = m_World.TimeMicrosecondsGet();
      const uint64_t Slot = std::max(Now, pCollection->NextWriteMicroseconds);
      pCollection->NextWriteMicroseconds = Slot + Interval;
      TakenMicroseconds = Slot;
      if (Slot > Now) {
        Lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(Slot - Now));
        Lock.lock();
        // The world may have changed meanwhile.
        pFile = PrivateFileFind(hFile);
        if (pFile == nullptr) return PrivateFail(FS_SYS_ERROR_OPERATION_ABORTED);
        const FSSimWorld::FSDevice& Again = m_World.m_Devices[DeviceNumber];
        if (!Again.bPresent) return PrivateFail(FS_SYS_ERROR_DEVICE_NOT_CONNECTED);
        if (Again.WriteError != FS_SYS_ERROR_SUCCESS) return PrivateFail(Again.WriteError);
      }
    }
  }

  const auto* pBytes = static_cast<const uint8_t*>(pBuffer);
  FS_SIM_WRITE Write;
  Write.TimeMicroseconds = TakenMicroseconds != 0 ? TakenMicroseconds : m_World.TimeMicrosecondsGet();
  Write.Device = DeviceNumber;
  Write.Collection = CollectionNumber;
  Write.Bytes.assign(pBytes, pBytes + Size);
  Write.Handle = hFile;

  // The filter driver tells devices apart by the opening bracket of a
  // request: 8 bytes on the main collection, bytes 1 to 7 all 0xFF.
  if (CollectionNumber == FS_SIM_COLLECTION_MAIN && Size == 8) {
    bool bBracket = true;
    for (uint32_t i = 1; i < 8; ++i) bBracket = bBracket && pBytes[i] == 0xFF;
    if (bBracket) m_World.m_BracketDevice = DeviceNumber;
  }
  m_World.PrivateWriteLogged(std::move(Write));
  m_World.PrivateFirmwareReceive(DeviceNumber, CollectionNumber, pBytes, Size);
  if (pWritten) *pWritten = Size;
  return true;
}

bool FSSimFileIo::FileCancelIo(FS_HANDLE hFile) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  FSFile* pFile = PrivateFileFind(hFile);
  if (pFile == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pFile->ReadsPending == 0) return PrivateFail(FS_SYS_ERROR_NOT_FOUND);
  ++pFile->Cancels;
  m_World.m_InputChanged.notify_all();
  return true;
}

bool FSSimFileIo::FileClose(FS_HANDLE hFile) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  if (m_Files.erase(reinterpret_cast<uintptr_t>(hFile)) == 0)
    return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  // Reads blocked on the handle end.
  m_World.m_InputChanged.notify_all();
  return true;
}

bool FSSimFileIo::PrivateFilterDriverAnswer(uint32_t IoControlCode, void* pOut,
                                            uint32_t OutSize, uint32_t* pReturned,
                                            int* pDevice) {
  const int Device = m_World.m_BracketDevice;
  *pDevice = Device;
  switch (IoControlCode) {
    case FS_SIM_IOCTL_HARDWARE_KEY_GET: {
      if (Device < 0 || !m_World.m_Devices[Device].bPresent)
        return PrivateFail(FS_SYS_ERROR_GEN_FAILURE);
      const FSWString& Path = m_World.m_Devices[Device].Desc.HardwareKeyPath;
      const uint32_t Needed =
          FS_SIM_HARDWARE_KEY_OFFSET + static_cast<uint32_t>((Path.size() + 1) * sizeof(FS_WCHAR));
      if (pOut == nullptr || OutSize < Needed) return PrivateFail(FS_SYS_ERROR_INSUFFICIENT_BUFFER);
      auto* pBytes = static_cast<uint8_t*>(pOut);
      std::memset(pBytes, FS_SIM_HARDWARE_KEY_HEAD_FILL, FS_SIM_HARDWARE_KEY_OFFSET);
      std::memset(pBytes + FS_SIM_HARDWARE_KEY_OFFSET, 0, OutSize - FS_SIM_HARDWARE_KEY_OFFSET);
      std::memcpy(pBytes + FS_SIM_HARDWARE_KEY_OFFSET, Path.data(), Path.size() * sizeof(FS_WCHAR));
      if (pReturned) *pReturned = Needed;
      return true;
    }
    case FS_SIM_IOCTL_WHEEL_SETTINGS_RELOAD:
    case FS_SIM_IOCTL_PEDAL_SETTINGS_RELOAD:
      if (pReturned) *pReturned = 0;
      return true;
    default:
      return PrivateFail(FS_SYS_ERROR_INVALID_FUNCTION);
  }
}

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
    if (pFile->Collection != 0) return PrivateFail(FS_SYS_ERROR_INVALID_FUNCTION);
    const bool bSucceeded =
        PrivateFilterDriverAnswer(IoControlCode, pOut, OutSize, pReturned, &Device);
    const uint32_t Error = bSucceeded ? FS_SYS_ERROR_SUCCESS : FSPlatformLastErrorGet();
    m_World.m_FilterDriverLog.push_back(FS_SIM_IOCTL{m_World.TimeMicrosecondsGet(), IoControlCode,
                                                     InSize, OutSize, Device, bSucceeded, Error});
    if (!bSucceeded) return false;
    if (IoControlCode != FS_SIM_IOCTL_HARDWARE_KEY_GET) Handler = m_World.m_ReloadHandler;
  }
  // The reload's effect runs without the lock: it may change the registry
  // and the world.
  if (IoControlCode != FS_SIM_IOCTL_HARDWARE_KEY_GET)
    m_World.PrivateReloadValuesApply(IoControlCode, Device);
  if (Handler) Handler(IoControlCode, Device);
  return true;
}
