// The lock object used throughout the module.
#pragma once

class FSPlatformLock;

// A recursive lock. It protects nothing until Initialize has run: every use
// before Initialize, after Delete or after a failed Initialize is traced and
// does nothing. Initialize and Delete belong to the owner's construction and
// destruction; Lock and Unlock may be called from any thread.
class FSCriticalSection {
 public:
  FSCriticalSection();
  // Does not free the lock: Delete must have been called.
  ~FSCriticalSection();
  FSCriticalSection(const FSCriticalSection&) = delete;
  FSCriticalSection& operator=(const FSCriticalSection&) = delete;

  void Initialize();
  void Delete();
  // The holding thread may lock again; it unlocks as often as it locked.
  void Lock();
  void Unlock();

 private:
  FSPlatformLock* m_pCriticalSection;
};

// Holds a critical section for the life of a scope.
class FSCriticalSectionLock {
 public:
  explicit FSCriticalSectionLock(FSCriticalSection& CriticalSection)
      : m_CriticalSection(CriticalSection) {
    m_CriticalSection.Lock();
  }
  ~FSCriticalSectionLock() { m_CriticalSection.Unlock(); }
  FSCriticalSectionLock(const FSCriticalSectionLock&) = delete;
  FSCriticalSectionLock& operator=(const FSCriticalSectionLock&) = delete;

 private:
  FSCriticalSection& m_CriticalSection;
};
