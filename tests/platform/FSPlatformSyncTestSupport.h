// Threads and events for tests of the platform layer: handles closed on
// destruction, so that a failed assertion leaks nothing.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/FSPlatformSync.h"

namespace FSPlatformTest {

// Long enough never to end a wait that is meant to succeed.
constexpr uint32_t kLongWait = 10000;
// For a wait that is meant to time out: the result code is what counts.
constexpr uint32_t kShortWait = 30;

// A platform thread running a std::function; the handle is closed on
// destruction, after the thread has been waited for.
class FSTestThread {
 public:
  explicit FSTestThread(std::function<uint32_t()> Body)
      : m_pBody(new std::function<uint32_t()>(std::move(Body))) {
    m_hThread = FSPlatformThreadCreate(&FSTestThread::PrivateRun, m_pBody.get());
  }
  ~FSTestThread() {
    if (m_hThread != nullptr) {
      EXPECT_EQ(FS_SYS_WAIT_OBJECT_0, FSPlatformWaitForSingleObject(m_hThread, kLongWait));
      FSPlatformHandleClose(m_hThread);
    }
  }
  FS_HANDLE Handle() const { return m_hThread; }

 private:
  static uint32_t PrivateRun(void* pParameter) {
    return (*static_cast<std::function<uint32_t()>*>(pParameter))();
  }
  std::unique_ptr<std::function<uint32_t()>> m_pBody;
  FS_HANDLE m_hThread = nullptr;
};

// An event handle closed on destruction.
class FSTestEvent {
 public:
  FSTestEvent(bool bManualReset, bool bInitialState)
      : m_hEvent(FSPlatformEventCreate(bManualReset, bInitialState)) {}
  ~FSTestEvent() { FSPlatformHandleClose(m_hEvent); }
  FSTestEvent(const FSTestEvent&) = delete;
  FSTestEvent& operator=(const FSTestEvent&) = delete;
  operator FS_HANDLE() const { return m_hEvent; }

 private:
  FS_HANDLE m_hEvent;
};

}  // namespace FSPlatformTest
