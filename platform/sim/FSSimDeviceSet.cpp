#include "FSSimDeviceSet.h"

#include <cstring>
#include <mutex>

#include "../FSPlatformSync.h"
#include "../FSWideString.h"
#include "FSSimHandle.h"
#include "FSSimWorld.h"

namespace {

// ERROR_INVALID_USER_BUFFER: a record whose size field is wrong.
constexpr uint32_t FS_SYS_ERROR_INVALID_USER_BUFFER = 1784;
// SPINT_ACTIVE
constexpr uint32_t FS_SYS_SPINT_ACTIVE = 0x1;
// Setup class of HID devices (HIDClass), as the member records carry it.
constexpr FS_GUID FS_SIM_HID_SETUP_CLASS_GUID = {
    0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};

// Bytes of the detail record up to its path.
constexpr uint32_t FS_SIM_DETAIL_PATH_OFFSET =
    static_cast<uint32_t>(offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath));

bool PrivateFail(uint32_t Error) {
  FSPlatformLastErrorSet(Error);
  return false;
}

}  // namespace

FSSimDeviceSet::FSSimDeviceSet(FSSimWorld& World) : m_World(World) {}

FSSimDeviceSet::~FSSimDeviceSet() = default;

FSSimDeviceSet::FSSet* FSSimDeviceSet::PrivateSetFind(FS_HANDLE hSet) {
  const auto Found = m_Sets.find(reinterpret_cast<uintptr_t>(hSet));
  return Found == m_Sets.end() ? nullptr : &Found->second;
}

void FSSimDeviceSet::HidGuidGet(FS_GUID* pGuid) {
  if (pGuid) *pGuid = FS_SIM_HID_INTERFACE_GUID;
}

FS_HANDLE FSSimDeviceSet::ClassDevsGet(const FS_GUID* pClassGuid, const FS_WCHAR* pEnumerator,
                                       uint32_t Flags) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  uint32_t Error = 0;
  if (m_World.PrivateFaultTake(FS_SIM_DEVICESET_STEP_CLASS_DEVS_GET, &Error)) {
    PrivateFail(Error);
    return FS_SYS_INVALID_HANDLE_VALUE;
  }
  if (pClassGuid == nullptr) {
    PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
    return FS_SYS_INVALID_HANDLE_VALUE;
  }
  // Only the HID interface class holds devices here; any other request is
  // answered with an empty set, as for a class with nothing attached.
  FSSet Set;
  const bool bHid =
      *pClassGuid == FS_SIM_HID_INTERFACE_GUID && (Flags & FS_SYS_DIGCF_DEVICEINTERFACE) != 0;
  const bool bPresentOnly = (Flags & FS_SYS_DIGCF_PRESENT) != 0;
  const bool bOneInstance = pEnumerator != nullptr && pEnumerator[0] != 0;
  if (bHid) {
    for (const FSSimWorld::FSDevice& Device : m_World.m_Devices) {
      if (bPresentOnly && !Device.bPresent) continue;
      for (const FSSimWorld::FSCollection& Collection : Device.Collections) {
        if (bOneInstance &&
            FSWideCompareNoCase(pEnumerator, Collection.InstanceId.c_str()) != 0)
          continue;
        Set.push_back(FSMember{Collection.DevInst, Collection.InterfacePath});
      }
    }
  }
  FS_HANDLE hSet = FSSimHandleNext();
  m_Sets[reinterpret_cast<uintptr_t>(hSet)] = std::move(Set);
  return hSet;
}

bool FSSimDeviceSet::DeviceInfoEnum(FS_HANDLE hSet, uint32_t MemberIndex,
                                    FS_SP_DEVINFO_DATA* pData) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  FSSet* pSet = PrivateSetFind(hSet);
  if (pSet == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pData == nullptr || pData->cbSize != sizeof(FS_SP_DEVINFO_DATA))
    return PrivateFail(FS_SYS_ERROR_INVALID_USER_BUFFER);
  uint32_t Error = 0;
  if (m_World.PrivateFaultTake(FS_SIM_DEVICESET_STEP_DEVICE_INFO_ENUM, &Error))
    return PrivateFail(Error);
  if (MemberIndex >= pSet->size()) return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);
  pData->ClassGuid = FS_SIM_HID_SETUP_CLASS_GUID;
  pData->DevInst = (*pSet)[MemberIndex].DevInst;
  pData->Reserved = 0;
  return true;
}

uint32_t FSSimDeviceSet::DeviceIdSizeGet(uint32_t* pLength, uint32_t DevInst, uint32_t Flags) {
  (void)Flags;
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  if (pLength == nullptr) return FS_SYS_CR_INVALID_POINTER;
  uint32_t Error = 0;
  if (m_World.PrivateFaultTake(FS_SIM_DEVICESET_STEP_DEVICE_ID_SIZE_GET, &Error)) return Error;
  if (DevInst == 0 || DevInst > m_World.m_DevInsts.size()) return FS_SYS_CR_INVALID_DEVINST;
  const auto& Where = m_World.m_DevInsts[DevInst - 1];
  const FSWString& Id = m_World.m_Devices[Where.first].Collections[Where.second - 1].InstanceId;
  *pLength = static_cast<uint32_t>(Id.size());
  return FS_SYS_CR_SUCCESS;
}

uint32_t FSSimDeviceSet::DeviceIdGet(uint32_t DevInst, FS_WCHAR* pBuffer, uint32_t BufferLength,
                                     uint32_t Flags) {
  (void)Flags;
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  if (pBuffer == nullptr) return FS_SYS_CR_INVALID_POINTER;
  uint32_t Error = 0;
  if (m_World.PrivateFaultTake(FS_SIM_DEVICESET_STEP_DEVICE_ID_GET, &Error)) return Error;
  if (DevInst == 0 || DevInst > m_World.m_DevInsts.size()) return FS_SYS_CR_INVALID_DEVINST;
  const auto& Where = m_World.m_DevInsts[DevInst - 1];
  const FSWString& Id = m_World.m_Devices[Where.first].Collections[Where.second - 1].InstanceId;
  if (BufferLength < Id.size()) return FS_SYS_CR_BUFFER_SMALL;
  std::memcpy(pBuffer, Id.data(), Id.size() * sizeof(FS_WCHAR));
  // Like the configuration manager: terminated only when there is room.
  if (BufferLength > Id.size()) pBuffer[Id.size()] = 0;
  return FS_SYS_CR_SUCCESS;
}

bool FSSimDeviceSet::DeviceInterfacesEnum(FS_HANDLE hSet, const FS_SP_DEVINFO_DATA* pDeviceInfo,
                                          const FS_GUID* pInterfaceClassGuid,
                                          uint32_t MemberIndex,
                                          FS_SP_DEVICE_INTERFACE_DATA* pData) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  FSSet* pSet = PrivateSetFind(hSet);
  if (pSet == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pData == nullptr || pData->cbSize != sizeof(FS_SP_DEVICE_INTERFACE_DATA) ||
      (pDeviceInfo != nullptr && pDeviceInfo->cbSize != sizeof(FS_SP_DEVINFO_DATA)))
    return PrivateFail(FS_SYS_ERROR_INVALID_USER_BUFFER);
  if (pInterfaceClassGuid == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  uint32_t Error = 0;
  if (m_World.PrivateFaultTake(FS_SIM_DEVICESET_STEP_DEVICE_INTERFACES_ENUM, &Error))
    return PrivateFail(Error);
  if (*pInterfaceClassGuid != FS_SIM_HID_INTERFACE_GUID)
    return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);

  // With a member given, only its own interfaces count (one per member).
  size_t Index = MemberIndex;
  if (pDeviceInfo != nullptr) {
    size_t Found = pSet->size();
    for (size_t i = 0; i < pSet->size(); ++i)
      if ((*pSet)[i].DevInst == pDeviceInfo->DevInst) Found = i;
    if (Found == pSet->size() || MemberIndex != 0) return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);
    Index = Found;
  }
  if (Index >= pSet->size()) return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);
  pData->InterfaceClassGuid = FS_SIM_HID_INTERFACE_GUID;
  pData->Flags = FS_SYS_SPINT_ACTIVE;
  pData->Reserved = Index + 1;  // which interface of the set, for the detail call
  return true;
}

bool FSSimDeviceSet::DeviceInterfaceDetailGet(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pData,
                                              FS_SP_DEVICE_INTERFACE_DETAIL_DATA* pDetail,
                                              uint32_t DetailSize, uint32_t* pRequiredSize) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  FSSet* pSet = PrivateSetFind(hSet);
  if (pSet == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pData == nullptr || pData->cbSize != sizeof(FS_SP_DEVICE_INTERFACE_DATA) ||
      pData->Reserved == 0 || pData->Reserved > pSet->size())
    return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  const FSWString& Path = (*pSet)[pData->Reserved - 1].InterfacePath;
  // What SetupAPI asks for: the record up to its path, then the path with
  // its terminator.
  const uint32_t Required =
      FS_SIM_DETAIL_PATH_OFFSET + static_cast<uint32_t>((Path.size() + 1) * sizeof(FS_WCHAR));

  uint32_t Error = 0;
  if (pDetail == nullptr) {
    if (DetailSize != 0) return PrivateFail(FS_SYS_ERROR_INVALID_USER_BUFFER);
    if (m_World.PrivateFaultTake(FS_SIM_DEVICESET_STEP_INTERFACE_DETAIL_SIZE, &Error))
      return PrivateFail(Error);
    if (pRequiredSize) *pRequiredSize = Required;
    return PrivateFail(FS_SYS_ERROR_INSUFFICIENT_BUFFER);
  }
  if (DetailSize < FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE ||
      pDetail->cbSize != FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE)
    return PrivateFail(FS_SYS_ERROR_INVALID_USER_BUFFER);
  if (m_World.PrivateFaultTake(FS_SIM_DEVICESET_STEP_INTERFACE_DETAIL, &Error))
    return PrivateFail(Error);
  if (pRequiredSize) *pRequiredSize = Required;
  if (DetailSize < Required) return PrivateFail(FS_SYS_ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(pDetail->DevicePath, Path.c_str(), (Path.size() + 1) * sizeof(FS_WCHAR));
  return true;
}

bool FSSimDeviceSet::DeviceInfoListDestroy(FS_HANDLE hSet) {
  std::lock_guard<std::mutex> Lock(m_World.m_Mutex);
  uint32_t Error = 0;
  if (m_Sets.count(reinterpret_cast<uintptr_t>(hSet)) != 0 &&
      m_World.PrivateFaultTake(FS_SIM_DEVICESET_STEP_DEVICE_INFO_LIST_DESTROY, &Error)) {
    // The set is gone all the same: a failing destroy must not leak it here.
    m_Sets.erase(reinterpret_cast<uintptr_t>(hSet));
    return PrivateFail(Error);
  }
  if (m_Sets.erase(reinterpret_cast<uintptr_t>(hSet)) == 0)
    return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  return true;
}
