// The simulator's device information sets: SetupAPI and the configuration
// manager as they answer for the world's HID collections.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "../FSPlatformDeviceSet.h"

class FSSimWorld;

// Each set is a snapshot taken by ClassDevsGet. Every HID collection is one
// member and one interface, in the same order (device order, then
// collection order), so that one index serves both lists. State is guarded
// by the world's lock.
class FSSimDeviceSet : public IFSPlatformDeviceSet {
 public:
  explicit FSSimDeviceSet(FSSimWorld& World);
  virtual ~FSSimDeviceSet();
  FSSimDeviceSet(const FSSimDeviceSet&) = delete;
  FSSimDeviceSet& operator=(const FSSimDeviceSet&) = delete;

  void HidGuidGet(FS_GUID* pGuid) override;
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

  // Sets not yet destroyed (with the world's lock held).
  size_t PrivateSetsOpenCount() const { return m_Sets.size(); }

 private:
  struct FSMember {
    uint32_t DevInst;
    FSWString InterfacePath;
  };
  typedef std::vector<FSMember> FSSet;

  FSSet* PrivateSetFind(FS_HANDLE hSet);

  FSSimWorld& m_World;
  std::map<uintptr_t, FSSet> m_Sets;
};
