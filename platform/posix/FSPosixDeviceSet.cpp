#include "FSPosixDeviceSet.h"

#include <cstddef>
#include <cstring>

#include "../FSPlatformSync.h"
#include "../FSWideString.h"

namespace {

constexpr FS_GUID FS_POSIX_HID_INTERFACE_GUID = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The HIDClass setup class, the class of the devices behind the interfaces.
constexpr FS_GUID FS_POSIX_HID_SETUP_CLASS_GUID = {
    0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};

constexpr uint32_t FS_POSIX_SPINT_ACTIVE = 0x1;

bool PrivateFail(uint32_t ErrorCode) {
  FSPlatformLastErrorSet(ErrorCode);
  return false;
}

}  // namespace

FSPosixDeviceSet::FSPosixDeviceSet(FS_POSIX_DEVICE_SCAN Scan)
    : m_Scan(std::move(Scan)), m_NextHandle(0x20000) {}

FSPosixDeviceSet::~FSPosixDeviceSet() = default;

void FSPosixDeviceSet::HidGuidGet(FS_GUID* pGuid) {
  if (pGuid != nullptr) *pGuid = FS_POSIX_HID_INTERFACE_GUID;
}

std::shared_ptr<const FSPosixDeviceSet::FS_POSIX_SET> FSPosixDeviceSet::PrivateFind(
    FS_HANDLE hSet) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const auto Found = m_Sets.find(reinterpret_cast<uintptr_t>(hSet));
  return Found == m_Sets.end() ? nullptr : Found->second;
}

// Lock held.
uint32_t FSPosixDeviceSet::PrivateDevInstGet(const FSWString& InstanceId) {
  const FSWString Lower = FSWideLowerCopy(InstanceId);
  const auto Found = m_DevInstByLowerId.find(Lower);
  if (Found != m_DevInstByLowerId.end()) return Found->second;
  m_InstanceIds.push_back(InstanceId);
  const uint32_t DevInst = static_cast<uint32_t>(m_InstanceIds.size());
  m_DevInstByLowerId.emplace(Lower, DevInst);
  return DevInst;
}

FS_HANDLE FSPosixDeviceSet::ClassDevsGet(const FS_GUID* pClassGuid, const FS_WCHAR* pEnumerator,
                                         uint32_t Flags) {
  (void)pEnumerator;
  (void)Flags;  // every device the scan finds is present and has its interface
  if (pClassGuid == nullptr) {
    FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_PARAMETER);
    return FS_SYS_INVALID_HANDLE_VALUE;
  }
  std::vector<FS_POSIX_DEVICE_ENTRY> Entries;
  if (*pClassGuid == FS_POSIX_HID_INTERFACE_GUID && m_Scan) Entries = m_Scan();

  auto pSet = std::make_shared<FS_POSIX_SET>();
  std::lock_guard<std::mutex> Lock(m_Mutex);
  pSet->reserve(Entries.size());
  for (FS_POSIX_DEVICE_ENTRY& Entry : Entries)
    pSet->push_back({PrivateDevInstGet(Entry.InstanceId), std::move(Entry.InterfacePath)});
  const uintptr_t Handle = m_NextHandle;
  m_NextHandle += 4;
  m_Sets.emplace(Handle, std::move(pSet));
  return reinterpret_cast<FS_HANDLE>(Handle);
}

bool FSPosixDeviceSet::DeviceInfoEnum(FS_HANDLE hSet, uint32_t MemberIndex,
                                      FS_SP_DEVINFO_DATA* pData) {
  const std::shared_ptr<const FS_POSIX_SET> pSet = PrivateFind(hSet);
  if (!pSet) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pData == nullptr || pData->cbSize != sizeof(FS_SP_DEVINFO_DATA))
    return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  if (MemberIndex >= pSet->size()) return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);
  pData->ClassGuid = FS_POSIX_HID_SETUP_CLASS_GUID;
  pData->DevInst = (*pSet)[MemberIndex].DevInst;
  pData->Reserved = MemberIndex + 1u;
  return true;
}

uint32_t FSPosixDeviceSet::DeviceIdSizeGet(uint32_t* pLength, uint32_t DevInst, uint32_t Flags) {
  (void)Flags;
  if (pLength == nullptr) return FS_SYS_CR_INVALID_POINTER;
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (DevInst == 0 || DevInst > m_InstanceIds.size()) return FS_SYS_CR_INVALID_DEVINST;
  *pLength = static_cast<uint32_t>(m_InstanceIds[DevInst - 1].size());
  return FS_SYS_CR_SUCCESS;
}

uint32_t FSPosixDeviceSet::DeviceIdGet(uint32_t DevInst, FS_WCHAR* pBuffer, uint32_t BufferLength,
                                       uint32_t Flags) {
  (void)Flags;
  if (pBuffer == nullptr) return FS_SYS_CR_INVALID_POINTER;
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (DevInst == 0 || DevInst > m_InstanceIds.size()) return FS_SYS_CR_INVALID_DEVINST;
  const FSWString& Id = m_InstanceIds[DevInst - 1];
  // What fits is copied; the terminator only when there is room for it.
  const size_t Count = Id.size() < BufferLength ? Id.size() : BufferLength;
  std::memcpy(pBuffer, Id.data(), Count * sizeof(FS_WCHAR));
  if (Id.size() > BufferLength) return FS_SYS_CR_BUFFER_SMALL;
  if (Id.size() < BufferLength) pBuffer[Id.size()] = 0;
  return FS_SYS_CR_SUCCESS;
}

bool FSPosixDeviceSet::DeviceInterfacesEnum(FS_HANDLE hSet, const FS_SP_DEVINFO_DATA* pDeviceInfo,
                                            const FS_GUID* pInterfaceClassGuid,
                                            uint32_t MemberIndex,
                                            FS_SP_DEVICE_INTERFACE_DATA* pData) {
  const std::shared_ptr<const FS_POSIX_SET> pSet = PrivateFind(hSet);
  if (!pSet) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pInterfaceClassGuid == nullptr || pData == nullptr ||
      pData->cbSize != sizeof(FS_SP_DEVICE_INTERFACE_DATA))
    return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  if (*pInterfaceClassGuid != FS_POSIX_HID_INTERFACE_GUID)
    return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);

  size_t Member = MemberIndex;
  if (pDeviceInfo != nullptr) {
    // The one interface of that device.
    if (pDeviceInfo->Reserved == 0 || pDeviceInfo->Reserved > pSet->size() ||
        (*pSet)[pDeviceInfo->Reserved - 1].DevInst != pDeviceInfo->DevInst)
      return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
    if (MemberIndex != 0) return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);
    Member = pDeviceInfo->Reserved - 1;
  }
  if (Member >= pSet->size()) return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);
  pData->InterfaceClassGuid = FS_POSIX_HID_INTERFACE_GUID;
  pData->Flags = FS_POSIX_SPINT_ACTIVE;
  pData->Reserved = Member + 1u;
  return true;
}

bool FSPosixDeviceSet::DeviceInterfaceDetailGet(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pData,
                                                FS_SP_DEVICE_INTERFACE_DETAIL_DATA* pDetail,
                                                uint32_t DetailSize, uint32_t* pRequiredSize) {
  const std::shared_ptr<const FS_POSIX_SET> pSet = PrivateFind(hSet);
  if (!pSet) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pData == nullptr || pData->cbSize != sizeof(FS_SP_DEVICE_INTERFACE_DATA) ||
      pData->Reserved == 0 || pData->Reserved > pSet->size())
    return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  const FSWString& Path = (*pSet)[pData->Reserved - 1].InterfacePath;
  const uint32_t Required =
      static_cast<uint32_t>(offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath) +
                            (Path.size() + 1) * sizeof(FS_WCHAR));
  if (pRequiredSize != nullptr) *pRequiredSize = Required;
  if (pDetail == nullptr) {
    return PrivateFail(DetailSize == 0 ? FS_SYS_ERROR_INSUFFICIENT_BUFFER
                                       : FS_SYS_ERROR_INVALID_PARAMETER);
  }
  if (pDetail->cbSize != FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE)
    return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  if (DetailSize < Required) return PrivateFail(FS_SYS_ERROR_INSUFFICIENT_BUFFER);
  // The path runs past the declared one-character array, into the caller's
  // DetailSize bytes.
  std::memcpy(reinterpret_cast<uint8_t*>(pDetail) +
                  offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath),
              Path.c_str(), (Path.size() + 1) * sizeof(FS_WCHAR));
  return true;
}

bool FSPosixDeviceSet::DeviceInfoListDestroy(FS_HANDLE hSet) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (m_Sets.erase(reinterpret_cast<uintptr_t>(hSet)) == 0)
    return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  return true;
}
