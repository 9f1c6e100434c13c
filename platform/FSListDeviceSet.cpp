/*
 * Turns a backend's device list into snapshots kept under handles, and answers the enumeration
 * calls from them. ClassDevsGet stores a set; DeviceInfoEnum and DeviceInterfacesEnum put a
 * one-based index in the Reserved field of the caller's record, and DeviceInterfaceDetailGet turns
 * that index back into a path. A stored set is not modified again, so readers share it and work
 * without the lock. One mutex guards both the map of sets and the DevInst tables, which only grow.
 */
#include "FSListDeviceSet.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "FSPlatformSync.h"
#include "FSWideString.h"

namespace {

constexpr FS_GUID FS_LIST_HID_INTERFACE_GUID = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The HIDClass setup class, the class of the devices behind the interfaces.
constexpr FS_GUID FS_LIST_HID_SETUP_CLASS_GUID = {
    0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};

// Bytes of the detail record up to its path.
constexpr uint32_t FS_LIST_DETAIL_PATH_OFFSET =
    static_cast<uint32_t>(offsetof(FS_SP_DEVICE_INTERFACE_DETAIL_DATA, DevicePath));

// Process-wide and never reused, so that a destroyed set, or one of another
// object, is always told apart from a live one.
FS_HANDLE PrivateHandleNext() {
  // fetch_add returns the value before the addition: the first handle is 0x5E70000, the next
  // 0x5E70008. It has to be atomic because ClassDevsGet calls this before it takes the lock, and
  // several objects share the counter.
  static std::atomic<uintptr_t> s_Next{0x5E70000};
  return reinterpret_cast<FS_HANDLE>(s_Next.fetch_add(8));
}

bool PrivateFail(uint32_t Error) {
  FSPlatformLastErrorSet(Error);
  return false;
}

// Whether an enumerator names the device: its whole instance id or the
// part before the first "\".
bool PrivateEnumeratorNames(const FS_WCHAR* pEnumerator, const FSWString& InstanceId) {
  // With "HID\A\1", the enumerators "HID" and "hid\a\1" match, while "HID\A" does not: a partial
  // id longer than the first part is no match.
  if (FSWideCompareNoCase(pEnumerator, InstanceId.c_str()) == 0) return true;
  const FSWString Part = InstanceId.substr(0, InstanceId.find(u'\\'));
  return FSWideCompareNoCase(pEnumerator, Part.c_str()) == 0;
}

}  // namespace

FSListDeviceSet::FSListDeviceSet() = default;

FSListDeviceSet::~FSListDeviceSet() = default;

// By default no step fails. An override that returns true must also write *pError, since most
// callers start it at 0 and pass on whatever it holds.
bool FSListDeviceSet::PrivateFaultTake(FS_LIST_DEVICESET_STEP Step, uint32_t* pError) {
  (void)Step;
  (void)pError;
  return false;
}

size_t FSListDeviceSet::SetsOpenCountGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_Sets.size();
}

// Null for an unknown or destroyed handle. The pointer is copied under the lock, so the set
// outlives a DeviceInfoListDestroy on another thread until the caller lets go of it.
std::shared_ptr<const FSListDeviceSet::FS_LIST_SET> FSListDeviceSet::PrivateSetFind(
    FS_HANDLE hSet) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const auto Found = m_Sets.find(reinterpret_cast<uintptr_t>(hSet));
  return Found == m_Sets.end() ? nullptr : Found->second;
}

// The number is the id's position in m_InstanceIds plus one, so the first id gets 1 and 0 is never
// given. An id listed later in another case gets the same number, and DeviceIdGet keeps answering
// with the first spelling.
uint32_t FSListDeviceSet::PrivateDevInstGet(const FSWString& InstanceId) {
  const FSWString Lower = FSWideLowerCopy(InstanceId);
  const auto Found = m_DevInstByLowerId.find(Lower);
  if (Found != m_DevInstByLowerId.end()) return Found->second;
  m_InstanceIds.push_back(InstanceId);
  const uint32_t DevInst = static_cast<uint32_t>(m_InstanceIds.size());
  m_DevInstByLowerId.emplace(Lower, DevInst);
  return DevInst;
}

// Copies the id out instead of returning a reference, because another thread's push_back may move
// the vector's elements once the lock is released.
bool FSListDeviceSet::PrivateInstanceIdGet(uint32_t DevInst, FSWString* pId) const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (DevInst == 0 || DevInst > m_InstanceIds.size()) return false;
  *pId = m_InstanceIds[DevInst - 1];
  return true;
}

void FSListDeviceSet::HidGuidGet(FS_GUID* pGuid) {
  if (pGuid != nullptr) *pGuid = FS_LIST_HID_INTERFACE_GUID;
}

FS_HANDLE FSListDeviceSet::ClassDevsGet(const FS_GUID* pClassGuid, const FS_WCHAR* pEnumerator,
                                        uint32_t Flags) {
  uint32_t Error = FS_SYS_ERROR_INVALID_PARAMETER;
  // Error already holds the answer for a null class; the hook is then not asked.
  if (pClassGuid == nullptr || PrivateFaultTake(FS_LIST_DEVICESET_STEP_CLASS_DEVS_GET, &Error)) {
    FSPlatformLastErrorSet(Error);
    return FS_SYS_INVALID_HANDLE_VALUE;
  }
  std::vector<FS_LIST_DEVICE> Devices;
  // Listed before the lock is taken: an override may call back into this object, and the mutex is
  // not recursive.
  if (*pClassGuid == FS_LIST_HID_INTERFACE_GUID && (Flags & FS_SYS_DIGCF_DEVICEINTERFACE) != 0)
    Devices = PrivateDevicesList();
  const bool bPresentOnly = (Flags & FS_SYS_DIGCF_PRESENT) != 0;
  const bool bEnumerator = pEnumerator != nullptr && pEnumerator[0] != 0;

  auto pSet = std::make_shared<FS_LIST_SET>();
  const FS_HANDLE hSet = PrivateHandleNext();
  std::lock_guard<std::mutex> Lock(m_Mutex);
  for (FS_LIST_DEVICE& Device : Devices) {
    // A device left out takes no index. Of three devices with the second absent, the third becomes
    // member 1 under DIGCF_PRESENT.
    if (bPresentOnly && !Device.bPresent) continue;
    if (bEnumerator && !PrivateEnumeratorNames(pEnumerator, Device.InstanceId)) continue;
    // Entries with the same instance id become separate members with one DevInst, so the records
    // identify a member by index, not by DevInst alone.
    pSet->push_back(FS_LIST_MEMBER{PrivateDevInstGet(Device.InstanceId),
                                   std::move(Device.InterfacePath), Device.bPresent});
  }
  m_Sets.emplace(reinterpret_cast<uintptr_t>(hSet), std::move(pSet));
  return hSet;
}

bool FSListDeviceSet::DeviceInfoEnum(FS_HANDLE hSet, uint32_t MemberIndex,
                                     FS_SP_DEVINFO_DATA* pData) {
  const std::shared_ptr<const FS_LIST_SET> pSet = PrivateSetFind(hSet);
  if (!pSet) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pData == nullptr) return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  if (pData->cbSize != sizeof(FS_SP_DEVINFO_DATA))
    return PrivateFail(FS_SYS_ERROR_INVALID_USER_BUFFER);
  uint32_t Error = 0;
  // Asked before the end-of-list check, so an injected error wins even for an index past the last
  // member.
  if (PrivateFaultTake(FS_LIST_DEVICESET_STEP_DEVICE_INFO_ENUM, &Error)) return PrivateFail(Error);
  if (MemberIndex >= pSet->size()) return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);
  pData->ClassGuid = FS_LIST_HID_SETUP_CLASS_GUID;
  pData->DevInst = (*pSet)[MemberIndex].DevInst;
  // Which member of the set, for DeviceInterfacesEnum.
  pData->Reserved = MemberIndex + 1u;
  return true;
}

// The length is in characters without the terminator; a caller who wants one passes at least one
// more to DeviceIdGet. A failed call leaves *pLength as it was.
uint32_t FSListDeviceSet::DeviceIdSizeGet(uint32_t* pLength, uint32_t DevInst, uint32_t Flags) {
  (void)Flags;
  if (pLength == nullptr) return FS_SYS_CR_INVALID_POINTER;
  uint32_t Error = 0;
  if (PrivateFaultTake(FS_LIST_DEVICESET_STEP_DEVICE_ID_SIZE_GET, &Error)) return Error;
  FSWString Id;
  if (!PrivateInstanceIdGet(DevInst, &Id)) return FS_SYS_CR_NO_SUCH_DEVINST;
  *pLength = static_cast<uint32_t>(Id.size());
  return FS_SYS_CR_SUCCESS;
}

uint32_t FSListDeviceSet::DeviceIdGet(uint32_t DevInst, FS_WCHAR* pBuffer, uint32_t BufferLength,
                                      uint32_t Flags) {
  (void)Flags;
  if (pBuffer == nullptr) return FS_SYS_CR_INVALID_POINTER;
  uint32_t Error = 0;
  if (PrivateFaultTake(FS_LIST_DEVICESET_STEP_DEVICE_ID_GET, &Error)) return Error;
  FSWString Id;
  if (!PrivateInstanceIdGet(DevInst, &Id)) return FS_SYS_CR_NO_SUCH_DEVINST;
  // BufferLength counts characters. For an id of 10, a length of 9 fails, 10 copies the id alone
  // and 11 adds the terminator.
  if (BufferLength < Id.size()) return FS_SYS_CR_BUFFER_SMALL;
  std::memcpy(pBuffer, Id.data(), Id.size() * sizeof(FS_WCHAR));
  if (BufferLength > Id.size()) pBuffer[Id.size()] = 0;
  return FS_SYS_CR_SUCCESS;
}

bool FSListDeviceSet::DeviceInterfacesEnum(FS_HANDLE hSet, const FS_SP_DEVINFO_DATA* pDeviceInfo,
                                           const FS_GUID* pInterfaceClassGuid,
                                           uint32_t MemberIndex,
                                           FS_SP_DEVICE_INTERFACE_DATA* pData) {
  const std::shared_ptr<const FS_LIST_SET> pSet = PrivateSetFind(hSet);
  if (!pSet) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pData == nullptr || pData->cbSize != sizeof(FS_SP_DEVICE_INTERFACE_DATA) ||
      pInterfaceClassGuid == nullptr)
    return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  // A member record must be one this set gave.
  size_t Member = MemberIndex;
  if (pDeviceInfo != nullptr) {
    // Zero is ruled out before the subtraction and the upper bound before the indexing. Comparing
    // DevInst then rejects a record from another set whose index fits here but belongs to a
    // different device.
    if (pDeviceInfo->cbSize != sizeof(FS_SP_DEVINFO_DATA) || pDeviceInfo->Reserved == 0 ||
        pDeviceInfo->Reserved > pSet->size() ||
        (*pSet)[pDeviceInfo->Reserved - 1].DevInst != pDeviceInfo->DevInst)
      return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
    // A member has a single interface, so MemberIndex counts within that member here. For a record
    // with Reserved 3, index 0 selects member 2, and index 1 becomes the set's size, which ends
    // the list below.
    Member = MemberIndex == 0 ? pDeviceInfo->Reserved - 1 : pSet->size();
  }
  uint32_t Error = 0;
  if (PrivateFaultTake(FS_LIST_DEVICESET_STEP_DEVICE_INTERFACES_ENUM, &Error))
    return PrivateFail(Error);
  if (*pInterfaceClassGuid != FS_LIST_HID_INTERFACE_GUID || Member >= pSet->size())
    return PrivateFail(FS_SYS_ERROR_NO_MORE_ITEMS);
  pData->InterfaceClassGuid = FS_LIST_HID_INTERFACE_GUID;
  pData->Flags = (*pSet)[Member].bPresent ? FS_SYS_SPINT_ACTIVE : 0u;
  // Which interface of the set, for DeviceInterfaceDetailGet.
  pData->Reserved = Member + 1u;
  return true;
}

bool FSListDeviceSet::DeviceInterfaceDetailGet(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pData,
                                               FS_SP_DEVICE_INTERFACE_DETAIL_DATA* pDetail,
                                               uint32_t DetailSize, uint32_t* pRequiredSize) {
  const std::shared_ptr<const FS_LIST_SET> pSet = PrivateSetFind(hSet);
  if (!pSet) return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  if (pData == nullptr || pData->cbSize != sizeof(FS_SP_DEVICE_INTERFACE_DATA) ||
      pData->Reserved == 0 || pData->Reserved > pSet->size())
    return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  // Without a buffer the size must be 0. With one, DetailSize is tested first, so cbSize is read
  // only from a buffer that holds the fixed part. cbSize is that fixed size, not the size of the
  // whole buffer.
  if (pDetail == nullptr ? DetailSize != 0
                         : DetailSize < FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE ||
                               pDetail->cbSize != FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE)
    return PrivateFail(FS_SYS_ERROR_INVALID_USER_BUFFER);
  uint32_t Error = 0;
  if (PrivateFaultTake(pDetail == nullptr ? FS_LIST_DEVICESET_STEP_INTERFACE_DETAIL_SIZE
                                          : FS_LIST_DEVICESET_STEP_INTERFACE_DETAIL,
                       &Error))
    return PrivateFail(Error);
  // The record up to its path, then the path with its terminator.
  const FSWString& Path = (*pSet)[pData->Reserved - 1].InterfacePath;
  // In bytes: a path of 10 characters needs the offset plus 11 * sizeof(FS_WCHAR).
  const uint32_t Required =
      FS_LIST_DETAIL_PATH_OFFSET + static_cast<uint32_t>((Path.size() + 1) * sizeof(FS_WCHAR));
  // Written before the size check, so a call that fails for lack of room still learns the size to
  // allocate.
  if (pRequiredSize != nullptr) *pRequiredSize = Required;
  // A call without a buffer always ends here, since its size is 0 and Required is not; the copy
  // below never sees a null pDetail.
  if (DetailSize < Required) return PrivateFail(FS_SYS_ERROR_INSUFFICIENT_BUFFER);
  // The path runs past the declared one-character array, into the caller's
  // DetailSize bytes.
  std::memcpy(reinterpret_cast<uint8_t*>(pDetail) + FS_LIST_DETAIL_PATH_OFFSET, Path.c_str(),
              (Path.size() + 1) * sizeof(FS_WCHAR));
  return true;
}

bool FSListDeviceSet::DeviceInfoListDestroy(FS_HANDLE hSet) {
  {
    // The block releases the lock before the hook runs. Destroying the same handle twice fails
    // here the second time, without asking the hook.
    std::lock_guard<std::mutex> Lock(m_Mutex);
    if (m_Sets.erase(reinterpret_cast<uintptr_t>(hSet)) == 0)
      return PrivateFail(FS_SYS_ERROR_INVALID_HANDLE);
  }
  // A failing destroy still frees the set: nothing is left to leak.
  uint32_t Error = 0;
  if (PrivateFaultTake(FS_LIST_DEVICESET_STEP_DEVICE_INFO_LIST_DESTROY, &Error))
    return PrivateFail(Error);
  return true;
}
