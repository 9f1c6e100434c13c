// The clock: tick count, sleep, timed waits and thread creation.
//
// Two layers. The free functions below are the OS primitives (GetTickCount64
// and Sleep, or their POSIX forms); nothing above platform/ calls them for
// behaviour time. IFSPlatformClock is the clock of a backend: the OS
// backends answer with the OS primitives (FSPlatformOsClock), a simulated
// world with its own clock, which a test can switch to manual time and step.
//
// Which waits of the module are behaviour, and which are safety bounds:
//
// - Behaviour runs on the clock of a backend, so that a test on a manual
//   clock decides when it happens: TimeStampMicrosecondsGet and
//   SleepMilliseconds (FSTrace.h, the backend in use at the call), thread
//   creation (FSThreadBase::Start, the backend in use), the output thread's
//   back-off sleep, the configuration store's pause before each hardware key
//   attempt (its device's backend), and, as they come, the tuning menu's
//   500 ms wait for a data report and the timing of effects.
// - Safety bounds measure real time with the OS primitives, so that
//   teardown always returns whatever a test does with its clock: the thread
//   start handshake (FSThreadBase::FS_THREAD_START_TIMEOUT_MS), the input
//   thread's bounded stop (FSThreadBase::EndWait), the last Release's wait
//   for its teardown (FSDeviceBaseCommon::FS_DEVICE_RELEASE_TIMEOUT_MS), and
//   every wait without a time limit. A device's Release never waits on a
//   manual clock.
//
// Objects that hold a backend (the device, its channel and configuration
// store) use that backend's clock; free helpers use the backend in use.
#pragma once

#include <cstdint>

#include "FSPlatformSync.h"

// GetTickCount64: milliseconds since an arbitrary start, never decreasing.
uint64_t FSPlatformTickCountGet();

// Sleep: 0 gives up the rest of the time slice, FS_SYS_INFINITE never
// returns.
void FSPlatformSleep(uint32_t Milliseconds);

class IFSPlatformClock {
 public:
  virtual ~IFSPlatformClock() = default;

  // Milliseconds since an arbitrary start, never decreasing. Any thread;
  // never blocks.
  virtual uint64_t TickCountGet() const = 0;

  // Blocks the calling thread for at least Milliseconds of this clock's
  // time: 0 gives up the rest of the time slice, FS_SYS_INFINITE never
  // returns. Any thread.
  virtual void Sleep(uint32_t Milliseconds) = 0;

  // FSPlatformWaitForSingleObject and FSPlatformWaitForMultipleObjects with
  // the time-out measured on this clock: FS_SYS_WAIT_OBJECT_0 (+ i for the
  // first signalled handle in argument order, the only one consumed),
  // FS_SYS_WAIT_TIMEOUT once the time-out has passed on this clock, or
  // FS_SYS_WAIT_FAILED with the last error set (an invalid handle, a count
  // of 0 or above the clock's limit). A wait without a time limit
  // (FS_SYS_INFINITE) is the OS wait whatever the clock. Any thread.
  virtual uint32_t WaitForSingleObject(FS_HANDLE hHandle, uint32_t Milliseconds) = 0;
  virtual uint32_t WaitForMultipleObjects(uint32_t Count, const FS_HANDLE* pHandles,
                                          uint32_t Milliseconds) = 0;

  // FSPlatformThreadCreate: an OS thread running pRoutine(pParameter) at
  // once, its handle closed with FSPlatformHandleClose. Null on failure,
  // with the last error set. Any thread.
  virtual FS_HANDLE ThreadCreate(FS_THREAD_ROUTINE pRoutine, void* pParameter) = 0;
};

// The clock of the OS backends: the OS primitives as they are.
class FSPlatformOsClock final : public IFSPlatformClock {
 public:
  uint64_t TickCountGet() const override { return FSPlatformTickCountGet(); }
  void Sleep(uint32_t Milliseconds) override { FSPlatformSleep(Milliseconds); }
  uint32_t WaitForSingleObject(FS_HANDLE hHandle, uint32_t Milliseconds) override {
    return FSPlatformWaitForSingleObject(hHandle, Milliseconds);
  }
  uint32_t WaitForMultipleObjects(uint32_t Count, const FS_HANDLE* pHandles,
                                  uint32_t Milliseconds) override {
    return FSPlatformWaitForMultipleObjects(Count, pHandles, Milliseconds);
  }
  FS_HANDLE ThreadCreate(FS_THREAD_ROUTINE pRoutine, void* pParameter) override {
    return FSPlatformThreadCreate(pRoutine, pParameter);
  }
};
