/*
 * Keeps a clock that either follows the steady clock plus an offset or stands at a stored reading
 * that Advance calls move. One mutex guards the mode, both time values, the waiter list and the
 * thread refusals. Blocked sleeps wait on m_Changed and check their own deadline, while timed
 * waits block in the platform's wait on the caller's handles plus an event of their own, listed in
 * m_Waiters. A step or a switch to real time must therefore do both: set the events that are due
 * and notify m_Changed.
 */
#include "FSSimClock.h"

#include <chrono>
#include <limits>

namespace {

// Marks a wait without a deadline; PrivateRemainingMilliseconds turns it back into
// FS_SYS_INFINITE.
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

uint64_t PrivateSteadyMicroseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t PrivateDeadline(uint64_t Now, uint32_t Milliseconds) {
  // Widened before multiplying: 5,000,000 ms is 5,000,000,000 us, which no longer fits 32 bits.
  return Milliseconds == FS_SYS_INFINITE ? kNever : Now + uint64_t{Milliseconds} * 1000u;
}

// The rest of a wait in whole milliseconds, rounded up so that it never
// ends early.
uint32_t PrivateRemainingMilliseconds(uint64_t Now, uint64_t Deadline) {
  if (Deadline == kNever) return FS_SYS_INFINITE;
  if (Deadline <= Now) return 0;
  // A rest of 1 us gives 1 ms and 1001 us gives 2 ms.
  const uint64_t Milliseconds = (Deadline - Now + 999u) / 1000u;
  // Capped one below FS_SYS_INFINITE, so that a very long but finite rest does not turn into an
  // endless wait.
  return Milliseconds >= FS_SYS_INFINITE ? FS_SYS_INFINITE - 1
                                         : static_cast<uint32_t>(Milliseconds);
}

}  // namespace

FSSimClock::FSSimClock()
    : m_bManual(false),
      m_OffsetMicroseconds(0),
      m_ManualMicroseconds(0),
      m_BlockedCount(0),
      m_RefuseCount(0),
      m_RefuseError(FS_SYS_ERROR_SUCCESS) {}

FSSimClock::~FSSimClock() = default;

uint64_t FSSimClock::PrivateNowLocked() const {
  if (m_bManual) return m_ManualMicroseconds;
  // Signed, because the offset is negative when manual time fell behind: frozen at 10 s and
  // released when the steady clock reads 13 s, the offset is -3 s and the reading goes on from 10
  // s.
  return static_cast<uint64_t>(static_cast<int64_t>(PrivateSteadyMicroseconds()) +
                               m_OffsetMicroseconds);
}

uint64_t FSSimClock::MicrosecondsGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return PrivateNowLocked();
}

uint64_t FSSimClock::TickCountGet() const { return MicrosecondsGet() / 1000u; }

void FSSimClock::ManualSet(bool bManual) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  // Without this, a repeated switch to real time would compute the offset from an old manual
  // reading and throw the clock back.
  if (bManual == m_bManual) return;
  if (bManual) {
    // Read before the mode changes; afterwards PrivateNowLocked would return the old manual value.
    m_ManualMicroseconds = PrivateNowLocked();
    m_bManual = true;
    return;
  }
  m_OffsetMicroseconds = static_cast<int64_t>(m_ManualMicroseconds) -
                         static_cast<int64_t>(PrivateSteadyMicroseconds());
  m_bManual = false;
  // Everything blocked on manual time runs out its rest in real time.
  PrivateWakeDueLocked(true);
  m_Changed.notify_all();
}

bool FSSimClock::ManualGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_bManual;
}

bool FSSimClock::AdvanceMicroseconds(uint64_t Microseconds) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  if (!m_bManual) return false;
  m_ManualMicroseconds += Microseconds;
  PrivateWakeDueLocked(false);
  m_Changed.notify_all();
  return true;
}

bool FSSimClock::AdvanceMilliseconds(uint64_t Milliseconds) {
  return AdvanceMicroseconds(Milliseconds * 1000u);
}

void FSSimClock::PrivateWakeDueLocked(bool bAll) {
  // Entries stay listed after their event is set; each waiting thread removes its own.
  for (const FSWaiter& Waiter : m_Waiters)
    if (bAll || Waiter.DeadlineMicroseconds <= m_ManualMicroseconds)
      FSPlatformEventSet(Waiter.hWake);
}

size_t FSSimClock::BlockedCountGet() const {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  return m_BlockedCount;
}

bool FSSimClock::BlockedWait(size_t Count, uint32_t TimeoutMilliseconds) const {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  return m_Changed.wait_for(Lock, std::chrono::milliseconds(TimeoutMilliseconds),
                            [&] { return m_BlockedCount >= Count; });
}

void FSSimClock::PrivateBlockedEnter() {
  ++m_BlockedCount;
  m_Changed.notify_all();
}

// No notification: BlockedWait waits only for the count to grow.
void FSSimClock::PrivateBlockedLeave() { --m_BlockedCount; }

void FSSimClock::Sleep(uint32_t Milliseconds) {
  std::unique_lock<std::mutex> Lock(m_Mutex);
  if (!m_bManual || Milliseconds == 0) {
    Lock.unlock();
    FSPlatformSleep(Milliseconds);
    return;
  }
  const uint64_t Deadline = PrivateDeadline(m_ManualMicroseconds, Milliseconds);
  PrivateBlockedEnter();
  m_Changed.wait(Lock, [&] { return !m_bManual || m_ManualMicroseconds >= Deadline; });
  PrivateBlockedLeave();
  // Still manual means the deadline was reached; otherwise the clock went back to real time and
  // the rest is slept below, with the lock released.
  if (m_bManual) return;
  const uint32_t Rest = PrivateRemainingMilliseconds(PrivateNowLocked(), Deadline);
  Lock.unlock();
  if (Rest != 0) FSPlatformSleep(Rest);
}

uint32_t FSSimClock::WaitForSingleObject(FS_HANDLE hHandle, uint32_t Milliseconds) {
  return WaitForMultipleObjects(1, &hHandle, Milliseconds);
}

uint32_t FSSimClock::WaitForMultipleObjects(uint32_t Count, const FS_HANDLE* pHandles,
                                            uint32_t Milliseconds) {
  // Stays kNever on real time, so that one test below covers real time and unlimited waits. On
  // manual time the deadline is fixed before the poll, so a step made meanwhile counts.
  uint64_t Deadline = kNever;
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    if (m_bManual) Deadline = PrivateDeadline(m_ManualMicroseconds, Milliseconds);
  }
  // Real time, a poll and a wait without a time limit are the OS's own.
  if (Deadline == kNever || Milliseconds == 0)
    return FSPlatformWaitForMultipleObjects(Count, pHandles, Milliseconds);
  if (Count == 0 || Count > FS_SIM_CLOCK_WAIT_OBJECTS_MAX || pHandles == nullptr) {
    FSPlatformLastErrorSet(FS_SYS_ERROR_INVALID_PARAMETER);
    return FS_SYS_WAIT_FAILED;
  }
  // What is signalled already ends the wait without blocking.
  const uint32_t Polled = FSPlatformWaitForMultipleObjects(Count, pHandles, 0);
  if (Polled != FS_SYS_WAIT_TIMEOUT) return Polled;
  return PrivateManualWait(Count, pHandles, Deadline);
}

uint32_t FSSimClock::PrivateManualWait(uint32_t Count, const FS_HANDLE* pHandles,
                                       uint64_t Deadline) {
  // Auto-reset, so a wake that proves premature is used up and the loop blocks again.
  FSWaiter Waiter{Deadline, FSPlatformEventCreate(false, false)};
  if (Waiter.hWake == nullptr) return FS_SYS_WAIT_FAILED;
  // The clock's event comes last: a handle signalled wins over the deadline.
  FS_HANDLE Handles[FS_SYS_MAXIMUM_WAIT_OBJECTS];
  for (uint32_t i = 0; i < Count; ++i) Handles[i] = pHandles[i];
  Handles[Count] = Waiter.hWake;

  std::unique_lock<std::mutex> Lock(m_Mutex);
  const auto Entry = m_Waiters.insert(m_Waiters.end(), Waiter);
  PrivateBlockedEnter();
  // Stepped between the poll and here: the wake is set at once.
  PrivateWakeDueLocked(false);
  uint32_t Result = FS_SYS_WAIT_TIMEOUT;
  uint32_t RealRest = 0;
  bool bRealRest = false;
  for (;;) {
    // A step or switch needs the lock to set the wake event, so it must be free while this thread
    // blocks.
    Lock.unlock();
    Result = FSPlatformWaitForMultipleObjects(Count + 1, Handles, FS_SYS_INFINITE);
    Lock.lock();
    // One of the caller's handles, or a failure, ends the wait whatever the reading is.
    if (Result != FS_SYS_WAIT_OBJECT_0 + Count) break;
    if (!m_bManual) {
      RealRest = PrivateRemainingMilliseconds(PrivateNowLocked(), Deadline);
      bRealRest = true;
      break;
    }
    // Not reached when the clock went to real time and back before this thread got the lock; the
    // loop then waits again.
    if (m_ManualMicroseconds >= Deadline) {
      Result = FS_SYS_WAIT_TIMEOUT;
      break;
    }
  }
  // Unlisted under the lock before the event is closed, so that PrivateWakeDueLocked never sets a
  // closed handle.
  m_Waiters.erase(Entry);
  PrivateBlockedLeave();
  Lock.unlock();
  FSPlatformHandleClose(Waiter.hWake);
  // Only the caller's handles are waited on now. A rest of 0 still polls them once.
  if (bRealRest) return FSPlatformWaitForMultipleObjects(Count, pHandles, RealRest);
  return Result;
}

FS_HANDLE FSSimClock::ThreadCreate(FS_THREAD_ROUTINE pRoutine, void* pParameter) {
  {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    if (m_RefuseCount != 0) {
      if (m_RefuseCount != FS_SIM_CLOCK_REFUSE_ALWAYS) --m_RefuseCount;
      FSPlatformLastErrorSet(m_RefuseError);
      return nullptr;
    }
  }
  return FSPlatformThreadCreate(pRoutine, pParameter);
}

// Replaces what is left of an earlier refusal rather than adding to it.
void FSSimClock::ThreadCreateRefuse(uint32_t Count, uint32_t Error) {
  std::lock_guard<std::mutex> Lock(m_Mutex);
  m_RefuseCount = Count;
  m_RefuseError = Error;
}
