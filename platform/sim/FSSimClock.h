// The clock of a simulated world.
//
// Real time by default: the reading follows the OS's monotonic clock, sleeps
// and timed waits are the OS's own. A test may switch the clock to manual
// time at any moment; the reading then stands still, continuing from where
// it was at the switch, and moves only when the test steps it (Advance...).
// On manual time:
//
// - Sleep blocks until the test has stepped the reading to the sleep's end
//   (a sleep of 0 only yields);
// - a timed wait ends when one of its handles is signalled, or with
//   FS_SYS_WAIT_TIMEOUT once the reading has reached its deadline; handles
//   signalled win over the deadline;
// - waits without a time limit are the OS's own, as on real time;
// - BlockedWait lets a test wait until a number of threads are blocked in a
//   sleep or timed wait, so that it steps the clock only once they are.
//
// Switching back to real time continues from the manual reading; sleeps and
// waits still blocked run out the rest of their time in real time. A sleep or
// wait begun on real time ends on real time even when the clock is switched
// meanwhile.
//
// The module's safety bounds (the thread start handshake, the input thread's
// bounded stop) do not run on this clock (FSPlatformClock.h), so a device
// can always be released on manual time. What does run on it blocks until
// stepped: building a wheel base pauses 5 ms before each hardware key
// attempt, so a test builds its devices first and then goes manual, or
// steps the clock while they are built.
//
// Thread creation can be refused on demand (ThreadCreateRefuse). Every
// method may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

#include "../FSPlatformClock.h"

class FSSimClock final : public IFSPlatformClock {
 public:
  // Counts of ThreadCreateRefuse: every creation until cleared.
  static constexpr uint32_t FS_SIM_CLOCK_REFUSE_ALWAYS = 0xFFFFFFFFu;
  // At most this many handles in one timed wait on manual time (one slot is
  // the clock's own); more fail with FS_SYS_ERROR_INVALID_PARAMETER.
  static constexpr uint32_t FS_SIM_CLOCK_WAIT_OBJECTS_MAX = FS_SYS_MAXIMUM_WAIT_OBJECTS - 1;

  FSSimClock();
  // No thread may still sleep or wait on the clock.
  ~FSSimClock() override;
  FSSimClock(const FSSimClock&) = delete;
  FSSimClock& operator=(const FSSimClock&) = delete;

  // The reading in milliseconds (MicrosecondsGet / 1000).
  uint64_t TickCountGet() const override;
  void Sleep(uint32_t Milliseconds) override;
  uint32_t WaitForSingleObject(FS_HANDLE hHandle, uint32_t Milliseconds) override;
  uint32_t WaitForMultipleObjects(uint32_t Count, const FS_HANDLE* pHandles,
                                  uint32_t Milliseconds) override;
  // FSPlatformThreadCreate, unless refused: then null with the refusal's
  // error as the last error, and no thread.
  FS_HANDLE ThreadCreate(FS_THREAD_ROUTINE pRoutine, void* pParameter) override;

  // The reading in microseconds; never decreases. Never blocks.
  uint64_t MicrosecondsGet() const;

  // Switches to manual time (true) or back to real time (false); the
  // reading goes on from where it is. Switching to the mode in force
  // changes nothing.
  void ManualSet(bool bManual);
  bool ManualGet() const;

  // On manual time: moves the reading forward and ends the sleeps and timed
  // waits whose end it reached. False, and nothing moves, on real time.
  bool AdvanceMicroseconds(uint64_t Microseconds);
  bool AdvanceMilliseconds(uint64_t Milliseconds);

  // Threads blocked now in a sleep or timed wait on manual time.
  size_t BlockedCountGet() const;
  // Waits, in real time, until at least Count threads are blocked in a
  // sleep or timed wait on manual time. False on time-out.
  bool BlockedWait(size_t Count, uint32_t TimeoutMilliseconds) const;

  // The next Count thread creations fail with Error as the last error
  // (FS_SIM_CLOCK_REFUSE_ALWAYS: all of them). Count 0 creates again.
  void ThreadCreateRefuse(uint32_t Count, uint32_t Error);

 private:
  // A timed wait on manual time: its deadline and the event that ends its
  // OS wait when the deadline is reached or the clock goes back to real time.
  struct FSWaiter {
    uint64_t DeadlineMicroseconds;
    FS_HANDLE hWake;
  };

  // Lock held: the reading; the wake of every timed wait whose deadline
  // has come (or of all of them).
  uint64_t PrivateNowLocked() const;
  void PrivateWakeDueLocked(bool bAll);
  // Lock held: a thread starts or stops being blocked on manual time.
  void PrivateBlockedEnter();
  void PrivateBlockedLeave();
  // A timed wait on manual time, none of its handles signalled yet.
  uint32_t PrivateManualWait(uint32_t Count, const FS_HANDLE* pHandles, uint64_t Deadline);

  mutable std::mutex m_Mutex;
  // Notified when the reading moves, the mode changes or a thread blocks.
  mutable std::condition_variable m_Changed;
  bool m_bManual;
  // Real time: the OS reading plus this offset. Manual: the reading.
  int64_t m_OffsetMicroseconds;
  uint64_t m_ManualMicroseconds;
  size_t m_BlockedCount;
  std::list<FSWaiter> m_Waiters;
  uint32_t m_RefuseCount;
  uint32_t m_RefuseError;
};
