// One device information set of the present device interfaces of a class.
//
// The set belongs to the backend the object was made on, held for its whole
// life: installing another backend meanwhile never sends its calls there.
#pragma once

#include <cstdint>
#include <memory>

#include "../platform/FSPlatformTypes.h"

class IFSPlatformBackend;

class DSWinSetupApiDeviceInfoSet {
 public:
  // On pBackend; null: the backend in use now.
  explicit DSWinSetupApiDeviceInfoSet(std::shared_ptr<IFSPlatformBackend> pBackend = nullptr);
  ~DSWinSetupApiDeviceInfoSet();
  DSWinSetupApiDeviceInfoSet(const DSWinSetupApiDeviceInfoSet&) = delete;
  DSWinSetupApiDeviceInfoSet& operator=(const DSWinSetupApiDeviceInfoSet&) = delete;

  // Builds the set; false when it cannot be built.
  bool Initialize(const FS_GUID* pClassGuid, const FS_WCHAR* Enumerator, uint32_t Flags);

  // The device instance id of member MemberIndex; false at the end of the
  // list and on failure.
  bool EnumDevice(uint32_t MemberIndex, FSWString& DeviceIdOut);

  // The interface path of interface MemberIndex; false at the end of the
  // list and on failure.
  bool EnumInterface(uint32_t MemberIndex, FSWString& DevicePathOut);

  void Destroy();

 protected:
  std::shared_ptr<IFSPlatformBackend> m_pBackend;
  FS_GUID m_InterfaceClassGuid;
  FS_HANDLE m_hDeviceInfoSet;
};
