#include "FSPosixRegistryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "../FSWideString.h"
#include "FSPosixRegistryFormat.h"

namespace {

typedef std::vector<FSRegistryStore::FS_REGISTRY_ENTRY> FS_ENTRIES;

const char kFileTail[] = "/raduvid/registry.json";

std::string PrivateSystemReason(const std::string& What) {
  return What + ": " + std::strerror(errno);
}

std::string PrivateDirectoryOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return Path.substr(0, Slash);
}

// mkdir -p; new folders are the user's own, as configuration folders are.
bool PrivateDirectoriesMake(const std::string& Directory, std::string* pReason) {
  struct stat Status;
  if (::stat(Directory.c_str(), &Status) == 0) {
    if (S_ISDIR(Status.st_mode)) return true;
    errno = ENOTDIR;
    *pReason = PrivateSystemReason(Directory);
    return false;
  }
  const std::string Parent = PrivateDirectoryOf(Directory);
  if (Parent != Directory && !PrivateDirectoriesMake(Parent, pReason)) return false;
  if (::mkdir(Directory.c_str(), 0700) != 0 && errno != EEXIST) {
    *pReason = PrivateSystemReason("cannot make folder " + Directory);
    return false;
  }
  return true;
}

// The advisory lock that writers of the file hold while they save.
class FSPosixSaveLock {
 public:
  explicit FSPosixSaveLock(const std::string& Path) {
    m_Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_Fd < 0) return;
    while (::flock(m_Fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      if (errno == ENOLCK || errno == EOPNOTSUPP) break;  // no locks here: save without
      ::close(m_Fd);
      m_Fd = -1;
      return;
    }
  }
  ~FSPosixSaveLock() {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  FSPosixSaveLock(const FSPosixSaveLock&) = delete;
  FSPosixSaveLock& operator=(const FSPosixSaveLock&) = delete;
  bool Held() const { return m_Fd >= 0; }

 private:
  int m_Fd = -1;
};

// One entry's identity: hive, path and name without regard to case.
typedef std::tuple<uintptr_t, FSWString, FSWString> FS_ENTRY_ID;

FS_ENTRY_ID PrivateEntryId(const FSRegistryStore::FS_REGISTRY_ENTRY& Entry) {
  return FS_ENTRY_ID(reinterpret_cast<uintptr_t>(Entry.Hive),
                     FSWideLowerCopy(FSPosixRegistryFormat::KeyPathNormalize(Entry.KeyPath)),
                     FSWideLowerCopy(Entry.ValueName));
}

// Theirs with the changes that lead from Base to Ours: what a save writes
// when another writer changed the file since Base was read.
FS_ENTRIES PrivateMerge(const FS_ENTRIES& Base, const FS_ENTRIES& Ours, const FS_ENTRIES& Theirs) {
  std::map<FS_ENTRY_ID, const FSRegistryStore::FS_REGISTRY_ENTRY*> BaseById;
  for (const auto& Entry : Base) BaseById[PrivateEntryId(Entry)] = &Entry;
  std::map<FS_ENTRY_ID, FSRegistryStore::FS_REGISTRY_ENTRY> Result;
  for (const auto& Entry : Theirs) Result[PrivateEntryId(Entry)] = Entry;
  std::set<FS_ENTRY_ID> OursIds;
  for (const auto& Entry : Ours) {
    const FS_ENTRY_ID Id = PrivateEntryId(Entry);
    OursIds.insert(Id);
    const auto Found = BaseById.find(Id);
    if (Found == BaseById.end() || Found->second->Value.Type != Entry.Value.Type ||
        Found->second->Value.Data != Entry.Value.Data)
      Result[Id] = Entry;
  }
  for (const auto& Item : BaseById)
    if (OursIds.count(Item.first) == 0) Result.erase(Item.first);
  FS_ENTRIES Merged;
  Merged.reserve(Result.size());
  for (auto& Item : Result) Merged.push_back(std::move(Item.second));
  return Merged;
}

}  // namespace

bool FSPosixRegistryFile::FS_FILE_VERSION::operator==(const FS_FILE_VERSION& Other) const {
  return bExists == Other.bExists && Device == Other.Device && Inode == Other.Inode &&
         Size == Other.Size && ModifiedSeconds == Other.ModifiedSeconds &&
         ModifiedNanoseconds == Other.ModifiedNanoseconds &&
         ChangedSeconds == Other.ChangedSeconds && ChangedNanoseconds == Other.ChangedNanoseconds;
}

namespace {

template <typename TVersion>
void PrivateVersionFill(const struct stat& Status, TVersion* pVersion) {
  pVersion->bExists = true;
  pVersion->Device = Status.st_dev;
  pVersion->Inode = Status.st_ino;
  pVersion->Size = Status.st_size;
  pVersion->ModifiedSeconds = Status.st_mtim.tv_sec;
  pVersion->ModifiedNanoseconds = Status.st_mtim.tv_nsec;
  pVersion->ChangedSeconds = Status.st_ctim.tv_sec;
  pVersion->ChangedNanoseconds = Status.st_ctim.tv_nsec;
}

}  // namespace

FSPosixRegistryFile::FSPosixRegistryFile(std::string Path) : m_Path(std::move(Path)) {
  // Read at once, so that the direct access and LoadErrorGet see the file
  // before any operation. No other thread knows the store yet.
  PrivateRefresh();
}

FSPosixRegistryFile::~FSPosixRegistryFile() = default;

std::string FSPosixRegistryFile::LoadErrorGet() const {
  std::lock_guard<std::mutex> Lock(m_ErrorMutex);
  return m_LoadError;
}

std::string FSPosixRegistryFile::SaveErrorGet() const {
  std::lock_guard<std::mutex> Lock(m_ErrorMutex);
  return m_SaveError;
}

void FSPosixRegistryFile::PrivateLoadErrorSet(const std::string& Reason) {
  std::lock_guard<std::mutex> Lock(m_ErrorMutex);
  m_LoadError = Reason;
}

void FSPosixRegistryFile::PrivateSaveErrorSet(const std::string& Reason) {
  std::lock_guard<std::mutex> Lock(m_ErrorMutex);
  m_SaveError = Reason;
}

std::string FSPosixRegistryFile::PathResolve(const char* pSetting, const char* pConfigHome,
                                             const char* pHome) {
  if (pSetting != nullptr && *pSetting != '\0') return pSetting;
  // A relative XDG_CONFIG_HOME is not valid and is passed over.
  if (pConfigHome != nullptr && pConfigHome[0] == '/') return std::string(pConfigHome) + kFileTail;
  if (pHome != nullptr && *pHome != '\0') return std::string(pHome) + "/.config" + kFileTail;
  return std::string();
}

std::string FSPosixRegistryFile::DefaultPathGet() {
  std::string Path = PathResolve(std::getenv("RADUVID_REGISTRY"), std::getenv("XDG_CONFIG_HOME"),
                                 std::getenv("HOME"));
  if (!Path.empty()) return Path;
  std::vector<char> Buffer(16384);
  passwd Entry;
  passwd* pEntry = nullptr;
  if (::getpwuid_r(::getuid(), &Entry, Buffer.data(), Buffer.size(), &pEntry) == 0 &&
      pEntry != nullptr)
    return PathResolve(nullptr, nullptr, pEntry->pw_dir);
  return std::string();
}

FSPosixRegistryFile::FS_FILE_VERSION FSPosixRegistryFile::PrivateVersionGet() const {
  FS_FILE_VERSION Version;
  struct stat Status;
  if (!m_Path.empty() && ::stat(m_Path.c_str(), &Status) == 0) PrivateVersionFill(Status, &Version);
  return Version;
}

uint32_t FSPosixRegistryFile::PrivateFileRead(FS_ENTRIES* pEntries, FS_FILE_VERSION* pVersion,
                                              std::string* pReason) const {
  pEntries->clear();
  *pVersion = FS_FILE_VERSION();
  if (m_Path.empty()) return FS_SYS_ERROR_SUCCESS;
  int Fd;
  do {
    Fd = ::open(m_Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FS_SYS_ERROR_SUCCESS;  // an empty registry
    const uint32_t Status =
        errno == EACCES || errno == EPERM ? FS_SYS_ERROR_ACCESS_DENIED : FS_SYS_ERROR_BADDB;
    *pReason = PrivateSystemReason(m_Path + ": cannot be read");
    return Status;
  }
  struct stat Status;
  if (::fstat(Fd, &Status) != 0) {
    *pReason = PrivateSystemReason(m_Path + ": cannot be read");
    ::close(Fd);
    return FS_SYS_ERROR_BADDB;
  }
  PrivateVersionFill(Status, pVersion);
  if (!S_ISREG(Status.st_mode)) {
    *pReason = m_Path + ": not a regular file";
    ::close(Fd);
    return FS_SYS_ERROR_BADDB;
  }
  std::string Text;
  char Buffer[65536];
  for (;;) {
    const ssize_t Count = ::read(Fd, Buffer, sizeof(Buffer));
    if (Count > 0) {
      Text.append(Buffer, static_cast<size_t>(Count));
    } else if (Count == 0) {
      break;
    } else if (errno != EINTR) {
      *pReason = PrivateSystemReason(m_Path + ": cannot be read");
      ::close(Fd);
      return FS_SYS_ERROR_BADDB;
    }
  }
  ::close(Fd);
  std::string Reason;
  if (!FSPosixRegistryFormat::EntriesRead(Text, pEntries, &Reason)) {
    *pReason = m_Path + ": " + Reason;
    return FS_SYS_ERROR_BADDB;
  }
  return FS_SYS_ERROR_SUCCESS;
}

bool FSPosixRegistryFile::PrivateFileWrite(const FS_ENTRIES& Entries, FS_FILE_VERSION* pVersion,
                                           std::string* pReason) const {
  const std::string Text = FSPosixRegistryFormat::EntriesWrite(Entries);
  std::string Temporary = m_Path + ".XXXXXX";
  const int Fd = ::mkostemp(&Temporary[0], O_CLOEXEC);
  if (Fd < 0) {
    *pReason = PrivateSystemReason("cannot make " + Temporary);
    return false;
  }
  auto Fail = [&](const std::string& What) {
    *pReason = PrivateSystemReason(What);
    ::close(Fd);
    ::unlink(Temporary.c_str());
    return false;
  };
  // The file keeps its permissions; a new one is the user's alone.
  struct stat Existing;
  if (::stat(m_Path.c_str(), &Existing) == 0 && ::fchmod(Fd, Existing.st_mode & 07777) != 0)
    return Fail("cannot set the permissions of " + Temporary);
  size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t Count = ::write(Fd, Text.data() + Done, Text.size() - Done);
    if (Count > 0)
      Done += static_cast<size_t>(Count);
    else if (Count < 0 && errno != EINTR)
      return Fail("cannot write " + Temporary);
  }
  if (::fsync(Fd) != 0) return Fail("cannot flush " + Temporary);
  if (::rename(Temporary.c_str(), m_Path.c_str()) != 0)
    return Fail("cannot rename " + Temporary + " to " + m_Path);
  struct stat Written;
  if (::fstat(Fd, &Written) == 0)
    PrivateVersionFill(Written, pVersion);
  else
    *pVersion = PrivateVersionGet();
  ::close(Fd);
  // The rename itself reaches the disk with the folder.
  const int DirectoryFd =
      ::open(PrivateDirectoryOf(m_Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirectoryFd >= 0) {
    ::fsync(DirectoryFd);
    ::close(DirectoryFd);
  }
  return true;
}

uint32_t FSPosixRegistryFile::PrivateRefresh() {
  const FS_FILE_VERSION Now = PrivateVersionGet();
  if (m_bRead && !m_bReloadDue && Now == m_Version) return m_ReadStatus;
  FS_ENTRIES Entries;
  FS_FILE_VERSION Version;
  std::string Reason;
  const uint32_t Status = PrivateFileRead(&Entries, &Version, &Reason);
  m_bRead = true;
  m_bReloadDue = false;
  m_Version = Version;
  m_ReadStatus = Status;
  if (Status != FS_SYS_ERROR_SUCCESS) {
    // The store keeps what it had; nothing is answered from it until the
    // file can be read again.
    PrivateLoadErrorSet(Reason);
    return Status;
  }
  PrivateLoadErrorSet(std::string());
  Restore(Entries);
  m_Base = std::move(Entries);
  return FS_SYS_ERROR_SUCCESS;
}

uint32_t FSPosixRegistryFile::PrivateCommit() {
  if (m_Path.empty()) {
    PrivateSaveErrorSet(
        "no place for the registry file: neither RADUVID_REGISTRY nor a home folder");
    return FS_SYS_ERROR_CANTWRITE;
  }
  std::string Reason;
  if (!PrivateDirectoriesMake(PrivateDirectoryOf(m_Path), &Reason)) {
    PrivateSaveErrorSet(Reason);
    return FS_SYS_ERROR_CANTWRITE;
  }
  FSPosixSaveLock Lock(m_Path + ".lock");
  if (!Lock.Held()) {
    PrivateSaveErrorSet(PrivateSystemReason("cannot lock " + m_Path + ".lock"));
    return FS_SYS_ERROR_CANTWRITE;
  }

  FS_ENTRIES Ours = Snapshot();
  FS_ENTRIES Result;
  bool bMerged = false;
  if (m_bRead && !m_bReloadDue && PrivateVersionGet() == m_Version) {
    if (m_ReadStatus != FS_SYS_ERROR_SUCCESS) return m_ReadStatus;  // never over a bad file
    Result = Ours;
  } else {
    // Another writer got in since the file was read (or it never was).
    FS_ENTRIES Theirs;
    FS_FILE_VERSION Version;
    const uint32_t Status = PrivateFileRead(&Theirs, &Version, &Reason);
    if (Status != FS_SYS_ERROR_SUCCESS) {
      m_bRead = true;
      m_Version = Version;
      m_ReadStatus = Status;
      PrivateLoadErrorSet(Reason);
      return Status;
    }
    Result = PrivateMerge(m_Base, Ours, Theirs);
    bMerged = true;
  }

  FS_FILE_VERSION Written;
  if (!PrivateFileWrite(Result, &Written, &Reason)) {
    PrivateSaveErrorSet(Reason);
    return FS_SYS_ERROR_CANTWRITE;
  }
  PrivateSaveErrorSet(std::string());
  PrivateLoadErrorSet(std::string());
  m_bRead = true;
  m_Version = Written;
  m_ReadStatus = FS_SYS_ERROR_SUCCESS;
  // After a merge the store lacks the other writer's changes: the next
  // operation reads them in, and until then changes are measured from what
  // the store holds.
  m_bReloadDue = bMerged;
  m_Base = bMerged ? std::move(Ours) : std::move(Result);
  return FS_SYS_ERROR_SUCCESS;
}
