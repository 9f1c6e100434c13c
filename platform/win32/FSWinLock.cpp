// The recursive lock on a Win32 critical section.
#include "../FSPlatformLock.h"

#include "FSWinApi.h"

namespace {
CRITICAL_SECTION* PrivateSection(void* pImpl) { return static_cast<CRITICAL_SECTION*>(pImpl); }
}  // namespace

// The section is allocated here and owned by this object until the destructor.
FSPlatformLock::FSPlatformLock() : m_pImpl(new CRITICAL_SECTION) {
  InitializeCriticalSection(PrivateSection(m_pImpl));
}

// No thread may still hold or wait for the lock at this point.
FSPlatformLock::~FSPlatformLock() {
  DeleteCriticalSection(PrivateSection(m_pImpl));
  delete PrivateSection(m_pImpl);
}

// The owning thread can enter again without blocking; each Enter needs its own Leave.
void FSPlatformLock::Enter() { EnterCriticalSection(PrivateSection(m_pImpl)); }

void FSPlatformLock::Leave() { LeaveCriticalSection(PrivateSection(m_pImpl)); }
