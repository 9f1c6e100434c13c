/*
 * Walks the enumerator's indices until a device passes the kind test, and hands that device to the
 * caller with its reference still held.
 */
#include "FSCliDeviceFind.h"

#include "../device/FSDeviceBaseCommon.h"
#include "../discovery/FSDeviceEnumerator.h"
#include "../discovery/FSDeviceIdentification.h"

FS_DEVICE_TYPE FSCliDeviceKindGet(IFSDevice* pDevice) {
  FS_DEVICE_TYPE Kind = FS_DEVICE_TYPE_UNKNOWN;
  FSUtil::Device::GetDeviceTypeByPID(static_cast<FSDeviceBaseCommon*>(pDevice)->ProductIdGet(),
                                     &Kind);
  return Kind;
}

IFSDevice* FSCliDeviceFind(int Index, bool (*bWanted)(FS_DEVICE_TYPE Kind), bool bAnyKindAtIndex,
                           int* pFound) {
  for (int i = Index < 0 ? 0 : Index;; ++i) {
    IFSDevice* pDevice = FSDeviceEnumerator::EnumerateInstance(i, nullptr);
    if (pDevice == nullptr) return nullptr;
    if ((Index >= 0 && bAnyKindAtIndex) || bWanted(FSCliDeviceKindGet(pDevice))) {
      *pFound = i;
      return pDevice;
    }
    // A rejected device gives its reference back before the next index is tried; with an index
    // given there is no next one.
    pDevice->Release();
    if (Index >= 0) return nullptr;
  }
}
