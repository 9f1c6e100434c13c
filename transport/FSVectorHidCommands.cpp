/*
 * Keeps command records in a ring whose size is zero or a power of two, so positions wrap with a
 * mask instead of a division. Inserts write behind the last queued record and removals advance the
 * head, both under one lock. The consumer's event is signalled only when the queue turns from
 * empty to non-empty, or when the event is registered while records wait, so the consumer has to
 * drain the queue after each wake.
 */
#include "FSVectorHidCommands.h"

#include <cstring>
#include <new>

#include "../common/FSTrace.h"
#include "../device/FSResult.h"
#include "../platform/FSPlatformSync.h"

namespace {

constexpr size_t FS_QUEUE_INITIAL_CAPACITY = 64;

bool PrivateEventUsable(FS_HANDLE hEvent) {
  return hEvent != nullptr && hEvent != FS_SYS_INVALID_HANDLE_VALUE;
}

}  // namespace

FSVectorHidCommands::FSVectorHidCommands()
    : m_pRing(nullptr), m_Capacity(0), m_Head(0), m_Count(0),
      m_hEventNotify(FS_SYS_INVALID_HANDLE_VALUE) {
  m_CriticalSection.Initialize();
}

FSVectorHidCommands::~FSVectorHidCommands() {
  FSTrace(FS_TRACE_FAILURE, "FSVectorHidCommands::~FSVectorHidCommands\n");
  m_CriticalSection.Delete();
  delete[] m_pRing;
  m_pRing = nullptr;
  m_Capacity = m_Head = m_Count = 0;
}

FS_HID_COMMAND* FSVectorHidCommands::RingAllocate(size_t Capacity) {
  return new FS_HID_COMMAND[Capacity];
}

// Runs with the lock held by CommandInsert. The members change only after the allocation has
// succeeded, which is what keeps a failed growth harmless.
bool FSVectorHidCommands::PrivateGrow() {
  const size_t Capacity = m_Capacity == 0 ? FS_QUEUE_INITIAL_CAPACITY : m_Capacity * 2;
  FS_HID_COMMAND* pRing = nullptr;
  try {
    pRing = RingAllocate(Capacity);
  } catch (const std::bad_alloc&) {
    // The old ring stays as it was: nothing queued is lost.
    return false;
  }
  // Unrolls the old ring so that the front record lands at index 0. With capacity 64, head 10 and
  // 64 queued, record 54 comes from (10 + 54) & 63 = 0 and goes to index 54. On the first growth
  // the count is 0 and the old ring is not touched.
  for (size_t i = 0; i < m_Count; ++i) pRing[i] = m_pRing[(m_Head + i) & (m_Capacity - 1)];
  delete[] m_pRing;
  m_pRing = pRing;
  m_Capacity = Capacity;
  m_Head = 0;
  return true;
}

int32_t FSVectorHidCommands::CommandInsert(FS_HID_COMMAND Command) {
  m_CriticalSection.Lock();
  if (m_Count == m_Capacity && !PrivateGrow()) {
    m_CriticalSection.Unlock();
    FSTrace(FS_TRACE_FAILURE, "FSVectorHidCommands::CommandInsert failed! No Memory!\n");
    return FS_ERROR_OUT_OF_MEMORY;
  }
  // With capacity 64, head 60 and 5 queued, the new record goes to 65 & 63 = 1.
  m_pRing[(m_Head + m_Count) & (m_Capacity - 1)] = Command;
  ++m_Count;
  // The consumer drains until it finds the queue empty, so only a record
  // that finds it empty has to wake it; later ones are taken in that drain.
  const bool bWake = m_Count == 1;
  // Copied under the lock, so that the event can be set after the unlock and the woken consumer
  // need not wait for this thread.
  const FS_HANDLE hEvent = m_hEventNotify;
  m_CriticalSection.Unlock();
  if (bWake && PrivateEventUsable(hEvent)) FSPlatformEventSet(hEvent);
  return 0;
}

bool FSVectorHidCommands::CommandRemove(FS_HID_COMMAND* pCommand) {
  m_CriticalSection.Lock();
  if (m_Count == 0) {
    m_CriticalSection.Unlock();
    return false;
  }
  std::memcpy(pCommand, &m_pRing[m_Head], sizeof(FS_HID_COMMAND));
  m_Head = (m_Head + 1) & (m_Capacity - 1);
  --m_Count;
  m_CriticalSection.Unlock();
  return true;
}

void FSVectorHidCommands::EventNotifySet(FS_HANDLE hEventNotify) {
  m_CriticalSection.Lock();
  m_hEventNotify = hEventNotify;
  // Read under the same lock as the store above: an insert that came earlier is counted here, and
  // a later one sees the new event, so no wake falls between the two.
  const size_t Count = m_Count;
  m_CriticalSection.Unlock();
  if (Count != 0 && PrivateEventUsable(hEventNotify)) FSPlatformEventSet(hEventNotify);
}

size_t FSVectorHidCommands::CommandCountGet() {
  m_CriticalSection.Lock();
  const size_t Count = m_Count;
  m_CriticalSection.Unlock();
  return Count;
}
