/*
 * Runs the input handler's thread against a simulated base and checks how reports reach their
 * receivers and how the thread is stopped. A test opens a channel and a handler, usually waits
 * until the thread's read is pending, then queues reports, writes the trigger or disturbs the
 * device. Results come from the recorded receiver calls, the world's read and write logs and the
 * trace lines. The stop tests go from an answered trigger through a cancelled read to a closed
 * read handle, within time bounds. The handler has to go before the channel it reads through.
 */
#include "transport/FSThreadInputHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/FSTrace.h"
#include "support/FSSimFixture.h"
#include "transport/FSWinCmdUsbHid.h"

namespace {

// For waits on something that is expected to happen; the full time passes only when the test is
// about to fail.
constexpr uint32_t kWaitMs = 10000;
// How long a stop may take at most: the wait for the base's answer, then a
// cancel, with room for a slow (sanitizer) build.
constexpr uint32_t kStopBoundMs = FSThreadInputHandler::FS_INPUT_STOP_ANSWER_TIMEOUT_MS + 4000;
constexpr int kCol = FS_SIM_COLLECTION_EXTENDED;

// The channel is given up through its own Destroy instead of delete, so unique_ptr needs this
// deleter.
struct FSChannelDestroy {
  void operator()(FSWinCmdUsbHid* pChannel) const { pChannel->Destroy(); }
};
typedef std::unique_ptr<FSWinCmdUsbHid, FSChannelDestroy> FSChannelPtr;

// Both receivers; remembers every call in order.
class FSReceivers : public IFSTuningMenuReceiver, public IFSItmReceiver {
 public:
  struct FSCall {
    std::string Kind;
    std::vector<uint8_t> Bytes;
    bool operator==(const FSCall& Other) const {
      return Kind == Other.Kind && Bytes == Other.Bytes;
    }
  };

  void DataReportArrived(const uint8_t* pData) override {
    // Tuning menu data arrives without the two header bytes, so 62 bytes are copied here; the
    // other two calls get the whole 64-byte report.
    PrivateAdd("data", pData, FS_TUNING_MENU_DATA_LENGTH);
  }
  void RequestArrived(const uint8_t* pReport) override {
    PrivateAdd("request", pReport, FS_INPUT_REPORT_LENGTH);
  }
  void AnalysisPageChanged(const uint8_t* pReport) override {
    PrivateAdd("page", pReport, FS_INPUT_REPORT_LENGTH);
  }
  bool CallsWait(size_t Count) {
    // The count is tested under the lock and before the first sleep, so calls that arrived earlier
    // are not missed. False means that fewer than Count calls came within kWaitMs.
    std::unique_lock<std::mutex> Lock(m_Mutex);
    return m_Changed.wait_for(Lock, std::chrono::milliseconds(kWaitMs),
                              [&] { return m_Calls.size() >= Count; });
  }
  std::vector<FSCall> Calls() {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Calls;
  }

 private:
  void PrivateAdd(const char* pKind, const uint8_t* pBytes, size_t Size) {
    // Called on the handler's thread while the test thread may be reading, hence the lock. The
    // bytes are copied, so nothing here depends on the report buffer outliving the call.
    std::lock_guard<std::mutex> Lock(m_Mutex);
    m_Calls.push_back(FSCall{pKind, std::vector<uint8_t>(pBytes, pBytes + Size)});
    m_Changed.notify_all();
  }

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<FSCall> m_Calls;
};

// Byte 0 is 0xFF, byte 1 selects the receiver call, and the other 62 bytes carry Fill, which lets
// a test tell reports apart.
std::vector<uint8_t> Report(uint8_t Kind, uint8_t Fill) {
  std::vector<uint8_t> Bytes(64, Fill);
  Bytes[0] = 0xFF;
  Bytes[1] = Kind;
  return Bytes;
}

// Runs Body on a thread of its own; true when it returned within the time.
// A body that never returns fails the test by the test run's time-out.
bool ReturnsWithin(const std::function<void()>& Body, uint32_t Milliseconds) {
  std::mutex Mutex;
  std::condition_variable Done;
  bool bDone = false;
  std::thread Runner([&] {
    Body();
    std::lock_guard<std::mutex> Lock(Mutex);
    bDone = true;
    Done.notify_all();
  });
  bool bInTime = false;
  {
    std::unique_lock<std::mutex> Lock(Mutex);
    bInTime = Done.wait_for(Lock, std::chrono::milliseconds(Milliseconds), [&] { return bDone; });
  }
  // Joined even when the time ran out, since the thread uses this function's locals by reference.
  // bInTime was settled before, so a late end still answers false.
  Runner.join();
  return bInTime;
}

class FSThreadInputHandlerTest : public FSSimFixture {
 protected:
  void SetUp() override {
    FSSimFixture::SetUp();
    m_Base = m_pWorld->DeviceAdd(0x0006);
  }
  // The trace mask is set before any thread runs; what opening traced is
  // cleared.
  void Open(uint32_t TraceMask = 0) {
    if (TraceMask != 0) TraceMaskSet(TraceMask);
    m_pChannel.reset(new FSWinCmdUsbHid(nullptr, m_pWorld->InterfacePathGet(m_Base, 1).c_str(), true));
    m_pHandler.reset(new FSThreadInputHandler());
    TraceClear();
  }
  void TearDown() override {
    // The thread must have ended before the base class swaps the world and clears its logs.
    Release();
    FSSimFixture::TearDown();
  }
  // As the device's final Release does it: stop the handler, then destroy
  // the channel.
  void Release() {
    // The null checks let TearDown repeat this after a test has already called it. The handler
    // goes first, because its thread still reads through the channel.
    if (m_pHandler) {
      m_pHandler->ExitRequest();
      m_pHandler->WaitStop();
    }
    m_pHandler.reset();
    m_pChannel.reset();
  }
  // Starts the handler and waits until its read is blocked.
  void StartReading() {
    ASSERT_TRUE(m_pHandler->Start(m_pChannel.get()));
    ASSERT_TRUE(m_pWorld->ReadPendingWait(m_Base, kCol, kWaitMs));
  }
  // Queues a report and waits until the thread has taken it and reads again.
  void Deliver(const std::vector<uint8_t>& Bytes) {
    ASSERT_TRUE(m_pWorld->InputReportAdd(m_Base, kCol, Bytes));
    // The thread reads again only after it has handed the report on, so once this wait succeeds
    // the receiver's calls can be checked without a further wait.
    ASSERT_TRUE(m_pWorld->ReadPendingWait(m_Base, kCol, kWaitMs));
  }

  int m_Base = -1;
  FSChannelPtr m_pChannel;
  std::unique_ptr<FSThreadInputHandler> m_pHandler;
  FSReceivers m_Receivers;
};

TEST_F(FSThreadInputHandlerTest, EachKindGoesToItsReceiverAndOtherKindsAreIgnored) {
  Open();
  // One object takes both roles, so the calls of both interfaces land in one list and their order
  // is checked too. Of the kinds 7, 3, 0, 5, 2 and 4 sent below, only 3, 5 and 2 may show up.
  m_pHandler->CmdTuningMenuSet(&m_Receivers);
  m_pHandler->CmdItmSet(&m_Receivers);
  StartReading();
  const std::vector<uint8_t> Data = Report(3, 0x31);
  const std::vector<uint8_t> Request = Report(5, 0x51);
  const std::vector<uint8_t> Page = Report(2, 0x21);
  for (const auto& Bytes : {Report(7, 0x71), Data, Report(0, 0x01), Request, Page, Report(4, 0x41)})
    Deliver(Bytes);
  const std::vector<FSReceivers::FSCall> Expected = {
      {"data", std::vector<uint8_t>(Data.begin() + 2, Data.end())},
      {"request", Request},
      {"page", Page},
  };
  EXPECT_EQ(Expected, m_Receivers.Calls());
}

TEST_F(FSThreadInputHandlerTest, AReportWithoutItsReceiverIsDroppedAndTheThreadReadsOn) {
  Open();
  m_pHandler->CmdItmSet(&m_Receivers);  // no tuning menu
  StartReading();
  // 0xAA arrives before the tuning menu is set and 0xCC after both receivers are cleared, so the
  // one recorded call must hold 0xBB.
  Deliver(Report(3, 0xAA));
  EXPECT_TRUE(m_Receivers.Calls().empty());
  m_pHandler->CmdTuningMenuSet(&m_Receivers);
  Deliver(Report(3, 0xBB));
  // Once cleared, a receiver is not called again.
  m_pHandler->CmdTuningMenuSet(nullptr);
  m_pHandler->CmdItmSet(nullptr);
  Deliver(Report(3, 0xCC));
  Deliver(Report(5, 0xCC));
  const std::vector<FSReceivers::FSCall> Calls = m_Receivers.Calls();
  ASSERT_EQ(1u, Calls.size());
  EXPECT_EQ(std::vector<uint8_t>(62, 0xBB), Calls[0].Bytes);
}

TEST_F(FSThreadInputHandlerTest, StartTwiceAnswersTrueBothTimesAndRunsOneThread) {
  Open(FS_TRACE_TUNING_FLOW);
  StartReading();
  // The second start answers true without a second thread: one read is pending, and the trace has
  // its entering line but no leaving one.
  EXPECT_TRUE(m_pHandler->Start(m_pChannel.get()));
  EXPECT_EQ(1, m_pWorld->ReadsPendingGet(m_Base, kCol));
  EXPECT_EQ((std::vector<std::string>{"FSThreadInputHandler::Start >>\n",
                                      "FSThreadInputHandler::Start <<\n",
                                      "FSThreadInputHandler::Start >>\n"}),
            TraceLines());
}

TEST_F(FSThreadInputHandlerTest, ExitRequestOnAHandlerNeverStartedWritesNothing) {
  Open(0xFFFFFFFFu);
  m_pHandler->ExitRequest();
  EXPECT_EQ(std::vector<std::string>{"FSThreadInputHandler::Run ExitRequest >>\n"}, TraceLines());
  EXPECT_TRUE(m_pWorld->WriteLogGet().empty());
  EXPECT_TRUE(ReturnsWithin([&] { m_pHandler->WaitStop(); }, kWaitMs));

  // The request stands: a later start ends after its first read, and
  // hands nothing on.
  m_pHandler->CmdTuningMenuSet(&m_Receivers);
  ASSERT_TRUE(m_pHandler->Start(m_pChannel.get()));
  // The thread sees the standing request only once its read returns, so a report is supplied to
  // complete that read.
  ASSERT_TRUE(m_pWorld->InputReportAdd(m_Base, kCol, Report(3, 0x33)));
  EXPECT_TRUE(m_pHandler->EndWait(kWaitMs));
  EXPECT_TRUE(m_Receivers.Calls().empty());
  EXPECT_TRUE(TraceContains("FSThreadInputHandler::Run Read failed! m_bExitRequested:1\n"));
}

TEST_F(FSThreadInputHandlerTest, TheBaseAnswersTheTriggerWithItsTuningMenuData) {
  Open();
  std::vector<uint8_t> Store(62);
  // The bytes run from 0x80 to 0xBD, all different, so a shifted or cut copy would not compare
  // equal.
  for (size_t i = 0; i < Store.size(); ++i) Store[i] = static_cast<uint8_t>(0x80 + i);
  m_pWorld->TuningMenuDataSet(m_Base, Store);
  m_pHandler->CmdTuningMenuSet(&m_Receivers);
  StartReading();
  // The tuning menu asks for its data with the same report the stop uses.
  FS_HID_COMMAND Trigger = {};
  Trigger.u.Raw[0] = 0xFF;
  Trigger.u.Raw[1] = 0x03;
  Trigger.u.Raw[2] = 0x02;
  ASSERT_TRUE(m_pChannel->Write(&Trigger, 64, nullptr, nullptr));
  ASSERT_TRUE(m_Receivers.CallsWait(1));
  EXPECT_EQ(Store, m_Receivers.Calls()[0].Bytes);
}

TEST_F(FSThreadInputHandlerTest, ExitRequestWritesTheTriggerAndTheAnswerEndsTheThread) {
  Open(0xFFFFFFFFu);
  m_pHandler->CmdTuningMenuSet(&m_Receivers);
  StartReading();
  EXPECT_TRUE(TraceContains("FSThreadInputHandler waiting for input...\n"));
  m_pHandler->ExitRequest();
  EXPECT_TRUE(ReturnsWithin([&] { m_pHandler->WaitStop(); }, kWaitMs));
  EXPECT_FALSE(m_pHandler->IsRunning());

  // The trigger went straight through the first extended handle.
  std::vector<uint8_t> Trigger(64, 0);
  Trigger[0] = 0xFF;
  Trigger[1] = 0x03;
  Trigger[2] = 0x02;
  const std::vector<FS_SIM_WRITE> Writes = m_pWorld->WriteLogGet();
  ASSERT_EQ(1u, Writes.size());
  EXPECT_EQ(kCol, Writes[0].Collection);
  EXPECT_EQ(m_pWorld->OpenLogGet()[1].Handle, Writes[0].Handle);
  EXPECT_EQ(Trigger, Writes[0].Bytes);
  // The answer completed the read; with the stop requested it is not handed on.
  const std::vector<FS_SIM_READ> Reads = m_pWorld->ReadLogGet();
  // A single read in the log also shows that the thread did not read again after the answer.
  ASSERT_EQ(1u, Reads.size());
  EXPECT_TRUE(Reads[0].bSucceeded);
  EXPECT_EQ(0x03, Reads[0].Bytes[1]);
  EXPECT_TRUE(m_Receivers.Calls().empty());
  for (const char* pLine :
       {"FSThreadInputHandler::Run ExitRequest >>\n", "FSThreadInputHandler::Run ExitRequest <<\n",
        "FSThreadInputHandler::Run Read failed! m_bExitRequested:1\n",
        "FSThreadInputHandler::Run exited <<\n", "FSThreadInputHandler::WaitStop >>\n",
        "FSThreadInputHandler::WaitStop <<\n"})
    EXPECT_TRUE(TraceContains(pLine)) << pLine;
  EXPECT_FALSE(TraceContains("cancelling the read"));
}

TEST_F(FSThreadInputHandlerTest, ABaseThatNeverAnswersHasItsReadCancelledAndTheStopReturns) {
  Open(FS_TRACE_FAILURE);
  // The trigger of the stop then gets no report back, so the pending read has to be ended by the
  // cancel after EndWait's 1000 ms.
  m_pWorld->NeverAnswerSet(m_Base, true);
  StartReading();
  EXPECT_TRUE(ReturnsWithin([&] { Release(); }, kStopBoundMs));
  const std::vector<FS_SIM_READ> Reads = m_pWorld->ReadLogGet();
  ASSERT_EQ(1u, Reads.size());
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_OPERATION_ABORTED), Reads[0].Error);
  EXPECT_TRUE(TraceContains(
      "FSThreadInputHandler::WaitStop failed! false == EndWait(1000), cancelling the read\n"));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

TEST_F(FSThreadInputHandlerTest, AnUnpluggedDeviceEndsTheThreadAndTheStopReturnsAtOnce) {
  Open(FS_TRACE_FAILURE);
  StartReading();
  // The read fails without a stop being asked, which the 0 in the trace shows. Release later still
  // tries the trigger; that write fails, but the thread has already ended and nothing is left to
  // cancel.
  m_pWorld->DevicePresentSet(m_Base, false);
  EXPECT_TRUE(m_pHandler->EndWait(kWaitMs));
  EXPECT_TRUE(TraceContains("FSThreadInputHandler::Run Read failed! m_bExitRequested:0\n"));
  EXPECT_TRUE(ReturnsWithin([&] { Release(); }, kStopBoundMs));
  EXPECT_TRUE(TraceContains("FSTuningMenu::DataReportTrigger Write failed!\n"));
  EXPECT_FALSE(TraceContains("cancelling the read"));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

TEST_F(FSThreadInputHandlerTest, DestroyingARunningHandlerStopsItWithinTheBound) {
  Open(FS_TRACE_TUNING_FLOW | FS_TRACE_FAILURE);
  StartReading();
  // No ExitRequest comes first and the channel stays open, so the destructor has to end the read
  // itself; the trace shows it waiting 1000 ms, then cancelling.
  EXPECT_TRUE(ReturnsWithin([&] { m_pHandler.reset(); }, kStopBoundMs));
  EXPECT_EQ(0, m_pWorld->ReadsPendingGet(m_Base, kCol));
  for (const char* pLine : {"FSThreadInputHandler::~FSThreadInputHandler >>\n",
                            "FSThreadInputHandler::~FSThreadInputHandler failed! false == "
                            "EndWait(1000), cancelling the read\n",
                            "FSThreadInputHandler::~FSThreadInputHandler <<\n"})
    EXPECT_TRUE(TraceContains(pLine)) << pLine;
}

// A tuning menu that asks its handler to end from inside its call, as a
// receiver that releases its device does.
class FSEndingReceiver : public IFSTuningMenuReceiver {
 public:
  explicit FSEndingReceiver(FSThreadInputHandler& Handler) : m_Handler(Handler) {}
  void DataReportArrived(const uint8_t*) override {
    m_Handler.ExitRequest();
    // Must not wait for the thread it runs on.
    m_Handler.WaitStop();
    m_bReturned = true;
  }
  // Written on the handler's thread and read on the test's, hence atomic.
  std::atomic<bool> m_bReturned{false};

 private:
  FSThreadInputHandler& m_Handler;
};

TEST_F(FSThreadInputHandlerTest, AnEndAskedOnTheThreadItselfEndsItWhenTheCallReturns) {
  Open(FS_TRACE_FAILURE | FS_TRACE_FLOW);
  FSEndingReceiver Receiver(*m_pHandler);
  m_pHandler->CmdTuningMenuSet(&Receiver);
  StartReading();
  // This one report sets off the call that asks for the end. The read log must then hold just this
  // read, as the thread does not read again once the receiver returns.
  ASSERT_TRUE(m_pWorld->InputReportAdd(m_Base, kCol, Report(3, 0x33)));
  EXPECT_TRUE(m_pHandler->EndWait(kWaitMs));
  EXPECT_TRUE(Receiver.m_bReturned.load());
  EXPECT_TRUE(TraceContains("FSThreadInputHandler::Run exited <<\n"));
  // Nothing was being read: no trigger went out, not even for the stop that
  // follows, since the end was asked before.
  Release();
  EXPECT_TRUE(m_pWorld->WriteLogGet().empty());
  EXPECT_EQ(1u, m_pWorld->ReadLogGet().size());
  EXPECT_FALSE(TraceContains("cancelling the read"));
}

TEST_F(FSThreadInputHandlerTest, AReadThatIgnoresTheCancelHasItsHandleClosedAndTheStopReturns) {
  Open(FS_TRACE_FAILURE);
  m_pWorld->NeverAnswerSet(m_Base, true);
  // Neither an answer nor the cancel ends the read now, which leaves closing its handle as the
  // step that does.
  m_pWorld->ReadsEndSet(m_Base, FS_SIM_READ_END_IGNORE_CANCEL);
  StartReading();
  // Each stage of the stop may use its full time-out, so the bound adds up all three, plus 4000 ms
  // for a slow build.
  constexpr uint32_t kBoundMs = FSThreadInputHandler::FS_INPUT_STOP_ANSWER_TIMEOUT_MS +
                                FSThreadInputHandler::FS_INPUT_STOP_CANCEL_TIMEOUT_MS +
                                FSThreadInputHandler::FS_INPUT_STOP_CLOSE_TIMEOUT_MS + 4000;
  EXPECT_TRUE(ReturnsWithin([&] { Release(); }, kBoundMs));
  const std::vector<FS_SIM_READ> Reads = m_pWorld->ReadLogGet();
  ASSERT_EQ(1u, Reads.size());
  EXPECT_EQ(static_cast<uint32_t>(FS_SYS_ERROR_OPERATION_ABORTED), Reads[0].Error);
  for (const char* pLine :
       {"FSThreadInputHandler::WaitStop failed! false == EndWait(1000), cancelling the read\n",
        "FSThreadInputHandler::WaitStop failed! false == EndWait(500), closing the read handle\n"})
    EXPECT_TRUE(TraceContains(pLine)) << pLine;
  EXPECT_FALSE(TraceContains("the read does not end"));
  EXPECT_EQ(0, m_pWorld->HandlesOpenCountGet());
}

}  // namespace
