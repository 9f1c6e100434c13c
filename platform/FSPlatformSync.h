// Threads, events and waits: OS primitives shared by every backend.
//
// Handles are opaque. A thread handle can be waited on like an event that
// becomes signalled when the thread ends. Every function may be called from
// any thread.
#pragma once

#include "FSPlatformTypes.h"

typedef uint32_t (*FS_THREAD_ROUTINE)(void* pParameter);

// CreateThread: runs pRoutine(pParameter) at once. Null on failure, with the
// last error set.
FS_HANDLE FSPlatformThreadCreate(FS_THREAD_ROUTINE pRoutine, void* pParameter);

// GetExitCodeThread: FS_SYS_STILL_ACTIVE while the thread runs, then the
// routine's answer. False for an invalid handle.
bool FSPlatformThreadExitCodeGet(FS_HANDLE hThread, uint32_t* pExitCode);

// CreateEventW, unnamed. Null on failure.
FS_HANDLE FSPlatformEventCreate(bool bManualReset, bool bInitialState);

// SetEvent: an auto-reset event releases exactly one waiter (or stays set
// until one comes); a manual-reset event stays set until reset.
bool FSPlatformEventSet(FS_HANDLE hEvent);

// ResetEvent.
bool FSPlatformEventReset(FS_HANDLE hEvent);

// WaitForSingleObject: FS_SYS_WAIT_OBJECT_0, FS_SYS_WAIT_TIMEOUT or
// FS_SYS_WAIT_FAILED. Milliseconds may be FS_SYS_INFINITE. Satisfying the
// wait on an auto-reset event resets it.
uint32_t FSPlatformWaitForSingleObject(FS_HANDLE hHandle, uint32_t Milliseconds);

// WaitForMultipleObjects for any one of Count handles (at most
// FS_SYS_MAXIMUM_WAIT_OBJECTS): FS_SYS_WAIT_OBJECT_0 + i for the first
// signalled handle in argument order (only that one is consumed),
// FS_SYS_WAIT_TIMEOUT or FS_SYS_WAIT_FAILED.
uint32_t FSPlatformWaitForMultipleObjects(uint32_t Count, const FS_HANDLE* pHandles,
                                          uint32_t Milliseconds);

// CloseHandle on an event or a thread handle. Closing a thread handle does
// not stop the thread.
bool FSPlatformHandleClose(FS_HANDLE hHandle);

// The calling thread's last system error code (GetLastError/SetLastError).
uint32_t FSPlatformLastErrorGet();
void FSPlatformLastErrorSet(uint32_t ErrorCode);
