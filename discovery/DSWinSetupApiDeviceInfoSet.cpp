/*
 * Lists the devices or device interfaces of a class through the platform backend's device set
 * calls. Initialize obtains the set handle and remembers the class; EnumDevice and EnumInterface
 * then look up one member by index, so a caller counts up from zero until one returns false.
 * Destroy gives the handle back, and the destructor does so if the owner did not. The invalid
 * handle value marks the state without a set.
 */
#include "DSWinSetupApiDeviceInfoSet.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "../common/FSTrace.h"
#include "../platform/FSPlatform.h"
#include "../platform/FSPlatformSync.h"

// The pointer is tested before it is moved from, and the backend in use is fetched only when none
// was passed. The handle starts out invalid, so destroying an object that was never initialised
// releases nothing.
DSWinSetupApiDeviceInfoSet::DSWinSetupApiDeviceInfoSet(std::shared_ptr<IFSPlatformBackend> pBackend)
    : m_pBackend(pBackend ? std::move(pBackend) : FSPlatform::BackendGet()),
      m_InterfaceClassGuid(),
      m_hDeviceInfoSet(FS_SYS_INVALID_HANDLE_VALUE) {}

// Destroy is left to the owner, which traces around it; a set still held
// here is released quietly so that nothing leaks.
DSWinSetupApiDeviceInfoSet::~DSWinSetupApiDeviceInfoSet() {
  if (m_hDeviceInfoSet != FS_SYS_INVALID_HANDLE_VALUE)
    m_pBackend->DeviceSet().DeviceInfoListDestroy(m_hDeviceInfoSet);
}

// Overwrites the handle it holds, so call Destroy before building another set on the same object.
// After a failure the handle is invalid and EnumInterface refuses to run.
bool DSWinSetupApiDeviceInfoSet::Initialize(const FS_GUID* pClassGuid, const FS_WCHAR* Enumerator,
                                            uint32_t Flags) {
  m_hDeviceInfoSet = m_pBackend->DeviceSet().ClassDevsGet(pClassGuid, Enumerator, Flags);
  if (m_hDeviceInfoSet == FS_SYS_INVALID_HANDLE_VALUE) {
    FSTrace(0x1, "DSWinSetupApiDeviceInfoSet::Initialize SetupDiGetClassDevs failed!\n");
    return false;
  }
  // EnumInterface filters by this copy, so the caller's GUID need not outlive the call. With a
  // null class it keeps its former value, zero on a new object.
  if (pClassGuid != nullptr) m_InterfaceClassGuid = *pClassGuid;
  return true;
}

// Works in three steps: member index to device instance, instance to id length, then the id itself
// into a buffer of that length. DeviceIdOut is written only after all of them succeed.
bool DSWinSetupApiDeviceInfoSet::EnumDevice(uint32_t MemberIndex, FSWString& DeviceIdOut) {
  IFSPlatformDeviceSet& DeviceSet = m_pBackend->DeviceSet();
  FS_SP_DEVINFO_DATA Data;
  std::memset(&Data, 0, sizeof(Data));
  // The setup API uses the size field to recognise the structure's version and rejects a call in
  // which it is not set.
  Data.cbSize = sizeof(Data);
  if (!DeviceSet.DeviceInfoEnum(m_hDeviceInfoSet, MemberIndex, &Data)) {
    FSTrace(0x1, "DSWinSetupApiDeviceInfoSet::EnumDevice SetupDiEnumDeviceInfo failed!\n");
    return false;
  }

  uint32_t Length = 0;
  if (DeviceSet.DeviceIdSizeGet(&Length, Data.DevInst, 0) != FS_SYS_CR_SUCCESS) {
    FSTrace(0x1,
            "DSWinSetupApiDeviceInfoSet::EnumDevice CM_Get_Device_ID_Size failed! CR_SUCCESS != "
            "ConfigRet\n");
    return false;
  }

  // The reported length leaves out the terminator, hence the extra character: an id of 40
  // characters gets 41, with the terminator at index 40. The non-throwing form of new makes the
  // null test below meaningful.
  FS_WCHAR* pBufferDeviceIdString = new (std::nothrow) FS_WCHAR[Length + 1];
  if (pBufferDeviceIdString == nullptr) {
    FSTrace(0x1, "DSWinSetupApiDeviceInfoSet::EnumDevice failed! NULL == pBufferDeviceIdString\n");
    return false;
  }
  if (DeviceSet.DeviceIdGet(Data.DevInst, pBufferDeviceIdString, Length + 1, 0) !=
      FS_SYS_CR_SUCCESS) {
    FSTrace(0x1,
            "DSWinSetupApiDeviceInfoSet::EnumDevice CM_Get_Device_IDW failed! CR_SUCCESS != "
            "ConfigRet\n");
    delete[] pBufferDeviceIdString;
    return false;
  }
  // The id is Length characters; never trust a terminator to be there.
  pBufferDeviceIdString[Length] = 0;
  DeviceIdOut.assign(pBufferDeviceIdString);
  delete[] pBufferDeviceIdString;
  return true;
}

bool DSWinSetupApiDeviceInfoSet::EnumInterface(uint32_t MemberIndex, FSWString& DevicePathOut) {
  if (m_hDeviceInfoSet == FS_SYS_INVALID_HANDLE_VALUE) {
    FSTrace(0x1,
            "DSWinSetupApiDeviceInfoSet::EnumInterface failed! INVALID_HANDLE_VALUE == "
            "m_hDeviceInfoSet\n");
    return false;
  }
  IFSPlatformDeviceSet& DeviceSet = m_pBackend->DeviceSet();
  FS_SP_DEVICE_INTERFACE_DATA InterfaceData;
  std::memset(&InterfaceData, 0, sizeof(InterfaceData));
  InterfaceData.cbSize = sizeof(InterfaceData);
  // The null argument places no restriction on the device, so MemberIndex counts the interfaces of
  // the whole set.
  if (!DeviceSet.DeviceInterfacesEnum(m_hDeviceInfoSet, nullptr, &m_InterfaceClassGuid,
                                      MemberIndex, &InterfaceData)) {
    // Running out of items is the normal end of a caller's loop and is not traced. The error code
    // is read right after the failed call, before another call can replace it.
    if (FSPlatformLastErrorGet() != FS_SYS_ERROR_NO_MORE_ITEMS) {
      FSTrace(0x1,
              "DSWinSetupApiDeviceInfoSet::EnumInterface failed! ERROR_NO_MORE_ITEMS != "
              "ErrorCode\n");
    }
    return false;
  }

  uint32_t RequiredSize = 0;
  // Asks for the size only. With no buffer the call is expected to report failure, so its result
  // is ignored and RequiredSize is what counts; if it stays 0, the minimum below takes over.
  DeviceSet.DeviceInterfaceDetailGet(m_hDeviceInfoSet, &InterfaceData, nullptr, 0, &RequiredSize);
  // The record holds at least its fixed part and a terminator.
  if (RequiredSize < FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE)
    RequiredSize = FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE;
  std::vector<uint8_t> Buffer;
  try {
    // Whole FS_WCHARs, plus one so that the path is always terminated.
    Buffer.assign(RequiredSize + sizeof(FS_WCHAR) * 2, 0);
  } catch (const std::bad_alloc&) {
    FSTrace(0x1,
            "DSWinSetupApiDeviceInfoSet::EnumInterface failed! pDeviceInterfaceDetail == NULL\n");
    return false;
  }
  auto* pDeviceInterfaceDetail =
      reinterpret_cast<FS_SP_DEVICE_INTERFACE_DETAIL_DATA*>(Buffer.data());
  // The size of the structure's fixed part, not of the buffer, as the setup API requires. For a
  // RequiredSize of 100 the buffer has 104 bytes and the call is told 100, so the last four stay
  // zero and end the path.
  pDeviceInterfaceDetail->cbSize = FS_SP_DEVICE_INTERFACE_DETAIL_DATA_FIXED_SIZE;
  if (!DeviceSet.DeviceInterfaceDetailGet(m_hDeviceInfoSet, &InterfaceData,
                                          pDeviceInterfaceDetail, RequiredSize, nullptr)) {
    FSTrace(0x1, "DSWinSetupApiDeviceInfoSet::EnumInterface SetupDiGetDeviceInterfaceDetail failed!\n");
    return false;
  }
  DevicePathOut.assign(pDeviceInterfaceDetail->DevicePath);
  return true;
}

// A second call, or one without a set, merely traces.
void DSWinSetupApiDeviceInfoSet::Destroy() {
  if (m_hDeviceInfoSet == FS_SYS_INVALID_HANDLE_VALUE) {
    FSTrace(0x1,
            "DSWinSetupApiDeviceInfoSet::Destroy failed! INVALID_HANDLE_VALUE == m_hDeviceInfoSet\n");
    return;
  }
  if (!m_pBackend->DeviceSet().DeviceInfoListDestroy(m_hDeviceInfoSet))
    FSTrace(0x1, "DSWinSetupApiDeviceInfoSet::Destroy SetupDiDestroyDeviceInfoList failed!\n");
  // Cleared even when the release failed, so the destructor does not try the same handle again.
  m_hDeviceInfoSet = FS_SYS_INVALID_HANDLE_VALUE;
}
