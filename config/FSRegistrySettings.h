// The two registry helpers that every read and write of the driver
// package's settings goes through (HKEY_LOCAL_MACHINE, 32-bit view).
#pragma once

#include <cstdint>

#include "../platform/FSPlatformTypes.h"

namespace FSUtil {
namespace Windows {

// Reads a 4-byte value; the key is created when missing. The value's type
// is not tested. *pValue is left as it was when the read fails.
bool RegistrySettingGet(FSWString KeyPath, FSWString ValueName, uint32_t* pValue,
                        bool bCurrentUser);

// Reads a value of any length into pBuffer; *pSize holds the buffer's
// capacity on entry and the value's size on return. A value longer than the
// buffer fails.
bool RegistrySettingGet(FSWString KeyPath, FSWString ValueName, uint8_t* pBuffer,
                        uint32_t* pSize, bool bCurrentUser);

// Writes a value under HKEY_LOCAL_MACHINE, creating the key when missing.
bool RegistrySettingSet(FSWString KeyPath, FSWString ValueName, const void* pData,
                        uint32_t Size, uint32_t Type);

}  // namespace Windows
}  // namespace FSUtil
