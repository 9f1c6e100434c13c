/*
 * Loads one JSON file into the in-memory store while the store is constructed. The constructor is
 * given the path; DefaultPathGet can work one out from the environment, then from the user
 * database. The file is read whole, then parsed by FSPosixRegistryFormat, and either its entries
 * are restored or the store is marked unreadable with a status.
 */
#include "FSPosixRegistryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FSPosixRegistryFormat.h"

namespace {

const char kFileTail[] = "/raduvid/registry.json";

// Reads errno, so it has to come before any call that may change it, such as close.
std::string PrivateSystemReason(const std::string& What) {
  return What + ": " + std::strerror(errno);
}

}  // namespace

FSPosixRegistryFile::FSPosixRegistryFile(std::string Path) : m_Path(std::move(Path)) {
  MachineWriteDeniedSet(true);
  std::vector<FS_REGISTRY_ENTRY> Entries;
  const uint32_t Status = PrivateFileRead(&Entries, &m_LoadError);
  if (Status != FS_SYS_ERROR_SUCCESS) UnreadableSet(Status);
  else Restore(Entries);
}

std::string FSPosixRegistryFile::PathResolve(const char* pSetting, const char* pConfigHome,
                                             const char* pHome) {
  // The setting is taken as it stands, even when relative. Without it, a pConfigHome of "/x" gives
  // "/x/raduvid/registry.json", while "x" is skipped in favour of pHome.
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
  // An unknown user gives 0 with a null pEntry, so both are tested. pw_dir points into Buffer,
  // which lives until PathResolve has copied the text.
  if (::getpwuid_r(::getuid(), &Entry, Buffer.data(), Buffer.size(), &pEntry) == 0 &&
      pEntry != nullptr)
    return PathResolve(nullptr, nullptr, pEntry->pw_dir);
  return std::string();
}

uint32_t FSPosixRegistryFile::PrivateFileRead(std::vector<FS_REGISTRY_ENTRY>* pEntries,
                                              std::string* pReason) const {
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
  std::string Text;
  uint32_t Result = FS_SYS_ERROR_SUCCESS;
  // Opening a directory for reading succeeds, so the file type is checked before the first read.
  if (::fstat(Fd, &Status) != 0) {
    *pReason = PrivateSystemReason(m_Path + ": cannot be read");
    Result = FS_SYS_ERROR_BADDB;
  } else if (!S_ISREG(Status.st_mode)) {
    *pReason = m_Path + ": not a regular file";
    Result = FS_SYS_ERROR_BADDB;
  }
  char Buffer[65536];
  // Skipped when a check above failed, so that every path from here on reaches the one close.
  while (Result == FS_SYS_ERROR_SUCCESS) {
    const ssize_t Count = ::read(Fd, Buffer, sizeof(Buffer));
    if (Count == 0) break;
    if (Count > 0) {
      Text.append(Buffer, static_cast<size_t>(Count));
    } else if (errno != EINTR) {
      *pReason = PrivateSystemReason(m_Path + ": cannot be read");
      Result = FS_SYS_ERROR_BADDB;
    }
  }
  ::close(Fd);
  if (Result != FS_SYS_ERROR_SUCCESS) return Result;
  std::string Reason;
  if (!FSPosixRegistryFormat::EntriesRead(Text, pEntries, &Reason)) {
    *pReason = m_Path + ": " + Reason;
    return FS_SYS_ERROR_BADDB;
  }
  return FS_SYS_ERROR_SUCCESS;
}
