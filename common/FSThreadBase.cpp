#include "FSThreadBase.h"

#include "../platform/FSPlatform.h"
#include "../platform/FSPlatformSync.h"
#include "FSTrace.h"

namespace {
// The object whose Run the calling thread is in, if any.
thread_local const FSThreadBase* t_pCurrentThread = nullptr;
}  // namespace

FSThreadBase::FSThreadBase() : m_hThread(nullptr), m_hEventStarted(nullptr) {
  m_CriticalSection.Initialize();
  m_hEventStarted = FSPlatformEventCreate(false, false);
}

FSThreadBase::~FSThreadBase() {
  // A thread handle nobody waited for is given back; the thread, if any,
  // goes on.
  if (m_hThread != nullptr) FSPlatformHandleClose(m_hThread);
  m_hThread = nullptr;
  if (m_hEventStarted != nullptr) FSPlatformHandleClose(m_hEventStarted);
  m_hEventStarted = nullptr;
  m_CriticalSection.Delete();
}

uint32_t FSThreadBase::PrivateThreadRoutine(void* pParameter) {
  FSThreadBase* pThis = static_cast<FSThreadBase*>(pParameter);
  t_pCurrentThread = pThis;
  FSPlatformEventSet(pThis->m_hEventStarted);
  pThis->Run();
  // pThis may be gone now.
  t_pCurrentThread = nullptr;
  return 0;
}

bool FSThreadBase::Start() {
  m_CriticalSection.Lock();
  if (m_hThread != nullptr) {
    m_CriticalSection.Unlock();
    return false;
  }
  // Created by the clock of the backend in use, which a simulated world may
  // make refuse.
  m_hThread =
      FSPlatform::BackendGet()->Clock().ThreadCreate(&FSThreadBase::PrivateThreadRoutine, this);
  if (m_hThread == nullptr) {
    const uint32_t Error = FSPlatformLastErrorGet();
    m_CriticalSection.Unlock();
    FSTrace(FS_TRACE_FAILURE, "FSThreadBase::Start failed! CreateThread:0x%x\n", Error);
    return false;
  }
  m_CriticalSection.Unlock();

  // A safety bound: real time, whatever the backend's clock.
  const uint32_t WaitRet = FSPlatformWaitForSingleObject(m_hEventStarted, FS_THREAD_START_TIMEOUT_MS);
  if (WaitRet != FS_SYS_WAIT_OBJECT_0) {
    FSTrace(FS_TRACE_FAILURE, "FSThreadBase::Start failed! WaitForSingleObject:0x%x\n", WaitRet);
    return false;
  }
  return true;
}

bool FSThreadBase::Wait() {
  m_CriticalSection.Lock();
  FS_HANDLE hThread = m_hThread;
  m_hThread = nullptr;
  m_CriticalSection.Unlock();
  if (hThread == nullptr) return false;

  const uint32_t WaitRet = FSPlatformWaitForSingleObject(hThread, FS_SYS_INFINITE);
  FSPlatformHandleClose(hThread);
  if (WaitRet != FS_SYS_WAIT_OBJECT_0) {
    FSTrace(FS_TRACE_FAILURE, "FSThreadBase::Wait failed! WaitForSingleObject:0x%x\n", WaitRet);
    return false;
  }
  return true;
}

bool FSThreadBase::EndWait(uint32_t Milliseconds) {
  m_CriticalSection.Lock();
  FS_HANDLE hThread = m_hThread;
  m_CriticalSection.Unlock();
  if (hThread == nullptr) return true;
  // A safety bound: real time, so that a stop always returns.
  return FSPlatformWaitForSingleObject(hThread, Milliseconds) == FS_SYS_WAIT_OBJECT_0;
}

bool FSThreadBase::IsRunning() {
  m_CriticalSection.Lock();
  uint32_t ExitCode = 0;
  const bool bRunning = m_hThread != nullptr &&
                        FSPlatformThreadExitCodeGet(m_hThread, &ExitCode) &&
                        ExitCode == FS_SYS_STILL_ACTIVE;
  m_CriticalSection.Unlock();
  return bRunning;
}

bool FSThreadBase::IsCurrentThread() const { return t_pCurrentThread == this; }
