// The two registry helpers that every read and write of the driver
// package's settings goes through (HKEY_LOCAL_MACHINE, 32-bit view).
//
// Each comes in two forms: one on a given backend, for objects that hold
// the backend they were built on, and one on the backend in use at the
// call. They keep no state and may be called from any thread.
#pragma once

#include <cstdint>

#include "../platform/FSPlatformTypes.h"

class IFSPlatformBackend;

namespace FSUtil {
namespace Windows {

// Reads a 4-byte value; the key is created when missing. The value's type
// is not tested. *pValue is left as it was when the read fails.
bool RegistrySettingGet(IFSPlatformBackend& Backend, FSWString KeyPath, FSWString ValueName,
                        uint32_t* pValue, bool bCurrentUser);
bool RegistrySettingGet(FSWString KeyPath, FSWString ValueName, uint32_t* pValue,
                        bool bCurrentUser);

// Reads a value of any length into pBuffer; *pSize holds the buffer's
// capacity on entry and the value's size on return. A value longer than the
// buffer fails.
bool RegistrySettingGet(IFSPlatformBackend& Backend, FSWString KeyPath, FSWString ValueName,
                        uint8_t* pBuffer, uint32_t* pSize, bool bCurrentUser);
bool RegistrySettingGet(FSWString KeyPath, FSWString ValueName, uint8_t* pBuffer,
                        uint32_t* pSize, bool bCurrentUser);

// Writes a value under HKEY_LOCAL_MACHINE, creating the key when missing.
bool RegistrySettingSet(IFSPlatformBackend& Backend, FSWString KeyPath, FSWString ValueName,
                        const void* pData, uint32_t Size, uint32_t Type);
bool RegistrySettingSet(FSWString KeyPath, FSWString ValueName, const void* pData,
                        uint32_t Size, uint32_t Type);

}  // namespace Windows
}  // namespace FSUtil
