/*
 * Walks the device information set, builds a wheel or add-on object for a recognised member and
 * hands it out with its interface path. The constructor fills the set, so both searches depend on
 * it having run. Search by path repeats search by index, building a device for each candidate and
 * releasing those that don't match.
 */
#include "FSDeviceEnumeratorImpl.h"

#include <cstring>
#include <new>
#include <utility>

#include "../common/FSTrace.h"
#include "../device/FSDeviceAddOn.h"
#include "../device/FSDeviceWheel.h"
#include "../platform/FSPlatform.h"
#include "../platform/FSWideString.h"
#include "FSDeviceIdentification.h"

FSDeviceEnumeratorImpl::FSDeviceEnumeratorImpl(std::shared_ptr<IFSPlatformBackend> pBackend)
    : DSWinSetupApiDeviceInfoSet(std::move(pBackend)) {
  FSTrace(0x2, ">> [%s]\n", "FSDeviceEnumeratorImpl::FSDeviceEnumeratorImpl");
  FS_GUID Guid;
  // Read through m_pBackend because the parameter has already been moved into the base class.
  m_pBackend->DeviceSet().HidGuidGet(&Guid);
  // A failure is traced by Initialize; every search then finds nothing.
  Initialize(&Guid, nullptr, FS_SYS_DIGCF_PRESENT | FS_SYS_DIGCF_DEVICEINTERFACE);
  FSTrace(0x2, "<< [%s]\n", "FSDeviceEnumeratorImpl::FSDeviceEnumeratorImpl");
}

FSDeviceEnumeratorImpl::~FSDeviceEnumeratorImpl() {
  FSTrace(0x2, ">> [%s]\n", "FSDeviceEnumeratorImpl::~FSDeviceEnumeratorImpl");
  Destroy();
}

bool FSDeviceEnumeratorImpl::_GetInstance(int Index, FSWString& SymbolicLinkOut,
                                          IFSDevice** ppDevice) {
  FSTrace(0x2, ">> [%s]\n", "FSDeviceEnumeratorImpl::_GetInstance");
  uint32_t MemberIndex = 0;
  int CountRecognised = 0;
  bool bIsWheelBase = false;
  // MemberIndex counts every member of the set, CountRecognised just the accepted ones. With
  // members recognised, foreign, recognised, Index 1 stops at MemberIndex 2. A negative Index
  // matches nothing and runs until EnumDevice fails.
  for (;; ++MemberIndex) {
    FSWString DeviceId;
    if (!EnumDevice(MemberIndex, DeviceId)) return false;
    bIsWheelBase = false;
    if (FSUtil::Device::IsRaduvidDevice(DeviceId, &bIsWheelBase)) {
      if (CountRecognised == Index) break;
      ++CountRecognised;
    }
  }

  FSWString DevicePath;
  if (!EnumInterface(MemberIndex, DevicePath)) {
    FSTrace(0x1, "[%s]:: DeviceHwIdGet Fails", "FSDeviceEnumeratorImpl::_GetInstance");
    return false;
  }

  FS_DEVICE_CREATE_PARAMS Params;
  std::memset(&Params, 0, sizeof(Params));
  Params.ProductId = FSUtil::Device::GetDevicePIDBySymbolicLinkName(DevicePath.c_str());
  // A longer path would lose its terminator: the link stays empty instead.
  constexpr size_t kLinkCapacity = sizeof(Params.SymbolicLink) / sizeof(Params.SymbolicLink[0]);
  // At most 255 of the 256 characters are copied, and the zero fill above supplies the terminator.
  // The product id was read from the full path, so it survives an empty link.
  if (DevicePath.size() <= kLinkCapacity - 1)
    std::memcpy(Params.SymbolicLink, DevicePath.data(), DevicePath.size() * sizeof(FS_WCHAR));

  IFSDevice* pDevice = nullptr;
  if (bIsWheelBase)
    pDevice = new (std::nothrow) FSDeviceWheel(&Params, m_pBackend);
  else
    pDevice = new (std::nothrow) FSDeviceAddOn(&Params, m_pBackend);
  if (pDevice == nullptr) {
    FSTrace(0x1, "[%s]:: No Memory", "FSDeviceEnumeratorImpl::_GetInstance");
    return false;
  }
  *ppDevice = pDevice;
  SymbolicLinkOut = DevicePath;
  return true;
}

bool FSDeviceEnumeratorImpl::GetInstance(const FS_WCHAR* SymbolicLink, IFSDevice** ppDevice) {
  FSTrace(0x2, ">> [%s]\n", "FSDeviceEnumeratorImpl::GetInstance");
  FSWString DevicePath;
  for (int Index = 0;; ++Index) {
    if (!_GetInstance(Index, DevicePath, ppDevice)) return false;
    // A match keeps its reference for the caller. Otherwise the device is released before the next
    // index overwrites the pointer.
    if (FSWideCompareNoCase(DevicePath.c_str(), SymbolicLink) == 0) return true;
    (*ppDevice)->Release();
    *ppDevice = nullptr;
  }
}
