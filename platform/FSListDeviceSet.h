// Device information sets over a list of devices: SetupAPI and the
// configuration manager as they answer for the HID interface class, for the
// backends that have no SetupAPI of their own (POSIX, the simulator).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "FSPlatformDeviceSet.h"

// One HID interface and its device, as a backend lists it.
struct FS_LIST_DEVICE {
  FSWString InstanceId;     // "HID\VID_0EB7&PID_0006&COL01\7&1A2B3C4D&0&0000"
  FSWString InterfacePath;  // what FileCreate opens
  bool bPresent = true;
};

// The steps a backend may make fail (PrivateFaultTake).
enum FS_LIST_DEVICESET_STEP {
  FS_LIST_DEVICESET_STEP_CLASS_DEVS_GET,            // SetupDiGetClassDevsW
  FS_LIST_DEVICESET_STEP_DEVICE_INFO_ENUM,          // SetupDiEnumDeviceInfo
  FS_LIST_DEVICESET_STEP_DEVICE_ID_SIZE_GET,        // CM_Get_Device_ID_Size
  FS_LIST_DEVICESET_STEP_DEVICE_ID_GET,             // CM_Get_Device_IDW
  FS_LIST_DEVICESET_STEP_DEVICE_INTERFACES_ENUM,    // SetupDiEnumDeviceInterfaces
  FS_LIST_DEVICESET_STEP_INTERFACE_DETAIL_SIZE,     // detail call without a buffer
  FS_LIST_DEVICESET_STEP_INTERFACE_DETAIL,          // detail call with a buffer
  FS_LIST_DEVICESET_STEP_DEVICE_INFO_LIST_DESTROY,  // SetupDiDestroyDeviceInfoList
  FS_LIST_DEVICESET_STEP_COUNT
};

// ERROR_INVALID_USER_BUFFER: a record whose size field is not its size.
constexpr uint32_t FS_SYS_ERROR_INVALID_USER_BUFFER = 1784;
// SP_DEVICE_INTERFACE_DATA.Flags of an interface whose device is present.
constexpr uint32_t FS_SYS_SPINT_ACTIVE = 0x1;

// How the emulation answers:
// - A set is a snapshot of the list taken by ClassDevsGet. Only the HID
//   interface class with DIGCF_DEVICEINTERFACE has members; any other
//   class gives an empty set. DIGCF_PRESENT leaves out absent devices; an
//   enumerator keeps the devices whose instance id, or its first part
//   ("HID"), it names without regard to case.
// - Member i has one interface, interface i of the set, so that one index
//   serves both lists, as the enumerator relies on. An absent device's
//   interface is not SPINT_ACTIVE.
// - DevInst numbers are given once per instance id (without regard to case)
//   for the life of the object: they stay the same across sets and valid
//   after a set is destroyed, as device nodes do.
// - Errors are those SetupAPI answers under wine, where the tests meet it:
//   a member or detail record with a wrong size field fails with
//   ERROR_INVALID_USER_BUFFER, an interface record with a wrong one (or
//   one this set did not give) with ERROR_INVALID_PARAMETER, an unknown set
//   with ERROR_INVALID_HANDLE, the end of a list with ERROR_NO_MORE_ITEMS.
//   The CM calls answer CR_INVALID_POINTER, CR_NO_SUCH_DEVINST and
//   CR_BUFFER_SMALL; an id that fits exactly is copied without its
//   terminator.
// Thread-safe; the hooks are called without the object's lock.
class FSListDeviceSet : public IFSPlatformDeviceSet {
 public:
  FSListDeviceSet(const FSListDeviceSet&) = delete;
  FSListDeviceSet& operator=(const FSListDeviceSet&) = delete;

  // {4D1E55B2-F16F-11CF-88CB-001111000030}.
  void HidGuidGet(FS_GUID* pGuid) final;
  FS_HANDLE ClassDevsGet(const FS_GUID* pClassGuid, const FS_WCHAR* pEnumerator,
                         uint32_t Flags) final;
  bool DeviceInfoEnum(FS_HANDLE hSet, uint32_t MemberIndex, FS_SP_DEVINFO_DATA* pData) final;
  uint32_t DeviceIdSizeGet(uint32_t* pLength, uint32_t DevInst, uint32_t Flags) final;
  uint32_t DeviceIdGet(uint32_t DevInst, FS_WCHAR* pBuffer, uint32_t BufferLength,
                       uint32_t Flags) final;
  bool DeviceInterfacesEnum(FS_HANDLE hSet, const FS_SP_DEVINFO_DATA* pDeviceInfo,
                            const FS_GUID* pInterfaceClassGuid, uint32_t MemberIndex,
                            FS_SP_DEVICE_INTERFACE_DATA* pData) final;
  bool DeviceInterfaceDetailGet(FS_HANDLE hSet, FS_SP_DEVICE_INTERFACE_DATA* pData,
                                FS_SP_DEVICE_INTERFACE_DETAIL_DATA* pDetail, uint32_t DetailSize,
                                uint32_t* pRequiredSize) final;
  bool DeviceInfoListDestroy(FS_HANDLE hSet) final;

  // Sets made and not yet destroyed.
  size_t SetsOpenCountGet() const;

 protected:
  FSListDeviceSet();
  virtual ~FSListDeviceSet();

  // The HID interfaces attached now, in the order SetupAPI lists them.
  virtual std::vector<FS_LIST_DEVICE> PrivateDevicesList() = 0;
  // Whether Step is to fail now: true with the error (a system error for
  // the calls answering bool, a CR code for the CM calls). Asked once the
  // call's arguments have passed their checks.
  virtual bool PrivateFaultTake(FS_LIST_DEVICESET_STEP Step, uint32_t* pError);

 private:
  struct FS_LIST_MEMBER {
    uint32_t DevInst;
    FSWString InterfacePath;
    bool bPresent;
  };
  typedef std::vector<FS_LIST_MEMBER> FS_LIST_SET;

  std::shared_ptr<const FS_LIST_SET> PrivateSetFind(FS_HANDLE hSet) const;
  // With the lock held.
  uint32_t PrivateDevInstGet(const FSWString& InstanceId);
  // The instance id of DevInst, false when there is none.
  bool PrivateInstanceIdGet(uint32_t DevInst, FSWString* pId) const;

  mutable std::mutex m_Mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<const FS_LIST_SET>> m_Sets;
  // Instance ids by DevInst - 1, and DevInst by lower-case instance id.
  std::vector<FSWString> m_InstanceIds;
  std::unordered_map<FSWString, uint32_t> m_DevInstByLowerId;
};
