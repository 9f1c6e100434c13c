#include "FSSimFileIo.h"

#include <cstring>
#include <functional>
#include <mutex>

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

const FSSimFileIo::FSFile* FSSimFileIo::PrivateFileFind(FS_HANDLE hFile) const {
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

  FSFile File{-1, -1};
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
  m_World.m_OpenLog.push_back(
      FS_SIM_OPEN{FSWString(pPath), File.Device, File.Collection < 0 ? -1 : File.Collection,
                  Error == FS_SYS_ERROR_SUCCESS, Error});
  if (Error != FS_SYS_ERROR_SUCCESS) {
    PrivateFail(Error);
    return FS_SYS_INVALID_HANDLE_VALUE;
  }
  FS_HANDLE hFile = FSSimHandleNext();
  m_Files[reinterpret_cast<uintptr_t>(hFile)] = File;
  return hFile;
}

bool FSSimFileIo::FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) {
  (void)pBuffer;
  (void)Size;
  if (pRead) *pRead = 0;
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  if (PrivateFileFind(hFile) == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  // Input reports are not simulated yet.
  return PrivateFail(FS_SYS_ERROR_NOT_SUPPORTED);
}

bool FSSimFileIo::FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                            uint32_t* pWritten) {
  if (pWritten) *pWritten = 0;
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  const FSFile* pFile = PrivateFileFind(hFile);
  if (pFile == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pFile->Device < 0) return PrivateFail(FS_SYS_ERROR_INVALID_FUNCTION);
  const FSSimWorld::FSDevice& Device = m_World.m_Devices[pFile->Device];
  if (!Device.bPresent) return PrivateFail(FS_SYS_ERROR_DEVICE_NOT_CONNECTED);
  if (Device.WriteError != FS_SYS_ERROR_SUCCESS) return PrivateFail(Device.WriteError);
  if (pBuffer == nullptr || Size == 0) return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);

  const auto* pBytes = static_cast<const uint8_t*>(pBuffer);
  FS_SIM_WRITE Write;
  Write.TimeMicroseconds = m_World.TimeMicrosecondsGet();
  Write.Device = pFile->Device;
  Write.Collection = pFile->Collection;
  Write.Bytes.assign(pBytes, pBytes + Size);

  // The filter driver tells devices apart by the opening bracket of a
  // request: 8 bytes on the main collection, bytes 1 to 7 all 0xFF.
  if (pFile->Collection == FS_SIM_COLLECTION_MAIN && Size == 8) {
    bool bBracket = true;
    for (uint32_t i = 1; i < 8; ++i) bBracket = bBracket && pBytes[i] == 0xFF;
    if (bBracket) m_World.m_BracketDevice = pFile->Device;
  }
  m_World.PrivateWriteLogged(std::move(Write));
  if (pWritten) *pWritten = Size;
  return true;
}

bool FSSimFileIo::FileCancelIo(FS_HANDLE hFile) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  if (PrivateFileFind(hFile) == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  return PrivateFail(FS_SYS_ERROR_NOT_FOUND);
}

bool FSSimFileIo::FileClose(FS_HANDLE hFile) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  if (m_Files.erase(reinterpret_cast<uintptr_t>(hFile)) == 0)
    return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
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
