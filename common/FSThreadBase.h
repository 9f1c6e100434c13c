// The base of every worker thread: one thread per object, started with a
// handshake and waited for by its owner.
#pragma once

#include <cstdint>

#include "../platform/FSPlatformTypes.h"
#include "FSCriticalSection.h"

class FSThreadBase {
 public:
  // How long Start waits for the new thread's start signal, in real time
  // (a safety bound, not behaviour: see FSPlatformClock.h).
  static constexpr uint32_t FS_THREAD_START_TIMEOUT_MS = 1000;

  FSThreadBase();
  // Does not stop a running thread: a derived class stops its thread in its
  // own destructor first.
  virtual ~FSThreadBase();
  FSThreadBase(const FSThreadBase&) = delete;
  FSThreadBase& operator=(const FSThreadBase&) = delete;

  // Creates the thread through the clock of the backend in use and waits up
  // to FS_THREAD_START_TIMEOUT_MS for it to signal that it runs. False when
  // a thread is already held (that one goes on), when the thread cannot be
  // created (traced with the last error), or when the signal did not come in
  // time; in the last case the thread stays held and may still run.
  bool Start();
  // Waits without time limit for the held thread to end and gives up its
  // handle. False at once when no thread is held.
  bool Wait();
  // Waits up to Milliseconds of real time for the held thread to end,
  // keeping its handle. True when it ended or no thread is held. Meant for
  // the one thread that stops this object, before its Wait.
  bool EndWait(uint32_t Milliseconds);
  // True while the held thread exists and has not ended.
  bool IsRunning();
  // True on this object's own thread (in Run and what it calls), so that
  // a call made there never waits for the thread itself.
  bool IsCurrentThread() const;

  // The thread's body.
  virtual void Run() = 0;

 protected:
  // Guards m_hThread and, in derived classes, the pointers they set in Start.
  FSCriticalSection m_CriticalSection;
  FS_HANDLE m_hThread;
  // Auto-reset; the new thread sets it as its first action.
  FS_HANDLE m_hEventStarted;

 private:
  static uint32_t PrivateThreadRoutine(void* pParameter);
};
