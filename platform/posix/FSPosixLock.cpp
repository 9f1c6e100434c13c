// The recursive lock on POSIX.
#include <mutex>

#include "../FSPlatformLock.h"

// Enter, Leave and the destructor cast m_pImpl back to the type created here. Each Enter needs a
// Leave on the same thread.
FSPlatformLock::FSPlatformLock() : m_pImpl(new std::recursive_mutex()) {}

FSPlatformLock::~FSPlatformLock() { delete static_cast<std::recursive_mutex*>(m_pImpl); }

void FSPlatformLock::Enter() { static_cast<std::recursive_mutex*>(m_pImpl)->lock(); }

void FSPlatformLock::Leave() { static_cast<std::recursive_mutex*>(m_pImpl)->unlock(); }
