/*
 * Carries handle-based device I/O over open, poll, read and write. FileCreate puts an FSPosixFile
 * in a map under a handle number of its own, and later calls look it up there and hold a shared
 * reference while they work. A read or write registers itself as pending, waits in ReadyWait, then
 * transfers. Cancel raises the generation and writes to the wake-up descriptor, so that pending
 * calls leave poll and find their generation outdated; Close sets a lasting flag instead. Two
 * locks are in play: the map's, and one per file for its call state.
 */
#include "FSPosixFileIo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/eventfd.h>
#endif

#include <cerrno>
#include <condition_variable>
#include <string>

#include "../FSPlatformSync.h"
#include "../FSWideString.h"
#include "FSPosixError.h"

namespace {

// Stands for reading and writing together, so FileCreate tests it in both masks.
constexpr uint32_t FS_POSIX_GENERIC_ALL = 0x10000000u;

}  // namespace

// One open handle. Calls in progress hold a reference, so the descriptors
// live until the last of them has left.
class FSPosixFile {
 public:
  FSPosixFile(int Fd, int WakeReadFd, int WakeWriteFd, uint32_t Access, bool bCharDevice)
      : m_Fd(Fd),
        m_WakeReadFd(WakeReadFd),
        m_WakeWriteFd(WakeWriteFd),
        m_Access(Access),
        m_bCharDevice(bCharDevice) {}

  ~FSPosixFile() {
    ::close(m_Fd);
    ::close(m_WakeReadFd);
    // With an eventfd both names hold one descriptor, and a second close could hit a number
    // another thread has just been given.
    if (m_WakeWriteFd != m_WakeReadFd) ::close(m_WakeWriteFd);
  }

  FSPosixFile(const FSPosixFile&) = delete;
  FSPosixFile& operator=(const FSPosixFile&) = delete;

  // Starts a call: waits out a cancel in progress. False once closed.
  bool OperationBegin(uint64_t* pGeneration) {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    // A call let in during a cancel would raise the count Cancel is waiting to see at zero, and
    // could drain the wake-up before an older call has seen it.
    m_Changed.wait(Lock, [this] { return !m_bCancelling || m_bClosed; });
    if (m_bClosed) return false;
    *pGeneration = m_CancelGeneration;
    ++m_CountPending;
    return true;
  }

  void OperationEnd() {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    --m_CountPending;
    m_Changed.notify_all();
  }

  // Waits until the descriptor is ready for Events (or reports an error or
  // hang-up, which the following call then answers). 0 when ready, else
  // the error code that ends the call.
  uint32_t ReadyWait(uint64_t Generation, short Events) {
    // Slot 0 is the device, slot 1 the wake-up. poll reports errors and hang-ups in revents even
    // though Events does not ask for them.
    pollfd Fds[2] = {{m_Fd, Events, 0}, {m_WakeReadFd, POLLIN, 0}};
    for (;;) {
      if (::poll(Fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return FSPosixErrorFromErrno(errno);
      }
      // Data that is there wins over a cancel: that call was not pending.
      if (Fds[0].revents != 0) return 0;
      // The check and the drain share the lock, so a cancel cannot slip its wake-up in between and
      // have it swallowed. A close returns before the drain, which keeps its wake-up readable for
      // other waiters.
      std::unique_lock<std::mutex> Lock(m_Mutex);
      if (m_bClosed || Generation != m_CancelGeneration) return FS_SYS_ERROR_OPERATION_ABORTED;
      // A wake-up that ends no call of this generation: a stray one, since
      // a cancel always moves the generation on.
      PrivateDrain();
    }
  }

  // Ends the calls pending now and returns once they have left. Example: two reads began with
  // generation 5; the cancel makes it 6, both find 5 outdated and return unless data came first,
  // and the next read starts with 6.
  bool Cancel() {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    m_Changed.wait(Lock, [this] { return !m_bCancelling || m_bClosed; });
    if (m_bClosed) {
      FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_HANDLE);
      return false;
    }
    if (m_CountPending == 0) {
      FSPlatformLastErrorSet(FS_POSIX_ERROR_NOT_FOUND);
      return false;
    }
    // Calls now pending all carry the old generation; new ones wait in
    // OperationBegin until the wake-up descriptor has been drained again.
    m_bCancelling = true;
    ++m_CancelGeneration;
    PrivateWake();
    // The wait releases the mutex, which the pending calls need for their generation check and for
    // OperationEnd.
    m_Changed.wait(Lock, [this] { return m_CountPending == 0; });
    // After a close the wake-up has to stay, since nothing writes it again.
    if (!m_bClosed) PrivateDrain();
    m_bCancelling = false;
    m_Changed.notify_all();
    return true;
  }

  void Close() {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_bClosed = true;
    PrivateWake();  // stays readable: every later wait sees the close
    m_Changed.notify_all();
  }

  const int m_Fd;
  const int m_WakeReadFd;
  const int m_WakeWriteFd;
  const uint32_t m_Access;
  const bool m_bCharDevice;

 private:
  void PrivateWake() {
    const uint64_t One = 1;
    // An eventfd takes writes of 8 bytes, while one byte is enough for a pipe. A full pipe or
    // counter fails with EAGAIN and ends the loop; the descriptor is readable by then anyway.
    while (::write(m_WakeWriteFd, &One, m_WakeWriteFd == m_WakeReadFd ? sizeof(One) : 1) < 0 &&
           errno == EINTR) {
    }
  }

  // Reads until the non-blocking descriptor has nothing left: an eventfd drops to zero in one
  // read, a pipe may hold several bytes. The next read then fails with EAGAIN and ends the loop.
  void PrivateDrain() {
    uint64_t Buffer[8];
    for (;;) {
      const ssize_t Count = ::read(m_WakeReadFd, Buffer, sizeof(Buffer));
      if (Count > 0 || (Count < 0 && errno == EINTR)) continue;
      return;
    }
  }

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  // Calls between OperationBegin and OperationEnd. m_Mutex guards this and the fields below.
  uint32_t m_CountPending = 0;
  uint64_t m_CancelGeneration = 0;
  bool m_bCancelling = false;
  bool m_bClosed = false;
};

namespace {

// A call in progress on a handle, for the duration of a scope.
class FSPosixFileOperation {
 public:
  // On a closed file the generation stays 0 and the destructor skips OperationEnd, so callers
  // check Begun first.
  explicit FSPosixFileOperation(FSPosixFile& File) : m_File(File) {
    m_bBegun = File.OperationBegin(&m_Generation);
  }
  ~FSPosixFileOperation() {
    if (m_bBegun) m_File.OperationEnd();
  }
  FSPosixFileOperation(const FSPosixFileOperation&) = delete;
  FSPosixFileOperation& operator=(const FSPosixFileOperation&) = delete;

  bool Begun() const { return m_bBegun; }
  uint64_t Generation() const { return m_Generation; }

 private:
  FSPosixFile& m_File;
  uint64_t m_Generation = 0;
  bool m_bBegun = false;
};

bool PrivateWakeCreate(int* pReadFd, int* pWriteFd) {
#if defined(__linux__)
  const int Fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (Fd < 0) return false;
  *pReadFd = *pWriteFd = Fd;
  return true;
#else
  int Fds[2];
  if (::pipe(Fds) != 0) return false;
  for (int Fd : Fds) {
    ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(Fd, F_SETFL, O_NONBLOCK);
  }
  *pReadFd = Fds[0];
  *pWriteFd = Fds[1];
  return true;
#endif
}

// The tests stop at the first mismatch, so a path shorter than four characters is not read past
// its terminating zero.
bool PrivateIsDeviceNamespace(const FS_WCHAR* pPath) {
  return pPath[0] == u'\\' && pPath[1] == u'\\' && (pPath[2] == u'.' || pPath[2] == u'?') &&
         pPath[3] == u'\\';
}

FS_HANDLE PrivateFail(uint32_t ErrorCode) {
  FSPlatformLastErrorSet(ErrorCode);
  return FS_SYS_INVALID_HANDLE_VALUE;
}

// The error of a failed read or write. On a character device EIO is how a
// node whose device went away answers.
uint32_t PrivateTransferError(const FSPosixFile& File, int Error, uint32_t Fault) {
  if (Error == EIO) return File.m_bCharDevice ? FS_SYS_ERROR_DEVICE_NOT_CONNECTED : Fault;
  return FSPosixErrorFromErrno(Error);
}

}  // namespace

// Handles are map keys, not descriptors: 0x10000, 0x10004 and so on. Numbers are not handed out
// again, so a closed handle stays unknown.
FSPosixFileIo::FSPosixFileIo() : m_NextHandle(0x10000) {}

FSPosixFileIo::~FSPosixFileIo() {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  for (auto& Entry : m_Files) Entry.second->Close();
  m_Files.clear();
}

// The reference is copied under the lock, so a FileClose on another thread cannot destroy the file
// the caller is about to use.
std::shared_ptr<FSPosixFile> FSPosixFileIo::PrivateFind(FS_HANDLE hFile) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  const auto Found = m_Files.find(reinterpret_cast<uintptr_t>(hFile));
  if (Found == m_Files.end()) return nullptr;
  return Found->second;
}

FS_HANDLE FSPosixFileIo::FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                                    uint32_t CreationDisposition, uint32_t FlagsAndAttributes) {
  (void)FlagsAndAttributes;  // attributes mean nothing here; I/O is always synchronous
  const bool bRead = (Access & (FS_SYS_GENERIC_READ | FS_POSIX_GENERIC_ALL)) != 0;
  const bool bWrite = (Access & (FS_SYS_GENERIC_WRITE | FS_POSIX_GENERIC_ALL)) != 0;
  if (pPath == nullptr || CreationDisposition != FS_SYS_OPEN_EXISTING || !(bRead || bWrite))
    return PrivateFail(FS_SYS_ERROR_INVALID_PARAMETER);
  if (pPath[0] == 0) return PrivateFail(FS_SYS_ERROR_PATH_NOT_FOUND);
  if (PrivateIsDeviceNamespace(pPath)) return PrivateFail(FS_SYS_ERROR_FILE_NOT_FOUND);

  // O_NONBLOCK makes a read that lost its data to another reader come back with EAGAIN rather than
  // block outside poll, where no cancel could reach it.
  const int Flags =
      O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (bRead && bWrite ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY);
  const std::string Path = FSWideToUtf8(pPath);
  int Fd;
  do {
    Fd = ::open(Path.c_str(), Flags);
  } while (Fd < 0 && errno == EINTR);
  if (Fd < 0) return PrivateFail(FSPosixErrorFromErrno(errno));

  // The error argument is worked out before the body runs, so close cannot disturb the errno it
  // came from.
  auto Refuse = [Fd](uint32_t Error) {
    ::close(Fd);
    return PrivateFail(Error);
  };
  struct stat Status;
  if (::fstat(Fd, &Status) != 0) return Refuse(FSPosixErrorFromErrno(errno));
  // A directory can be opened for reading, so open alone does not refuse it.
  if (S_ISDIR(Status.st_mode)) return Refuse(FS_SYS_ERROR_ACCESS_DENIED);
  // Either share bit gives a shared lock. Example: while a first open with ShareMode 0 holds
  // LOCK_EX, a second open of the same file asks for LOCK_SH and fails with EWOULDBLOCK.
  const int Operation =
      (ShareMode & (FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE)) == 0 ? LOCK_EX : LOCK_SH;
  // Other lock failures (a file system without locks) leave the handle
  // unchecked, as on a file system without share modes.
  if (::flock(Fd, Operation | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    return Refuse(FS_SYS_ERROR_SHARING_VIOLATION);

  int WakeReadFd = -1;
  int WakeWriteFd = -1;
  if (!PrivateWakeCreate(&WakeReadFd, &WakeWriteFd)) return Refuse(FSPosixErrorFromErrno(errno));
  const uint32_t Granted =
      (bRead ? FS_SYS_GENERIC_READ : 0u) | (bWrite ? FS_SYS_GENERIC_WRITE : 0u);
  auto pFile = std::make_shared<FSPosixFile>(Fd, WakeReadFd, WakeWriteFd, Granted,
                                             S_ISCHR(Status.st_mode));

  std::lock_guard<std::mutex> Lock(m_Mutex);
  const uintptr_t Handle = m_NextHandle;
  m_NextHandle += 4;
  m_Files.emplace(Handle, std::move(pFile));
  return reinterpret_cast<FS_HANDLE>(Handle);
}

std::shared_ptr<FSPosixFile> FSPosixFileIo::PrivateTransferFind(FS_HANDLE hFile, uint32_t Access,
                                                              const void* pBuffer,
                                                              uint32_t Size) {
  // Handle, access and buffer are checked in that order, and the first failure sets the error. A
  // null buffer passes with Size 0.
  std::shared_ptr<FSPosixFile> pFile = PrivateFind(hFile);
  if (!pFile) {
    FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((pFile->m_Access & Access) == 0) {
    FSPlatformLastErrorSet(FS_SYS_ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (pBuffer == nullptr && Size != 0) {
    FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pFile;
}

bool FSPosixFileIo::FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) {
  if (pRead != nullptr) *pRead = 0;
  std::shared_ptr<FSPosixFile> pFile = PrivateTransferFind(hFile, FS_SYS_GENERIC_READ, pBuffer, Size);
  if (!pFile) return false;
  if (Size == 0) return true;

  // Declared after pFile, so it is destroyed first and OperationEnd still has a live file.
  FSPosixFileOperation Operation(*pFile);
  if (!Operation.Begun()) {
    FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_HANDLE);
    return false;
  }
  for (;;) {
    const uint32_t Code = pFile->ReadyWait(Operation.Generation(), POLLIN);
    if (Code != 0) {
      FSPlatformLastErrorSet(Code);
      return false;
    }
    const ssize_t Count = ::read(pFile->m_Fd, pBuffer, Size);
    if (Count >= 0) {
      if (pRead != nullptr) *pRead = static_cast<uint32_t>(Count);
      return true;
    }
    // Another reader may have taken the data after poll reported it. Waiting again keeps the
    // generation, so a cancel in the meantime is still noticed.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    FSPlatformLastErrorSet(PrivateTransferError(*pFile, errno, FS_SYS_ERROR_READ_FAULT));
    return false;
  }
}

bool FSPosixFileIo::FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                              uint32_t* pWritten) {
  if (pWritten != nullptr) *pWritten = 0;
  std::shared_ptr<FSPosixFile> pFile = PrivateTransferFind(hFile, FS_SYS_GENERIC_WRITE, pBuffer, Size);
  if (!pFile) return false;
  if (Size == 0) return true;

  FSPosixFileOperation Operation(*pFile);
  if (!Operation.Begun()) {
    FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_HANDLE);
    return false;
  }
  for (;;) {
    const uint32_t Code = pFile->ReadyWait(Operation.Generation(), POLLOUT);
    if (Code != 0) {
      FSPlatformLastErrorSet(Code);
      return false;
    }
    const ssize_t Count = ::write(pFile->m_Fd, pBuffer, Size);
    if (Count >= 0) {
      if (pWritten != nullptr) *pWritten = static_cast<uint32_t>(Count);
      // A short write is not resumed: with Size 64 and Count 32 the caller gets *pWritten 32 and
      // false.
      if (static_cast<uint32_t>(Count) == Size) return true;
      FSPlatformLastErrorSet(FS_SYS_ERROR_WRITE_FAULT);
      return false;
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    FSPlatformLastErrorSet(PrivateTransferError(*pFile, errno, FS_SYS_ERROR_WRITE_FAULT));
    return false;
  }
}

bool FSPosixFileIo::FileCancelIo(FS_HANDLE hFile) {
  std::shared_ptr<FSPosixFile> pFile = PrivateFind(hFile);
  if (!pFile) {
    FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_HANDLE);
    return false;
  }
  // The map lock is free by now, so a cancel that waits for its calls holds up no other handle.
  return pFile->Cancel();
}

bool FSPosixFileIo::FileClose(FS_HANDLE hFile) {
  std::shared_ptr<FSPosixFile> pFile;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    const auto Found = m_Files.find(reinterpret_cast<uintptr_t>(hFile));
    if (Found == m_Files.end()) {
      FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_HANDLE);
      return false;
    }
    pFile = std::move(Found->second);
    m_Files.erase(Found);
  }
  // Runs outside the map lock. The descriptors close when the last reference goes, here or in a
  // call still leaving.
  pFile->Close();
  return true;
}

bool FSPosixFileIo::DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                                    uint32_t InSize, void* pOut, uint32_t OutSize,
                                    uint32_t* pReturned) {
  (void)IoControlCode;
  (void)pIn;
  (void)InSize;
  (void)pOut;
  (void)OutSize;
  if (pReturned != nullptr) *pReturned = 0;
  if (!PrivateFind(hDevice)) {
    FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_HANDLE);
    return false;
  }
  FSPlatformLastErrorSet(FS_SYS_ERROR_NOT_SUPPORTED);
  return false;
}
