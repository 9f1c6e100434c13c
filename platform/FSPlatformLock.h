// A recursive lock (a critical section).
#pragma once

class FSPlatformLock {
 public:
  FSPlatformLock();
  ~FSPlatformLock();
  FSPlatformLock(const FSPlatformLock&) = delete;
  FSPlatformLock& operator=(const FSPlatformLock&) = delete;

  // The owning thread may enter again; it leaves as often as it entered.
  void Enter();
  void Leave();

 private:
  void* m_pImpl;
};
