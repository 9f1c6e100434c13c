// Threads, events and waits on POSIX.
//
// All waitable objects share one process-wide mutex. A wait that cannot be
// satisfied at once links one wait block per handle into the objects' lists
// and sleeps on a condition variable of its own. Signalling hands the object
// straight to the oldest waiter (auto-reset) or to all of them (manual reset,
// thread end) and wakes only those, so a set never wakes a thread that will
// find nothing, and a waiter is satisfied by exactly one object, whichever
// came first. An object is freed when its handle is closed, its thread has
// ended and no wait holds it.
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <unordered_map>

#include "../FSPlatformSync.h"

namespace {

enum class FS_SYNC_KIND { Event, Thread };

constexpr uint32_t FS_SYNC_NOT_SATISFIED = 0xFFFFFFFFu;

struct FSSyncObject;

struct FSSyncWaiter;

// One handle of one wait, linked into that object's list of waiters.
struct FSSyncWaitBlock {
  FSSyncWaiter* pWaiter = nullptr;
  FSSyncObject* pObject = nullptr;
  uint32_t Index = 0;
  FSSyncWaitBlock* pPrev = nullptr;
  FSSyncWaitBlock* pNext = nullptr;
};

struct FSSyncWaiter {
  std::condition_variable Wake;
  FSSyncWaitBlock* pBlocks = nullptr;
  uint32_t Count = 0;
  // Index of the handle that satisfied the wait.
  uint32_t Result = FS_SYNC_NOT_SATISFIED;
};

struct FSSyncObject {
  FS_SYNC_KIND Kind = FS_SYNC_KIND::Event;
  bool bManualReset = false;
  bool bSignalled = false;
  // The handle, a running thread and each wait in progress hold one.
  uint32_t CountRef = 0;
  FSSyncWaitBlock* pHead = nullptr;
  FSSyncWaitBlock* pTail = nullptr;
  FS_THREAD_ROUTINE pRoutine = nullptr;
  void* pParameter = nullptr;
  uint32_t ExitCode = FS_SYS_STILL_ACTIVE;
};

struct FSSyncTable {
  std::mutex Mutex;
  // Handles are numbers, not addresses: a stale handle finds nothing
  // instead of freed memory.
  std::unordered_map<uintptr_t, FSSyncObject*> Handles;
  uintptr_t NextHandle = 0x1000;
};

// Never destroyed: detached threads may still end while the process exits.
FSSyncTable& PrivateTable() {
  static FSSyncTable* pTable = new FSSyncTable();
  return *pTable;
}

thread_local uint32_t g_LastError = FS_SYS_ERROR_SUCCESS;

FSSyncObject* PrivateLookup(FSSyncTable& Table, FS_HANDLE hHandle) {
  const auto Found = Table.Handles.find(reinterpret_cast<uintptr_t>(hHandle));
  return Found == Table.Handles.end() ? nullptr : Found->second;
}

FS_HANDLE PrivateHandleAdd(FSSyncTable& Table, FSSyncObject* pObject) {
  const uintptr_t Handle = Table.NextHandle;
  Table.Handles.emplace(Handle, pObject);
  Table.NextHandle += 4;
  return reinterpret_cast<FS_HANDLE>(Handle);
}

void PrivateRelease(FSSyncObject* pObject) {
  if (--pObject->CountRef == 0) delete pObject;
}

void PrivateUnlink(FSSyncWaitBlock* pBlock) {
  FSSyncObject* pObject = pBlock->pObject;
  if (pBlock->pPrev != nullptr)
    pBlock->pPrev->pNext = pBlock->pNext;
  else
    pObject->pHead = pBlock->pNext;
  if (pBlock->pNext != nullptr)
    pBlock->pNext->pPrev = pBlock->pPrev;
  else
    pObject->pTail = pBlock->pPrev;
  pBlock->pPrev = pBlock->pNext = nullptr;
}

// Ends the wait of pBlock's waiter with pBlock's handle: takes all its
// blocks off every list and wakes it.
void PrivateSatisfy(FSSyncWaitBlock* pBlock) {
  FSSyncWaiter* pWaiter = pBlock->pWaiter;
  pWaiter->Result = pBlock->Index;
  for (uint32_t i = 0; i < pWaiter->Count; ++i) PrivateUnlink(&pWaiter->pBlocks[i]);
  pWaiter->Wake.notify_one();
}

// Lock held. Lists hold only waiters still waiting.
void PrivateSignal(FSSyncObject* pObject) {
  if (pObject->bManualReset) {
    pObject->bSignalled = true;
    while (pObject->pHead != nullptr) PrivateSatisfy(pObject->pHead);
    return;
  }
  if (pObject->pHead != nullptr)
    PrivateSatisfy(pObject->pHead);  // consumed by the oldest waiter
  else
    pObject->bSignalled = true;
}

// Lock held: takes the object if it is signalled.
bool PrivateTryConsume(FSSyncObject* pObject) {
  if (!pObject->bSignalled) return false;
  if (!pObject->bManualReset) pObject->bSignalled = false;
  return true;
}

void* PrivateThreadStart(void* pContext) {
  FSSyncObject* pObject = static_cast<FSSyncObject*>(pContext);
  const uint32_t ExitCode = pObject->pRoutine(pObject->pParameter);
  FSSyncTable& Table = PrivateTable();
  std::lock_guard<std::mutex> Lock(Table.Mutex);
  pObject->ExitCode = ExitCode;
  PrivateSignal(pObject);
  PrivateRelease(pObject);
  return nullptr;
}

uint32_t PrivateWait(uint32_t Count, const FS_HANDLE* pHandles, uint32_t Milliseconds) {
  if (Count == 0 || Count > FS_SYS_MAXIMUM_WAIT_OBJECTS || pHandles == nullptr) {
    g_LastError = FS_SYS_ERROR_INVALID_PARAMETER;
    return FS_SYS_WAIT_FAILED;
  }
  FSSyncTable& Table = PrivateTable();
  std::unique_lock<std::mutex> Lock(Table.Mutex);

  FSSyncObject* Objects[FS_SYS_MAXIMUM_WAIT_OBJECTS];
  for (uint32_t i = 0; i < Count; ++i) {
    Objects[i] = PrivateLookup(Table, pHandles[i]);
    if (Objects[i] == nullptr) {
      g_LastError = FS_SYS_ERROR_INVALID_HANDLE;
      return FS_SYS_WAIT_FAILED;
    }
  }
  for (uint32_t i = 0; i < Count; ++i)
    if (PrivateTryConsume(Objects[i])) return FS_SYS_WAIT_OBJECT_0 + i;
  if (Milliseconds == 0) return FS_SYS_WAIT_TIMEOUT;

  FSSyncWaitBlock Blocks[FS_SYS_MAXIMUM_WAIT_OBJECTS];
  FSSyncWaiter Waiter;
  Waiter.pBlocks = Blocks;
  Waiter.Count = Count;
  for (uint32_t i = 0; i < Count; ++i) {
    FSSyncWaitBlock& Block = Blocks[i];
    Block.pWaiter = &Waiter;
    Block.pObject = Objects[i];
    Block.Index = i;
    Block.pPrev = Objects[i]->pTail;
    if (Objects[i]->pTail != nullptr)
      Objects[i]->pTail->pNext = &Block;
    else
      Objects[i]->pHead = &Block;
    Objects[i]->pTail = &Block;
    ++Objects[i]->CountRef;  // a handle closed during the wait keeps its object
  }

  if (Milliseconds == FS_SYS_INFINITE) {
    while (Waiter.Result == FS_SYNC_NOT_SATISFIED) Waiter.Wake.wait(Lock);
  } else {
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    while (Waiter.Result == FS_SYNC_NOT_SATISFIED) {
      if (Waiter.Wake.wait_until(Lock, Deadline) == std::cv_status::timeout &&
          Waiter.Result == FS_SYNC_NOT_SATISFIED) {
        for (uint32_t i = 0; i < Count; ++i) PrivateUnlink(&Blocks[i]);
        break;
      }
    }
  }
  for (uint32_t i = 0; i < Count; ++i) PrivateRelease(Objects[i]);
  return Waiter.Result == FS_SYNC_NOT_SATISFIED ? FS_SYS_WAIT_TIMEOUT
                                                : FS_SYS_WAIT_OBJECT_0 + Waiter.Result;
}

// Lock held: the object of a handle of the given kind, or null with the
// last error set.
FSSyncObject* PrivateLookupKind(FSSyncTable& Table, FS_HANDLE hHandle, FS_SYNC_KIND Kind) {
  FSSyncObject* pObject = PrivateLookup(Table, hHandle);
  if (pObject == nullptr || pObject->Kind != Kind) {
    g_LastError = FS_SYS_ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return pObject;
}

}  // namespace

FS_HANDLE FSPlatformThreadCreate(FS_THREAD_ROUTINE pRoutine, void* pParameter) {
  if (pRoutine == nullptr) {
    g_LastError = FS_SYS_ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  FSSyncObject* pObject = new (std::nothrow) FSSyncObject();
  if (pObject == nullptr) {
    g_LastError = FS_SYS_ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  pObject->Kind = FS_SYNC_KIND::Thread;
  pObject->bManualReset = true;  // an ended thread satisfies every wait
  pObject->CountRef = 2;         // the handle and the running thread
  pObject->pRoutine = pRoutine;
  pObject->pParameter = pParameter;

  FSSyncTable& Table = PrivateTable();
  FS_HANDLE hThread = nullptr;
  {
    std::lock_guard<std::mutex> Lock(Table.Mutex);
    hThread = PrivateHandleAdd(Table, pObject);
  }

  pthread_attr_t Attributes;
  int Status = pthread_attr_init(&Attributes);
  if (Status == 0) {
    pthread_attr_setdetachstate(&Attributes, PTHREAD_CREATE_DETACHED);
    pthread_t Thread;
    Status = pthread_create(&Thread, &Attributes, PrivateThreadStart, pObject);
    pthread_attr_destroy(&Attributes);
  }
  if (Status != 0) {
    {
      std::lock_guard<std::mutex> Lock(Table.Mutex);
      Table.Handles.erase(reinterpret_cast<uintptr_t>(hThread));
    }
    delete pObject;
    g_LastError = Status == EAGAIN ? FS_SYS_ERROR_NOT_ENOUGH_MEMORY : FS_SYS_ERROR_GEN_FAILURE;
    return nullptr;
  }
  return hThread;
}

bool FSPlatformThreadExitCodeGet(FS_HANDLE hThread, uint32_t* pExitCode) {
  FSSyncTable& Table = PrivateTable();
  std::lock_guard<std::mutex> Lock(Table.Mutex);
  FSSyncObject* pObject = PrivateLookupKind(Table, hThread, FS_SYNC_KIND::Thread);
  if (pObject == nullptr) return false;
  if (pExitCode == nullptr) {
    g_LastError = FS_SYS_ERROR_INVALID_PARAMETER;
    return false;
  }
  *pExitCode = pObject->ExitCode;
  return true;
}

FS_HANDLE FSPlatformEventCreate(bool bManualReset, bool bInitialState) {
  FSSyncObject* pObject = new (std::nothrow) FSSyncObject();
  if (pObject == nullptr) {
    g_LastError = FS_SYS_ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  pObject->bManualReset = bManualReset;
  pObject->bSignalled = bInitialState;
  pObject->CountRef = 1;
  FSSyncTable& Table = PrivateTable();
  std::lock_guard<std::mutex> Lock(Table.Mutex);
  return PrivateHandleAdd(Table, pObject);
}

bool FSPlatformEventSet(FS_HANDLE hEvent) {
  FSSyncTable& Table = PrivateTable();
  std::lock_guard<std::mutex> Lock(Table.Mutex);
  FSSyncObject* pObject = PrivateLookupKind(Table, hEvent, FS_SYNC_KIND::Event);
  if (pObject == nullptr) return false;
  PrivateSignal(pObject);
  return true;
}

bool FSPlatformEventReset(FS_HANDLE hEvent) {
  FSSyncTable& Table = PrivateTable();
  std::lock_guard<std::mutex> Lock(Table.Mutex);
  FSSyncObject* pObject = PrivateLookupKind(Table, hEvent, FS_SYNC_KIND::Event);
  if (pObject == nullptr) return false;
  pObject->bSignalled = false;
  return true;
}

uint32_t FSPlatformWaitForSingleObject(FS_HANDLE hHandle, uint32_t Milliseconds) {
  return PrivateWait(1, &hHandle, Milliseconds);
}

uint32_t FSPlatformWaitForMultipleObjects(uint32_t Count, const FS_HANDLE* pHandles,
                                          uint32_t Milliseconds) {
  return PrivateWait(Count, pHandles, Milliseconds);
}

bool FSPlatformHandleClose(FS_HANDLE hHandle) {
  FSSyncTable& Table = PrivateTable();
  std::lock_guard<std::mutex> Lock(Table.Mutex);
  const auto Found = Table.Handles.find(reinterpret_cast<uintptr_t>(hHandle));
  if (Found == Table.Handles.end()) {
    g_LastError = FS_SYS_ERROR_INVALID_HANDLE;
    return false;
  }
  FSSyncObject* pObject = Found->second;
  Table.Handles.erase(Found);
  PrivateRelease(pObject);
  return true;
}

uint32_t FSPlatformLastErrorGet() { return g_LastError; }

void FSPlatformLastErrorSet(uint32_t ErrorCode) { g_LastError = ErrorCode; }
