// An in-memory registry: the store behind the simulator's registry and the
// POSIX backend's registry, which loads it from a file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FSPlatformRegistry.h"

// ValueFaultSet: every call, not a counted few.
constexpr uint32_t FS_REGISTRY_FAULT_ALWAYS = 0xFFFFFFFFu;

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

  // --- How the registry interface is answered ------------------------------
  // The machine as a user without administrator rights sees it: under
  // HKEY_LOCAL_MACHINE a key that does not exist cannot be created, a key
  // cannot be opened or created asking for more than reading (KEY_READ),
  // and values cannot be set: FS_SYS_ERROR_ACCESS_DENIED. Opening an
  // existing key for reading works, with KeyCreate too. HKEY_CURRENT_USER
  // stays writable. Off at first.
  void MachineWriteDeniedSet(bool bDenied);
  bool MachineWriteDeniedGet() const;
  // The next Count ValueQuery or ValueSet calls for this one value (hive,
  // key path and name without regard to case) fail with Error, whatever the
  // value holds; a failed set changes nothing. FS_REGISTRY_FAULT_ALWAYS:
  // every call. Error 0 (or Count 0) removes the fault.
  void ValueFaultSet(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& ValueName,
                     uint32_t Error, uint32_t Count = FS_REGISTRY_FAULT_ALWAYS);
  void ValueFaultsClear();
  // Error other than 0: every call but KeyClose answers Error, as a
  // registry that cannot be read does (FS_SYS_ERROR_BADDB). 0 ends it.
  void UnreadableSet(uint32_t Error);

  // --- Direct access -------------------------------------------------------
  // Without handles, for the simulator's driver package, the rig loader,
  // the file store and tests: none of the modes or faults above apply. Key
  // paths are relative to the hive and use "\". Setting a value creates its
  // key and signals notifications like ValueSet.
  void ValueWrite(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& ValueName,
                  const FS_REGISTRY_VALUE& Value);
  void DwordWrite(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& ValueName,
                  uint32_t Value);
  bool ValueRead(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& ValueName,
                 FS_REGISTRY_VALUE* pValue) const;
  bool ValueDelete(FS_HKEY Hive, const FSWString& KeyPath, const FSWString& ValueName);
  // Creates the key and its parents when missing.
  void KeyWrite(FS_HKEY Hive, const FSWString& KeyPath);
  bool KeyExists(FS_HKEY Hive, const FSWString& KeyPath) const;
  void Clear();

  // Every value of the store, as (hive, key path, value name, value), and
  // the keys that hold none, with an empty name and a REG_NONE value: what a
  // rig or registry file holds.
  struct FS_REGISTRY_ENTRY {
    FS_HKEY Hive;
    FSWString KeyPath;
    FSWString ValueName;
    FS_REGISTRY_VALUE Value;
  };
  std::vector<FS_REGISTRY_ENTRY> Snapshot() const;
  // Replaces the whole content with the entries (no notification).
  void Restore(const std::vector<FS_REGISTRY_ENTRY>& Entries);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};
