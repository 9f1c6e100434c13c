// Device information sets on POSIX.
//
// A set is a snapshot of the present HID interfaces, taken when it is
// built. Where they come from is the scan given to the constructor; the
// default scan finds none (a hidraw scan of sysfs is still to come).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "../FSPlatformDeviceSet.h"

// One present HID interface: its device's instance id and its path, the
// one FileCreate opens.
struct FS_POSIX_DEVICE_ENTRY {
  FSWString InstanceId;
  FSWString InterfacePath;
};

typedef std::function<std::vector<FS_POSIX_DEVICE_ENTRY>()> FS_POSIX_DEVICE_SCAN;

// Each device of a set has one interface, of the HID interface class.
// Device instance numbers (DevInst) are given once per instance id for the
// life of the object, so they stay valid after the set is destroyed, as
// device nodes do.
class FSPosixDeviceSet final : public IFSPlatformDeviceSet {
 public:
  explicit FSPosixDeviceSet(FS_POSIX_DEVICE_SCAN Scan = FS_POSIX_DEVICE_SCAN());
  ~FSPosixDeviceSet();
  FSPosixDeviceSet(const FSPosixDeviceSet&) = delete;
  FSPosixDeviceSet& operator=(const FSPosixDeviceSet&) = delete;

  // {4D1E55B2-F16F-11CF-88CB-001111000030}.
  void HidGuidGet(FS_GUID* pGuid) override;
  // Only the HID interface class has members; any other class gives an
  // empty set.
  FS_HANDLE ClassDevsGet(const FS_GUID* pClassGuid, const FS_WCHAR* pEnumerator,
                         uint32_t Flags) override;
  bool DeviceInfoEnum(FS_HANDLE hSet, uint32_t MemberIndex, FS_SP_DEVINFO_DATA* pData) override;
  uint32_t DeviceIdSizeGet(uint32_t* pLength, uint32_t DevInst, uint32_t Flags) override;
  uint32_t DeviceIdGet(uint32_t DevInst, FS_WCHAR* pBuffer, uint32_t BufferLength,
                       uint32_t Flags) override;
  bool DeviceInterfacesEnum(FS_HANDLE hSet, const FS_SP_DEVINFO_DATA* pDeviceInfo,
                            const FS_GUID* pInterfaceClassGuid, uint32_t MemberIndex,
                            FS_SP_DEVICE_INTERFACE_DATA* pData) override;
  bool DeviceInterfaceDetailGet(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pData,
                                FS_SP_DEVICE_INTERFACE_DETAIL_DATA* pDetail, uint32_t DetailSize,
                                uint32_t* pRequiredSize) override;
  bool DeviceInfoListDestroy(FS_HANDLE hSet) override;

 private:
  struct FS_POSIX_SET_MEMBER {
    uint32_t DevInst;
    FSWString InterfacePath;
  };
  typedef std::vector<FS_POSIX_SET_MEMBER> FS_POSIX_SET;

  std::shared_ptr<const FS_POSIX_SET> PrivateFind(FS_HANDLE hSet);
  uint32_t PrivateDevInstGet(const FSWString& InstanceId);

  FS_POSIX_DEVICE_SCAN m_Scan;
  std::mutex m_Mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<const FS_POSIX_SET>> m_Sets;
  uintptr_t m_NextHandle;
  // Instance ids by DevInst - 1, and DevInst by lower-case instance id.
  std::vector<FSWString> m_InstanceIds;
  std::unordered_map<FSWString, uint32_t> m_DevInstByLowerId;
};
