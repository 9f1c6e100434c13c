// The output queue: a locked first-in first-out queue of command records
// that wakes its consumer when a record arrives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../common/FSCriticalSection.h"
#include "../platform/FSPlatformTypes.h"
#include "FSHidCommand.h"

// Unbounded and lossless: records are copied in and out whole, in the order
// their inserts took the lock, and are never merged, dropped or reordered.
// Any number of threads may insert at once; one consumer removes.
class FSVectorHidCommands {
 public:
  FSVectorHidCommands();
  // Frees every record still queued, unsent.
  virtual ~FSVectorHidCommands();
  FSVectorHidCommands(const FSVectorHidCommands&) = delete;
  FSVectorHidCommands& operator=(const FSVectorHidCommands&) = delete;

  // Appends a copy and signals the consumer's event: 0. When the queue
  // cannot grow, FS_ERROR_OUT_OF_MEMORY (traced): the record is not queued
  // and nothing queued before is lost. Never throws.
  int32_t CommandInsert(FS_HID_COMMAND Command);
  // Moves the front record into *pCommand; false when the queue is empty.
  bool CommandRemove(FS_HID_COMMAND* pCommand);
  // Registers the consumer's event, and signals it at once when records are
  // already queued, so that nothing submitted before is left waiting.
  void EventNotifySet(FS_HANDLE hEventNotify);
  // Records queued now.
  size_t CommandCountGet();

 protected:
  // A ring of Capacity records; throws std::bad_alloc when there is no
  // memory for it. Tests replace it to make a growth fail.
  virtual FS_HID_COMMAND* RingAllocate(size_t Capacity);

 private:
  // False, with the queue unchanged, when the larger ring cannot be had.
  bool PrivateGrow();

  FSCriticalSection m_CriticalSection;
  // A ring of m_Capacity records (a power of two, or 0), m_Count of them
  // queued from m_Head on. It grows by doubling and never shrinks, so a
  // steady stream allocates nothing.
  FS_HID_COMMAND* m_pRing;
  size_t m_Capacity;
  size_t m_Head;
  size_t m_Count;
  FS_HANDLE m_hEventNotify;
};
