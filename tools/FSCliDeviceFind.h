// Finding the device a command of the tool acts on.
#pragma once

#include "../device/IFSDevice.h"
#include "../discovery/FSDeviceTypes.h"

// The kind of a device object the enumerator built.
FS_DEVICE_TYPE FSCliDeviceKindGet(IFSDevice* pDevice);

// The device the caller owns one reference of, with its enumeration index in
// *pFound; null when there is none. Index negative: the first device whose
// kind bWanted accepts. Index given: that device, when bAnyKindAtIndex or
// bWanted accepts its kind.
IFSDevice* FSCliDeviceFind(int Index, bool (*bWanted)(FS_DEVICE_TYPE Kind), bool bAnyKindAtIndex,
                           int* pFound);
