#include "transport/FSThreadOutputHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/FSTrace.h"
#include "support/FSSimFixture.h"
#include "transport/IFSCmdUsbHid.h"

namespace {

constexpr auto kTimeout = std::chrono::seconds(10);

FS_HID_COMMAND Command(uint8_t b0, uint8_t b1, uint8_t b2 = 0) {
  FS_HID_COMMAND Record;
  std::memset(&Record, 0, sizeof(Record));
  Record.u.Raw[0] = b0;
  Record.u.Raw[1] = b1;
  Record.u.Raw[2] = b2;
  Record.u.Raw[63] = 0xEE;
  return Record;
}

// Whether Condition comes to hold within the time-out, asked again every
// millisecond: for a state that nothing signals.
bool ConditionWait(const std::function<bool()>& Condition) {
  const auto End = std::chrono::steady_clock::now() + kTimeout;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() >= End) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Submit(FSThreadOutputHandler& Handler, uint8_t b0, uint8_t b1, uint8_t b2 = 0) {
  const FS_HID_COMMAND Record = Command(b0, b1, b2);
  EXPECT_EQ(0, Handler.HidCommandSubmit(&Record));
}

// A device that takes every record at once and remembers it. Writes can be
// held at a gate, and made to fail.
class FSFakeChannel : public IFSCmdUsbHid {
 public:
  bool HidSendCommand(const FS_HID_COMMAND*) override { return false; }
  bool Write(FS_HID_COMMAND* pBuffer, uint32_t Length, uint32_t* pWritten,
             FS_OVERLAPPED* pOverlapped) override {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    m_bInWrite = true;
    m_Changed.notify_all();
    m_Changed.wait(Lock, [&] { return !m_bGateClosed; });
    m_bInWrite = false;
    m_Written.push_back(*pBuffer);
    m_Lengths.push_back(Length);
    m_bOverlappedSeen = m_bOverlappedSeen || pOverlapped != nullptr;
    pBuffer->u.Raw[0] = 0x01;  // as the channel frames an ordinary record
    if (pWritten) *pWritten = m_bFail ? 0 : 8;
    m_Changed.notify_all();
    return !m_bFail;
  }
  bool Read(uint8_t*, uint32_t, uint32_t*, FS_OVERLAPPED*, uint32_t) override { return false; }
  int32_t QueryInterface(int32_t, void*, void**) override { return 0; }
  int32_t Reserved(uint32_t) override { return 0; }
  void Destroy() override {}

  bool WrittenWait(size_t Count) {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    return m_Changed.wait_for(Lock, kTimeout, [&] { return m_Written.size() >= Count; });
  }
  bool InWriteWait() {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    return m_Changed.wait_for(Lock, kTimeout, [&] { return m_bInWrite; });
  }
  void GateSet(bool bClosed) {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_bGateClosed = bClosed;
    m_Changed.notify_all();
  }
  void FailSet(bool bFail) {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_bFail = bFail;
  }
  std::vector<FS_HID_COMMAND> Written() {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Written;
  }
  std::vector<uint32_t> Lengths() {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Lengths;
  }
  bool OverlappedSeen() {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_bOverlappedSeen;
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<FS_HID_COMMAND> m_Written;
  std::vector<uint32_t> m_Lengths;
  bool m_bGateClosed = false;
  bool m_bInWrite = false;
  bool m_bFail = false;
  bool m_bOverlappedSeen = false;
};

typedef FSSimFixture FSThreadOutputHandlerTest;

TEST_F(FSThreadOutputHandlerTest, RecordsSubmittedBeforeTheStartAreAllWrittenInOrder) {
  FSFakeChannel Channel;
  FSThreadOutputHandler Handler;
  for (int i = 0; i < 300; ++i) Submit(Handler, 0, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8));
  EXPECT_EQ(300u, Handler.CommandCountGet());
  ASSERT_TRUE(Handler.Start(nullptr, &Channel));
  ASSERT_TRUE(Channel.WrittenWait(300));
  const std::vector<FS_HID_COMMAND> Written = Channel.Written();
  ASSERT_EQ(300u, Written.size());
  for (int i = 0; i < 300; ++i) {
    const FS_HID_COMMAND Expected = Command(0, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8));
    EXPECT_EQ(0, std::memcmp(&Expected, &Written[i], sizeof(FS_HID_COMMAND))) << i;
  }
  // Each record is handed over whole, as 64 bytes, without an overlapped record.
  for (uint32_t Length : Channel.Lengths()) EXPECT_EQ(64u, Length);
  EXPECT_FALSE(Channel.OverlappedSeen());
  Handler.WaitStop();
  EXPECT_FALSE(Handler.IsRunning());
}

TEST_F(FSThreadOutputHandlerTest, TenIdenticalRecordsAreWrittenTenTimesAndFailuresAreNotRetried) {
  FSFakeChannel Channel;
  FSThreadOutputHandler Handler;
  ASSERT_TRUE(Handler.Start(nullptr, &Channel));
  for (int i = 0; i < 10; ++i) Submit(Handler, 0, 0x42);
  ASSERT_TRUE(Channel.WrittenWait(10));

  Channel.FailSet(true);
  Submit(Handler, 0, 0x43);
  Submit(Handler, 0, 0x44);
  ASSERT_TRUE(Channel.WrittenWait(12));
  Handler.WaitStop();
  const std::vector<FS_HID_COMMAND> Written = Channel.Written();
  ASSERT_EQ(12u, Written.size());  // each failed record tried once, then dropped
  for (int i = 0; i < 10; ++i) EXPECT_EQ(0x42, Written[i].u.Raw[1]);
  EXPECT_EQ(0x43, Written[10].u.Raw[1]);
  EXPECT_EQ(0x44, Written[11].u.Raw[1]);
  EXPECT_EQ(0u, Handler.CommandCountGet());
}

TEST_F(FSThreadOutputHandlerTest, AStopIsSeenOnlyAfterTheDrainTakesWhatArrivedMeanwhile) {
  FSFakeChannel Channel;
  FSThreadOutputHandler Handler;
  ASSERT_TRUE(Handler.Start(nullptr, &Channel));
  Channel.GateSet(true);
  Submit(Handler, 0, 1);
  ASSERT_TRUE(Channel.InWriteWait());  // the thread holds record 1 at the gate
  Submit(Handler, 0, 2);
  Submit(Handler, 0, 3);

  std::thread Stopper([&] { Handler.WaitStop(); });
  // WaitStop asks the thread to end before its Wait takes the thread from
  // the handler, which then holds no running thread. With record 1 still at
  // the gate, that shows the stop was asked for during the drain.
  EXPECT_TRUE(ConditionWait([&] { return !Handler.IsRunning(); }));
  EXPECT_TRUE(Channel.InWriteWait());
  Channel.GateSet(false);
  Stopper.join();
  EXPECT_FALSE(Handler.IsRunning());
  const std::vector<FS_HID_COMMAND> Written = Channel.Written();
  ASSERT_EQ(3u, Written.size());
  EXPECT_EQ(3, Written[2].u.Raw[1]);
}

TEST_F(FSThreadOutputHandlerTest, RecordsQueuedWhileTheThreadDoesNotRunStayUnsentUntilFreed) {
  FSFakeChannel Channel;
  {
    FSThreadOutputHandler Handler;
    Submit(Handler, 0, 1);
    Handler.WaitStop();  // never started: nothing to stop
    EXPECT_EQ(1u, Handler.CommandCountGet());
  }
  {
    FSThreadOutputHandler Handler;
    ASSERT_TRUE(Handler.Start(nullptr, &Channel));
    Handler.WaitStop();
    for (int i = 0; i < 3; ++i) Submit(Handler, 0, static_cast<uint8_t>(10 + i));
    EXPECT_EQ(3u, Handler.CommandCountGet());
    // Freed unsent when the handler goes; the sanitizer build checks for leaks.
  }
  EXPECT_TRUE(Channel.Written().empty());

  // The thread resets its stop request on the way out, so it could run again.
  FSThreadOutputHandler Handler;
  ASSERT_TRUE(Handler.Start(nullptr, &Channel));
  Handler.WaitStop();
  Submit(Handler, 0, 7);
  ASSERT_TRUE(Handler.Start(nullptr, &Channel));
  ASSERT_TRUE(Channel.WrittenWait(1));
  EXPECT_EQ(7, Channel.Written()[0].u.Raw[1]);
}

TEST_F(FSThreadOutputHandlerTest, TracesTheRecordsQueuedAndSentAndTheLifecycle) {
  TraceMaskSet(FS_TRACE_FLOW | FS_TRACE_HID_RAW);
  FSFakeChannel Channel;
  {
    FSThreadOutputHandler Handler;
    ASSERT_TRUE(Handler.Start(nullptr, &Channel));
    FS_HID_COMMAND Record = Command(0x00, 0xA1, 0xB2);
    Record.u.Raw[7] = 0x7F;
    Handler.HidCommandSubmit(&Record);
    ASSERT_TRUE(Channel.WrittenWait(1));
    Handler.WaitStop();
  }
  const std::vector<std::string> Expected = {
      "FSThreadOutputHandler::Start >>\n",
      "FSThreadOutputHandler::Start <<\n",
      "< FSThreadOutputHandler::HidCommandSubmit Insert : 0x00 0xa1 0xb2 0x00 0x00 0x00 0x00 0x7f\n",
      // Byte 0 as Write left it.
      "FSThreadOutputHandler::Run SENT 0x01 0xa1 0xb2 0x00 0x00 0x00 0x00 0x7f\n",
      "FSThreadOutputHandler::WaitStop >>\n",
      "FSThreadOutputHandler::Run exited <<\n",
      "FSThreadOutputHandler::WaitStop <<\n",
      "FSThreadOutputHandler::~FSThreadOutputHandler >>\n",
      "FSThreadOutputHandler::~FSThreadOutputHandler <<\n",
  };
  // The stopping thread's first line may come before or after the output
  // thread's SENT line; everything else is in one order.
  std::vector<std::string> Lines = TraceLines();
  const auto Stop = std::find(Lines.begin(), Lines.end(), Expected[4]);
  ASSERT_NE(Lines.end(), Stop);
  ASSERT_LT(Stop - Lines.begin(), 5);
  Lines.erase(Stop);
  Lines.insert(Lines.begin() + 4, Expected[4]);
  EXPECT_EQ(Expected, Lines);
}

TEST_F(FSThreadOutputHandlerTest, DestructionStopsARunningThread) {
  FSFakeChannel Channel;
  auto pHandler = std::make_unique<FSThreadOutputHandler>();
  ASSERT_TRUE(pHandler->Start(nullptr, &Channel));
  Submit(*pHandler, 0, 9);
  ASSERT_TRUE(Channel.WrittenWait(1));
  pHandler.reset();
  EXPECT_EQ(1u, Channel.Written().size());
}

}  // namespace
