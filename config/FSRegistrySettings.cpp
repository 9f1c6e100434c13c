/*
 * Reads and writes single registry values, opening the key for each call and closing it before
 * returning. The reads of a 4-byte number and of a byte buffer both end in one private routine,
 * while writes have a path of their own. Overloads without a backend argument look up the current
 * one and forward. Registry failures are traced with their status but reach the caller only as
 * false.
 */
#include "FSRegistrySettings.h"

#include <utility>

#include "../common/FSTrace.h"
#include "../platform/FSPlatform.h"

namespace FSUtil {
namespace Windows {

namespace {

// The 32-bit view flag sits in both masks: without it a 64-bit process could read and write
// another branch of the registry than a 32-bit one.
constexpr uint32_t FS_REGISTRY_READ_ACCESS = FS_SYS_KEY_READ | FS_SYS_KEY_WOW64_32KEY;
constexpr uint32_t FS_REGISTRY_WRITE_ACCESS = FS_SYS_KEY_ALL_ACCESS | FS_SYS_KEY_WOW64_32KEY;

// On entry *pSize is the capacity of pBuffer in bytes, and the query replaces it. Since the key is
// created when missing, an absent key shows up as a failed value query rather than a failed open.
bool PrivateValueRead(IFSPlatformBackend& Backend, const FSWString& KeyPath,
                      const FSWString& ValueName, void* pBuffer, uint32_t* pSize,
                      bool bCurrentUser) {
  IFSPlatformRegistry& Registry = Backend.Registry();
  FS_HKEY hKey = nullptr;
  uint32_t Status = Registry.KeyCreate(
      bCurrentUser ? FS_SYS_HKEY_CURRENT_USER : FS_SYS_HKEY_LOCAL_MACHINE, KeyPath.c_str(),
      FS_SYS_REG_OPTION_NON_VOLATILE, FS_REGISTRY_READ_ACCESS, &hKey, nullptr);
  // No key handle was obtained, so this return skips KeyClose.
  if (Status != FS_SYS_ERROR_SUCCESS) {
    FSTrace(0x1, ">> [%s] RegCreateKeyEx Failed! %d\n", "FSUtil::Windows::RegistrySettingGet",
            static_cast<int>(Status));
    return false;
  }
  Status = Registry.ValueQuery(hKey, ValueName.c_str(), nullptr, pBuffer, pSize);
  const bool bRead = Status == FS_SYS_ERROR_SUCCESS;
  if (!bRead) {
    FSTrace(0x1, ">> [%s] RegQueryValueEx Failed! %d\n", "FSUtil::Windows::RegistrySettingGet",
            static_cast<int>(Status));
  }
  // Reached after a failed query too, so the handle is not leaked.
  Registry.KeyClose(hKey);
  return bRead;
}

}  // namespace

bool RegistrySettingGet(IFSPlatformBackend& Backend, FSWString KeyPath, FSWString ValueName,
                        uint32_t* pValue, bool bCurrentUser) {
  if (pValue == nullptr) return false;
  // Read into a local first: a failed or short read leaves the caller's
  // default untouched.
  uint32_t Value = *pValue;
  // The capacity is 4 bytes: an 8-byte value fails here instead of being cut to its low half.
  uint32_t Size = sizeof(Value);
  if (!PrivateValueRead(Backend, KeyPath, ValueName, &Value, &Size, bCurrentUser)) return false;
  *pValue = Value;
  return true;
}

bool RegistrySettingGet(FSWString KeyPath, FSWString ValueName, uint32_t* pValue,
                        bool bCurrentUser) {
  return RegistrySettingGet(*FSPlatform::BackendGet(), std::move(KeyPath), std::move(ValueName),
                            pValue, bCurrentUser);
}

bool RegistrySettingGet(IFSPlatformBackend& Backend, FSWString KeyPath, FSWString ValueName,
                        uint8_t* pBuffer, uint32_t* pSize, bool bCurrentUser) {
  if (pSize == nullptr) return false;
  return PrivateValueRead(Backend, KeyPath, ValueName, pBuffer, pSize, bCurrentUser);
}

bool RegistrySettingGet(FSWString KeyPath, FSWString ValueName, uint8_t* pBuffer,
                        uint32_t* pSize, bool bCurrentUser) {
  return RegistrySettingGet(*FSPlatform::BackendGet(), std::move(KeyPath), std::move(ValueName),
                            pBuffer, pSize, bCurrentUser);
}

bool RegistrySettingSet(FSWString KeyPath, FSWString ValueName, const void* pData,
                        uint32_t Size, uint32_t Type) {
  return RegistrySettingSet(*FSPlatform::BackendGet(), std::move(KeyPath), std::move(ValueName),
                            pData, Size, Type);
}

bool RegistrySettingSet(IFSPlatformBackend& Backend, FSWString KeyPath, FSWString ValueName,
                        const void* pData, uint32_t Size, uint32_t Type) {
  IFSPlatformRegistry& Registry = Backend.Registry();
  FS_HKEY hKey = nullptr;
  uint32_t Status =
      Registry.KeyCreate(FS_SYS_HKEY_LOCAL_MACHINE, KeyPath.c_str(), FS_SYS_REG_OPTION_NON_VOLATILE,
                         FS_REGISTRY_WRITE_ACCESS, &hKey, nullptr);
  if (Status != FS_SYS_ERROR_SUCCESS) {
    FSTrace(0x1, ">> [%s] RegCreateKeyEx Failed! %d\n", "FSUtil::Windows::RegistrySettingSet",
            static_cast<int>(Status));
    return false;
  }
  // Type and Size are stored as given and not compared: a caller that passes FS_SYS_REG_DWORD must
  // pass 4 bytes.
  Status = Registry.ValueSet(hKey, ValueName.c_str(), Type, pData, Size);
  const bool bWritten = Status == FS_SYS_ERROR_SUCCESS;
  if (!bWritten) {
    FSTrace(0x1, ">> [%s] RegSetValueEx Failed! %d\n", "FSUtil::Windows::RegistrySettingSet",
            static_cast<int>(Status));
  }
  Registry.KeyClose(hKey);
  return bWritten;
}

}  // namespace Windows
}  // namespace FSUtil
