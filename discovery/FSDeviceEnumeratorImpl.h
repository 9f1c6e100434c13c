// The device search over one device information set of the HID class.
#pragma once

#include "../device/IFSDevice.h"
#include "DSWinSetupApiDeviceInfoSet.h"

// Lives for one entry-point call of FSDeviceEnumerator. The devices it
// builds live on the backend its set was built on.
class FSDeviceEnumeratorImpl : public DSWinSetupApiDeviceInfoSet {
 public:
  // On pBackend; null: the backend in use now.
  explicit FSDeviceEnumeratorImpl(std::shared_ptr<IFSPlatformBackend> pBackend = nullptr);
  ~FSDeviceEnumeratorImpl();

  // Builds the object of recognised device Index and gives its interface
  // path. *ppDevice is written only on success.
  bool _GetInstance(int Index, FSWString& SymbolicLinkOut, IFSDevice** ppDevice);

  // Builds the object of the device whose interface path equals
  // SymbolicLink without regard to letter case.
  bool GetInstance(const FS_WCHAR* SymbolicLink, IFSDevice** ppDevice);
};
