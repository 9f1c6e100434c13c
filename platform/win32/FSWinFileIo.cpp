#include "FSWinFileIo.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "FSWinApi.h"

namespace {

// How long a cancel keeps trying to end the reads it found, and how often
// it repeats the cancel meanwhile.
constexpr std::chrono::milliseconds FS_WIN_CANCEL_WAIT(2000);
constexpr std::chrono::milliseconds FS_WIN_CANCEL_REPEAT(2);

// Reads through one handle: how many began and how many returned.
struct FS_WIN_READS {
  uint64_t Started = 0;
  uint64_t Finished = 0;
};

}  // namespace

struct FSWinFileIo::Impl {
  std::mutex Mutex;
  std::condition_variable ReadFinished;
  std::map<HANDLE, FS_WIN_READS> Reads;  // only handles with a read in progress
};

FSWinFileIo::FSWinFileIo() : m_pImpl(new Impl) {}

FSWinFileIo::~FSWinFileIo() = default;

FS_HANDLE FSWinFileIo::FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                                  uint32_t CreationDisposition, uint32_t FlagsAndAttributes) {
  return FSWinHandleToSeam(CreateFileW(pPath, Access, ShareMode, nullptr, CreationDisposition,
                                       FlagsAndAttributes, nullptr));
}

bool FSWinFileIo::FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) {
  const HANDLE hNative = FSWinHandle(hFile);
  {
    std::lock_guard<std::mutex> Lock(m_pImpl->Mutex);
    ++m_pImpl->Reads[hNative].Started;
  }
  // A synchronous ReadFile needs somewhere to store the count.
  DWORD Read = 0;
  const BOOL bDone = ReadFile(hNative, pBuffer, Size, &Read, nullptr);
  const DWORD Error = GetLastError();
  {
    std::lock_guard<std::mutex> Lock(m_pImpl->Mutex);
    FS_WIN_READS& Reads = m_pImpl->Reads[hNative];
    if (++Reads.Finished == Reads.Started) m_pImpl->Reads.erase(hNative);
  }
  m_pImpl->ReadFinished.notify_all();
  if (pRead != nullptr) *pRead = Read;
  SetLastError(Error);
  return bDone != FALSE;
}

bool FSWinFileIo::FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                            uint32_t* pWritten) {
  DWORD Written = 0;
  const BOOL bDone = WriteFile(FSWinHandle(hFile), pBuffer, Size, &Written, nullptr);
  if (pWritten != nullptr) *pWritten = Written;
  return bDone != FALSE;
}

bool FSWinFileIo::PrivateReadsCancel(FS_HANDLE hFile) {
  const HANDLE hNative = FSWinHandle(hFile);
  std::unique_lock<std::mutex> Lock(m_pImpl->Mutex);
  auto Found = m_pImpl->Reads.find(hNative);
  if (Found == m_pImpl->Reads.end()) return false;

  // Done when as many reads have returned as had begun at the call.
  const uint64_t Target = Found->second.Started;
  auto bReadsEnded = [&]() {
    auto Current = m_pImpl->Reads.find(hNative);
    return Current == m_pImpl->Reads.end() || Current->second.Finished >= Target;
  };
  const auto Deadline = std::chrono::steady_clock::now() + FS_WIN_CANCEL_WAIT;
  while (!bReadsEnded() && std::chrono::steady_clock::now() < Deadline) {
    Lock.unlock();
    CancelIoEx(hNative, nullptr);
    Lock.lock();
    m_pImpl->ReadFinished.wait_for(Lock, FS_WIN_CANCEL_REPEAT, bReadsEnded);
  }
  return true;
}

bool FSWinFileIo::FileCancelIo(FS_HANDLE hFile) {
  if (!PrivateReadsCancel(hFile)) {
    // As CancelIoEx answers: nothing pending on a handle, or no handle.
    DWORD Flags = 0;
    SetLastError(GetHandleInformation(FSWinHandle(hFile), &Flags) ? ERROR_NOT_FOUND
                                                                  : ERROR_INVALID_HANDLE);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool FSWinFileIo::FileClose(FS_HANDLE hFile) {
  PrivateReadsCancel(hFile);
  SetLastError(ERROR_SUCCESS);
  return CloseHandle(FSWinHandle(hFile)) != FALSE;
}

bool FSWinFileIo::DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                                  uint32_t InSize, void* pOut, uint32_t OutSize,
                                  uint32_t* pReturned) {
  DWORD Returned = 0;
  // The input buffer is only read; the call's prototype is not const.
  const BOOL bDone = ::DeviceIoControl(FSWinHandle(hDevice), IoControlCode, const_cast<void*>(pIn),
                                       InSize, pOut, OutSize, &Returned, nullptr);
  if (pReturned != nullptr) *pReturned = Returned;
  return bDone != FALSE;
}
