/*
 * Wraps a heap-allocated platform lock whose pointer doubles as the initialized flag, tested by
 * each operation before it touches the lock.
 */
#include "FSCriticalSection.h"

#include <new>

#include "../platform/FSPlatformLock.h"
#include "FSTrace.h"

FSCriticalSection::FSCriticalSection() : m_pCriticalSection(nullptr) {}

FSCriticalSection::~FSCriticalSection() = default;

void FSCriticalSection::Initialize() {
  // Replacing a live lock would leak it and could let two threads hold different locks at once.
  if (m_pCriticalSection != nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FSCriticalSection::Initialize failed! already Initialized!\n");
    return;
  }
  m_pCriticalSection = new (std::nothrow) FSPlatformLock();
  if (m_pCriticalSection == nullptr)
    FSTrace(FS_TRACE_FAILURE, "FSCriticalSection::Initialize failed! No Memory!\n");
}

void FSCriticalSection::Delete() {
  if (m_pCriticalSection == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FSCriticalSection::Delete failed! Not Initialized!\n");
    return;
  }
  delete m_pCriticalSection;
  // Null makes later calls take the traced path instead of using freed memory, and lets Initialize
  // run again.
  m_pCriticalSection = nullptr;
}

void FSCriticalSection::Lock() {
  // This test is itself unguarded, so Delete must not overlap Lock or Unlock.
  if (m_pCriticalSection == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FSCriticalSection::Lock failed! Not Initialized!\n");
    return;
  }
  m_pCriticalSection->Enter();
}

void FSCriticalSection::Unlock() {
  if (m_pCriticalSection == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "FSCriticalSection::Unlock failed! Not Initialized!\n");
    return;
  }
  m_pCriticalSection->Leave();
}
