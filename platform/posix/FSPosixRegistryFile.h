// The POSIX registry: the in-memory store kept in one JSON file
// (FSPosixRegistryFormat.h gives the form).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "../FSRegistryStore.h"

// - A missing file is an empty registry; the file and its folders are made
//   at the first change.
// - The file is read when the store is made, and before each operation of
//   the registry interface it is looked at (one stat) and read again when it
//   changed, so changes by other processes or stores are seen. The direct
//   access (ValueRead and the like) answers from what was read last.
// - Each change is saved at once: the whole registry is written to a
//   temporary file beside it, flushed to disk and renamed over the file, so
//   a crash leaves the old file or the new one, never a part.
// - Writers take an advisory lock on "<file>.lock" for the save. When the
//   file changed on disk since it was read, the save applies this store's
//   own changes to what is there now instead of writing over the other's.
// - A file that cannot be read or understood is never written over: every
//   operation answers FS_SYS_ERROR_BADDB (FS_SYS_ERROR_ACCESS_DENIED when
//   it may not be read) until the file is mended or removed. LoadErrorGet
//   says why.
// - With no path at all (no setting and no home folder) the registry is
//   empty and changes fail with FS_SYS_ERROR_CANTWRITE.
class FSPosixRegistryFile : public FSRegistryStore {
 public:
  explicit FSPosixRegistryFile(std::string Path);
  ~FSPosixRegistryFile() override;

  const std::string& PathGet() const { return m_Path; }

  // Why the last reading of the file failed (where and what), for tools;
  // empty when it succeeded.
  std::string LoadErrorGet() const;
  // Why the last save failed; empty when it succeeded.
  std::string SaveErrorGet() const;

  // The file of the OS backend: the setting RADUVID_REGISTRY, else
  // $XDG_CONFIG_HOME/raduvid/registry.json, else
  // $HOME/.config/raduvid/registry.json (the home folder of the user
  // database when HOME is not set).
  static std::string DefaultPathGet();
  // The same from given values of those settings, null when not set; empty
  // when none gives a place.
  static std::string PathResolve(const char* pSetting, const char* pConfigHome, const char* pHome);

 protected:
  uint32_t PrivateCommit() override;
  uint32_t PrivateRefresh() override;

 private:
  // What identifies one version of the file on disk.
  struct FS_FILE_VERSION {
    bool bExists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    int64_t ModifiedSeconds = 0;
    long ModifiedNanoseconds = 0;
    int64_t ChangedSeconds = 0;
    long ChangedNanoseconds = 0;
    bool operator==(const FS_FILE_VERSION& Other) const;
    bool operator!=(const FS_FILE_VERSION& Other) const { return !(*this == Other); }
  };
  typedef std::vector<FSRegistryStore::FS_REGISTRY_ENTRY> FS_ENTRIES;

  // Reads the file: its entries and version. A failure answers its code
  // and says why in *pReason.
  uint32_t PrivateFileRead(FS_ENTRIES* pEntries, FS_FILE_VERSION* pVersion,
                           std::string* pReason) const;
  // Writes the entries over the file, atomically.
  bool PrivateFileWrite(const FS_ENTRIES& Entries, FS_FILE_VERSION* pVersion,
                        std::string* pReason) const;
  FS_FILE_VERSION PrivateVersionGet() const;
  void PrivateLoadErrorSet(const std::string& Reason);
  void PrivateSaveErrorSet(const std::string& Reason);

  const std::string m_Path;
  // State of the file as last read or written; used with the store's lock
  // held (PrivateCommit and PrivateRefresh).
  bool m_bRead = false;
  bool m_bReloadDue = false;
  uint32_t m_ReadStatus = FS_SYS_ERROR_SUCCESS;
  FS_FILE_VERSION m_Version;
  // The content of that version, which the store's own changes are
  // measured against when another writer got in between.
  FS_ENTRIES m_Base;

  mutable std::mutex m_ErrorMutex;
  std::string m_LoadError;
  std::string m_SaveError;
};
