// Threads, events and waits on the Win32 calls.
#include "../FSPlatformSync.h"

#include <new>

#include "FSWinApi.h"

namespace {

// What a new thread runs: the seam's routine type is not a Win32 thread
// routine, so the thread starts here and calls it.
struct FS_WIN_THREAD_START {
  // Both fields are handed to the new thread through one heap block, as a Win32 thread takes a
  // single pointer.
  FS_THREAD_ROUTINE pRoutine;
  void* pParameter;
};

DWORD WINAPI PrivateThreadEntry(LPVOID pStart) {
  // Copied and freed before the routine runs, so the block is released even if the routine ends
  // its thread itself.
  const FS_WIN_THREAD_START Start = *static_cast<FS_WIN_THREAD_START*>(pStart);
  delete static_cast<FS_WIN_THREAD_START*>(pStart);
  return Start.pRoutine(Start.pParameter);
}

}  // namespace

// On success the new thread owns pStart and may already have freed it, so it must not be touched
// here after CreateThread.
FS_HANDLE FSPlatformThreadCreate(FS_THREAD_ROUTINE pRoutine, void* pParameter) {
  if (pRoutine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Running out of memory becomes a null handle with a last error, the same answer as a failed
  // CreateThread.
  FS_WIN_THREAD_START* pStart = new (std::nothrow) FS_WIN_THREAD_START{pRoutine, pParameter};
  if (pStart == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HANDLE hThread = CreateThread(nullptr, 0, PrivateThreadEntry, pStart, 0, nullptr);
  if (hThread == nullptr) {
    // Kept because the delete may change the last error.
    const DWORD Error = GetLastError();
    delete pStart;
    SetLastError(Error);
  }
  return FSWinHandleToSeam(hThread);
}

// A thread still running answers STILL_ACTIVE (259), so a routine that returns 259 looks as if it
// had not ended.
bool FSPlatformThreadExitCodeGet(FS_HANDLE hThread, uint32_t* pExitCode) {
  DWORD ExitCode = 0;
  if (!GetExitCodeThread(FSWinHandle(hThread), &ExitCode)) return false;
  if (pExitCode != nullptr) *pExitCode = ExitCode;
  return true;
}

// A manual-reset event stays set until it is reset; otherwise one satisfied wait resets it.
FS_HANDLE FSPlatformEventCreate(bool bManualReset, bool bInitialState) {
  return FSWinHandleToSeam(
      CreateEventW(nullptr, bManualReset ? TRUE : FALSE, bInitialState ? TRUE : FALSE, nullptr));
}

bool FSPlatformEventSet(FS_HANDLE hEvent) { return SetEvent(FSWinHandle(hEvent)) != FALSE; }

bool FSPlatformEventReset(FS_HANDLE hEvent) { return ResetEvent(FSWinHandle(hEvent)) != FALSE; }

uint32_t FSPlatformWaitForSingleObject(FS_HANDLE hHandle, uint32_t Milliseconds) {
  return WaitForSingleObject(FSWinHandle(hHandle), Milliseconds);
}

// Waits for one handle, not all: the answer is WAIT_OBJECT_0 plus the lowest signaled index. Count
// must be 1 to 64.
uint32_t FSPlatformWaitForMultipleObjects(uint32_t Count, const FS_HANDLE* pHandles,
                                          uint32_t Milliseconds) {
  // FS_HANDLE and HANDLE are both void*: the array is passed as it is.
  return WaitForMultipleObjects(Count, reinterpret_cast<const HANDLE*>(pHandles), FALSE,
                                Milliseconds);
}

bool FSPlatformHandleClose(FS_HANDLE hHandle) { return CloseHandle(FSWinHandle(hHandle)) != FALSE; }

uint32_t FSPlatformLastErrorGet() { return GetLastError(); }

void FSPlatformLastErrorSet(uint32_t ErrorCode) { SetLastError(ErrorCode); }
