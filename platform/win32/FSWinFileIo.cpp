#include "FSWinFileIo.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "FSWinApi.h"

namespace {

// How long a close waits for the calls it cancelled to return.
constexpr std::chrono::milliseconds FS_WIN_CLOSE_WAIT(2000);

// One call in progress: its OVERLAPPED lives on the calling thread until the
// call has returned and left its handle's list.
struct FS_WIN_CALL {
  OVERLAPPED Overlapped;
  bool bRead;
  bool bPending;  // issued and not yet complete
  bool bCancelRequested;
};

// The calls in progress on one handle. A close past its bound drops the
// handle's entry while late calls still hold it.
struct FS_WIN_HANDLE_STATE {
  std::vector<FS_WIN_CALL*> Calls;
  uint64_t Offset = 0;
  bool bClosing = false;
};

// Lock held: asks the system to end one issued call; a call not issued yet
// finds its flag and cancels itself once it is.
void PrivateCallCancelLocked(HANDLE hFile, FS_WIN_CALL* pCall) {
  pCall->bCancelRequested = true;
  if (pCall->bPending) CancelIoEx(hFile, &pCall->Overlapped);
}

}  // namespace

struct FSWinFileIo::Impl {
  std::mutex Mutex;
  std::condition_variable CallEnded;
  std::map<HANDLE, std::shared_ptr<FS_WIN_HANDLE_STATE>> Handles;

  // Issues one call with Issue(&Overlapped) and waits for it on an event of
  // its own. Reads and writes of a plain file go at the handle's position.
  template <typename FIssue>
  bool Call(HANDLE hFile, bool bRead, bool bPositioned, uint32_t* pCount, FIssue&& Issue) {
    if (pCount != nullptr) *pCount = 0;
    FS_WIN_CALL Call = {};
    Call.bRead = bRead;
    Call.Overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (Call.Overlapped.hEvent == nullptr) return false;

    std::shared_ptr<FS_WIN_HANDLE_STATE> pState;
    {
      std::lock_guard<std::mutex> Lock(Mutex);
      std::shared_ptr<FS_WIN_HANDLE_STATE>& pEntry = Handles[hFile];
      if (!pEntry) pEntry = std::make_shared<FS_WIN_HANDLE_STATE>();
      pState = pEntry;
      if (pState->bClosing) {
        CloseHandle(Call.Overlapped.hEvent);
        SetLastError(ERROR_OPERATION_ABORTED);
        return false;
      }
      if (bPositioned) {
        Call.Overlapped.Offset = static_cast<DWORD>(pState->Offset);
        Call.Overlapped.OffsetHigh = static_cast<DWORD>(pState->Offset >> 32);
      }
      pState->Calls.push_back(&Call);
    }

    BOOL bDone = Issue(&Call.Overlapped);
    DWORD Error = bDone ? ERROR_SUCCESS : GetLastError();
    DWORD Count = 0;
    if (bDone || Error == ERROR_IO_PENDING) {
      if (!bDone) {
        {
          std::lock_guard<std::mutex> Lock(Mutex);
          Call.bPending = true;
          if (Call.bCancelRequested) CancelIoEx(hFile, &Call.Overlapped);
        }
        WaitForSingleObject(Call.Overlapped.hEvent, INFINITE);
      }
      // Complete now: the answer is in the OVERLAPPED, the handle is not
      // waited on (it may be closing).
      bDone = GetOverlappedResult(hFile, &Call.Overlapped, &Count, FALSE);
      Error = bDone ? ERROR_SUCCESS : GetLastError();
    }
    if (!bDone && bRead && Error == ERROR_HANDLE_EOF) {
      bDone = TRUE;
      Error = ERROR_SUCCESS;
    }
    if (!bDone) Count = 0;

    {
      std::lock_guard<std::mutex> Lock(Mutex);
      std::vector<FS_WIN_CALL*>& Calls = pState->Calls;
      for (auto it = Calls.begin(); it != Calls.end(); ++it)
        if (*it == &Call) {
          Calls.erase(it);
          break;
        }
      if (bPositioned) pState->Offset += Count;
    }
    CallEnded.notify_all();
    CloseHandle(Call.Overlapped.hEvent);
    if (pCount != nullptr) *pCount = Count;
    SetLastError(Error);
    return bDone != FALSE;
  }
};

FSWinFileIo::FSWinFileIo() : m_pImpl(new Impl) {}

FSWinFileIo::~FSWinFileIo() = default;

FS_HANDLE FSWinFileIo::FileCreate(const FS_WCHAR* pPath, uint32_t Access, uint32_t ShareMode,
                                  uint32_t CreationDisposition, uint32_t FlagsAndAttributes) {
  const HANDLE hFile = CreateFileW(pPath, Access, ShareMode, nullptr, CreationDisposition,
                                   FlagsAndAttributes | FILE_FLAG_OVERLAPPED, nullptr);
  if (hFile != INVALID_HANDLE_VALUE) {
    const DWORD Error = GetLastError();
    // A handle value the system gives again starts afresh.
    std::lock_guard<std::mutex> Lock(m_pImpl->Mutex);
    m_pImpl->Handles.erase(hFile);
    SetLastError(Error);
  }
  return FSWinHandleToSeam(hFile);
}

bool FSWinFileIo::FileRead(FS_HANDLE hFile, void* pBuffer, uint32_t Size, uint32_t* pRead) {
  const HANDLE hNative = FSWinHandle(hFile);
  return m_pImpl->Call(hNative, true, true, pRead, [&](OVERLAPPED* pOverlapped) {
    return ReadFile(hNative, pBuffer, Size, nullptr, pOverlapped);
  });
}

bool FSWinFileIo::FileWrite(FS_HANDLE hFile, const void* pBuffer, uint32_t Size,
                            uint32_t* pWritten) {
  const HANDLE hNative = FSWinHandle(hFile);
  return m_pImpl->Call(hNative, false, true, pWritten, [&](OVERLAPPED* pOverlapped) {
    return WriteFile(hNative, pBuffer, Size, nullptr, pOverlapped);
  });
}

bool FSWinFileIo::DeviceIoControl(FS_HANDLE hDevice, uint32_t IoControlCode, const void* pIn,
                                  uint32_t InSize, void* pOut, uint32_t OutSize,
                                  uint32_t* pReturned) {
  const HANDLE hNative = FSWinHandle(hDevice);
  return m_pImpl->Call(hNative, false, false, pReturned, [&](OVERLAPPED* pOverlapped) {
    // The input buffer is only read; the call's prototype is not const.
    return ::DeviceIoControl(hNative, IoControlCode, const_cast<void*>(pIn), InSize, pOut,
                             OutSize, nullptr, pOverlapped);
  });
}

uint32_t FSWinFileIo::PendingCountGet(FS_HANDLE hFile, bool bReads) {
  std::lock_guard<std::mutex> Lock(m_pImpl->Mutex);
  auto Found = m_pImpl->Handles.find(FSWinHandle(hFile));
  if (Found == m_pImpl->Handles.end()) return 0;
  uint32_t Count = 0;
  for (const FS_WIN_CALL* pCall : Found->second->Calls)
    if (pCall->bPending && pCall->bRead == bReads) ++Count;
  return Count;
}

bool FSWinFileIo::FileCancelIo(FS_HANDLE hFile) {
  const HANDLE hNative = FSWinHandle(hFile);
  bool bFound = false;
  {
    std::lock_guard<std::mutex> Lock(m_pImpl->Mutex);
    auto Found = m_pImpl->Handles.find(hNative);
    if (Found != m_pImpl->Handles.end()) {
      for (FS_WIN_CALL* pCall : Found->second->Calls) {
        if (!pCall->bRead) continue;
        PrivateCallCancelLocked(hNative, pCall);
        bFound = true;
      }
    }
  }
  if (!bFound) {
    // As CancelIoEx answers: nothing pending on a handle, or no handle.
    DWORD Flags = 0;
    SetLastError(GetHandleInformation(hNative, &Flags) ? ERROR_NOT_FOUND : ERROR_INVALID_HANDLE);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool FSWinFileIo::FileClose(FS_HANDLE hFile) {
  const HANDLE hNative = FSWinHandle(hFile);
  {
    std::unique_lock<std::mutex> Lock(m_pImpl->Mutex);
    auto Found = m_pImpl->Handles.find(hNative);
    if (Found != m_pImpl->Handles.end()) {
      const std::shared_ptr<FS_WIN_HANDLE_STATE> pState = Found->second;
      pState->bClosing = true;
      for (FS_WIN_CALL* pCall : pState->Calls) PrivateCallCancelLocked(hNative, pCall);
      // Past the bound the handle goes anyway; a call that never returns
      // keeps its OVERLAPPED on its own thread.
      m_pImpl->CallEnded.wait_for(Lock, FS_WIN_CLOSE_WAIT,
                                  [&] { return pState->Calls.empty(); });
      m_pImpl->Handles.erase(hNative);
    }
  }
  SetLastError(ERROR_SUCCESS);
  return CloseHandle(hNative) != FALSE;
}
