// The module's native entry points: the only way to obtain a device.
#pragma once

#include "../device/IFSDevice.h"

class FSDeviceEnumerator {
 public:
  // The object of recognised device Index (from 0), owned by the caller with
  // one reference; null when there is none. *pError (when not null) gets
  // FS_ERROR_SUCCESS or FS_ERROR_FAILED.
  static IFSDevice* EnumerateInstance(int Index, int* pError);

  // The object of the device whose HID interface path is SymbolicLink
  // (without regard to letter case); null when there is none, for null, and
  // for a second or third collection's path.
  static IFSDevice* EnumerateInstance(const FS_WCHAR* SymbolicLink);

  // Not available: answers -1. Count with EnumerateInstance by index.
  static int GetCountDevices();
};
