// An in-memory registry: the store behind the simulator's registry and the
// POSIX backend's file-backed registry.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FSPlatformRegistry.h"

// One registry value as stored: its type and its bytes.
struct FS_REGISTRY_VALUE {
  uint32_t Type = FS_SYS_REG_NONE;
  std::vector<uint8_t> Data;
};

// Keys by hive and path, values by name; paths and names compare without
// regard to letter case and keep the case they were created with. There is
// one view: the 32-bit view flag is accepted and changes nothing. Handles
// are valid until closed; a key handle stays usable for notifications.
// Thread-safe.
class FSRegistryStore : public IFSPlatformRegistry {
 public:
  FSRegistryStore();
  virtual ~FSRegistryStore();
  FSRegistryStore(const FSRegistryStore&) = delete;
  FSRegistryStore& operator=(const FSRegistryStore&) = delete;

  // IFSPlatformRegistry
  uint32_t KeyOpen(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options, uint32_t Access,
                   FS_HKEY* phResult) override;
  uint32_t KeyCreate(FS_HKEY hKey, const FS_WCHAR* pSubKey, uint32_t Options, uint32_t Access,
                     FS_HKEY* phResult, uint32_t* pDisposition) override;
  uint32_t ValueQuery(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t* pType, void* pData,
                      uint32_t* pcbData) override;
  uint32_t ValueSet(FS_HKEY hKey, const FS_WCHAR* pValueName, uint32_t Type, const void* pData,
                    uint32_t cbData) override;
  uint32_t KeyClose(FS_HKEY hKey) override;
  uint32_t KeyNotifyChange(FS_HKEY hKey, bool bWatchSubtree, uint32_t Filter, FS_HANDLE hEvent,
                           bool bAsynchronous) override;

  // Direct access without handles, for the simulator, the rig loader, the
  // file store and tests. Key paths are relative to the hive and use "\".
  // Setting a value creates its key and signals notifications like ValueSet.
  void ValueWrite(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& ValueName,
                  const FS_REGISTRY_VALUE& Value);
  void DwordWrite(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& ValueName,
                  uint32_t Value);
  bool ValueRead(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& ValueName,
                 FS_REGISTRY_VALUE* pValue) const;
  bool ValueDelete(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& ValueName);
  bool KeyExists(FS_HKEY Hive, const FSWString& KeyPath) const;
  void Clear();

  // Every value of the store, as (hive, key path, value name, value), and
  // the keys that hold none, with an empty name and a REG_NONE value: what a
  // store writes to a file and reads back.
  struct FS_REGISTRY_ENTRY {
    FS_HKEY Hive;
    FSWString KeyPath;
    FSWString ValueName;
    FS_REGISTRY_VALUE Value;
  };
  std::vector<FS_REGISTRY_ENTRY> Snapshot() const;
  // Replaces the whole content with the entries (no notification).
  void Restore(const std::vector<FS_REGISTRY_ENTRY>& Entries);

 protected:
  // Called with the store's lock held after every change made through the
  // registry interface or the direct access, before notifications; a
  // persistent store saves here. A non-zero answer undoes the change and
  // becomes the result of the call (ValueSet, KeyCreate).
  virtual uint32_t PrivateCommit();
  // Called with the lock held before each operation through the registry
  // interface; a persistent store reloads changes made outside here. A
  // non-zero answer fails the operation with that code.
  virtual uint32_t PrivateRefresh();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};
