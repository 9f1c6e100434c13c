// The baseline the output queue is measured against: a bare mutex, a copy of
// the 64-byte record into a deque and a condition-variable notify, drained
// one record at a time by a thread of its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "transport/FSHidCommand.h"

class FSBenchBareQueue {
 public:
  // The draining thread starts at once unless bStart is false (then Start).
  explicit FSBenchBareQueue(std::function<void(const FS_HID_COMMAND&)> Sink, bool bStart = true)
      : m_Sink(std::move(Sink)) {
    if (bStart) Start();
  }
  ~FSBenchBareQueue() {
    {
      std::lock_guard<std::mutex> Lock(m_Mutex);
      m_bStop = true;
    }
    m_Changed.notify_one();
    if (m_Thread.joinable()) m_Thread.join();
  }
  void Start() { m_Thread = std::thread([this] { PrivateRun(); }); }

  void Submit(const FS_HID_COMMAND* pCommand) {
    {
      std::lock_guard<std::mutex> Lock(m_Mutex);
      m_Queue.push_back(*pCommand);
    }
    m_Changed.notify_one();
  }

 private:
  void PrivateRun() {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    for (;;) {
      m_Changed.wait(Lock, [&] { return m_bStop || !m_Queue.empty(); });
      if (m_Queue.empty()) return;
      const FS_HID_COMMAND Command = m_Queue.front();
      m_Queue.pop_front();
      Lock.unlock();
      m_Sink(Command);
      Lock.lock();
    }
  }

  std::function<void(const FS_HID_COMMAND&)> m_Sink;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<FS_HID_COMMAND> m_Queue;
  bool m_bStop = false;
  std::thread m_Thread;
};
