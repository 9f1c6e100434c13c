// The POSIX registry: the in-memory store, loaded from one JSON file
// (FSPosixRegistryFormat.h gives the form).
#pragma once

#include <string>

#include "../FSRegistryStore.h"

// - The file is read once, when the store is made; a later change on disk
//   is not seen by a store already made (a new process, or a new store,
//   reads it anew). A missing file is an empty registry.
// - Nothing is ever written to disk, and nothing is created there: no
//   file, no folder, no lock.
// - HKEY_LOCAL_MACHINE is what a user without administrator rights sees
//   (FSRegistryStore::MachineWriteDeniedSet): reading works, creating a
//   key or setting a value is denied (FS_SYS_ERROR_ACCESS_DENIED). So a
//   read of a missing setting through the module's create-on-read finds
//   the key missing and fails, leaving nothing behind.
// - HKEY_CURRENT_USER can be written; what is written there lives as long
//   as the store (the process) and is never saved.
// - A file that cannot be read or understood leaves the store empty, and
//   every call answers FS_SYS_ERROR_BADDB (FS_SYS_ERROR_ACCESS_DENIED when
//   the file may not be read); LoadErrorGet says why.
class FSPosixRegistryFile final : public FSRegistryStore {
 public:
  explicit FSPosixRegistryFile(std::string Path);

  const std::string& PathGet() const { return m_Path; }
  // Why the file could not be loaded (where and what), for tools; empty
  // when it was loaded or is missing.
  const std::string& LoadErrorGet() const { return m_LoadError; }

  // The file of the OS backend: the setting RADUVID_REGISTRY, else
  // $XDG_CONFIG_HOME/raduvid/registry.json, else
  // $HOME/.config/raduvid/registry.json (the home folder of the user
  // database when HOME is not set).
  static std::string DefaultPathGet();
  // The same from given values of those settings, null when not set; empty
  // when none gives a place.
  static std::string PathResolve(const char* pSetting, const char* pConfigHome, const char* pHome);

 private:
  // The file's entries; a failure answers its code and says why.
  uint32_t PrivateFileRead(std::vector<FS_REGISTRY_ENTRY>* pEntries, std::string* pReason) const;

  const std::string m_Path;
  std::string m_LoadError;
};
