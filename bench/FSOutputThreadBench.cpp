// How many records a second the output thread writes to a device that
// accepts every report at once, beside the bare baseline queue writing to the
// same device:
// - Drain: a batch queued first, then the thread started; timed from the
//   start until the device has the last record. The thread alone.
// - Stream: the thread runs while one submitter queues a batch; timed until
//   the device has the last record. Submitter and thread together.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "FSBenchBareQueue.h"
#include "transport/FSThreadOutputHandler.h"
#include "transport/IFSCmdUsbHid.h"

namespace {

constexpr int kBatch = 100000;

// Accepts every report at once; the last record of a batch (byte 1 = 1)
// wakes the waiter.
class FSInstantDevice : public IFSCmdUsbHid {
 public:
  bool HidSendCommand(const FS_HID_COMMAND*) override { return false; }
  bool Write(FS_HID_COMMAND* pBuffer, uint32_t, uint32_t* pWritten, FS_OVERLAPPED*) override {
    Take(*pBuffer);
    if (pWritten) *pWritten = 8;
    return true;
  }
  bool Read(uint8_t*, uint32_t, uint32_t*, FS_OVERLAPPED*, uint32_t) override { return false; }
  int32_t QueryInterface(int32_t, void*, void**) override { return 0; }
  int32_t Reserved(uint32_t) override { return 0; }
  void Destroy() override {}

  void Take(const FS_HID_COMMAND& Command) {
    benchmark::DoNotOptimize(Command.u.Raw[2]);
    if (Command.u.Raw[1] == 1) {
      std::lock_guard<std::mutex> Lock(m_Mutex);
      ++m_Batches;
      m_Changed.notify_one();
    }
  }
  void BatchWait(long Batches) {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    m_Changed.wait(Lock, [&] { return m_Batches >= Batches; });
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  long m_Batches = 0;
};

template <typename FSubmit>
void PrivateBatchSubmit(FSubmit Submit) {
  FS_HID_COMMAND Command;
  std::memset(&Command, 0, sizeof(Command));
  for (int i = 0; i < kBatch; ++i) {
    Command.u.Raw[1] = i == kBatch - 1 ? 1 : 0;
    Command.u.Raw[2] = static_cast<uint8_t>(i);
    Submit(&Command);
  }
}

double PrivateSecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_BareQueueDrain(benchmark::State& State) {
  for (auto _ : State) {
    FSInstantDevice Device;
    FSBenchBareQueue Queue(
        [&](const FS_HID_COMMAND& Command) {
          FS_HID_COMMAND Copy = Command;
          Device.Write(&Copy, 64, nullptr, nullptr);
        },
        false);
    PrivateBatchSubmit([&](const FS_HID_COMMAND* pCommand) { Queue.Submit(pCommand); });
    const auto Start = std::chrono::steady_clock::now();
    Queue.Start();
    Device.BatchWait(1);
    State.SetIterationTime(PrivateSecondsSince(Start));
  }
  State.SetItemsProcessed(State.iterations() * kBatch);
}
BENCHMARK(BM_BareQueueDrain)->UseManualTime();

void BM_OutputThreadDrain(benchmark::State& State) {
  for (auto _ : State) {
    FSInstantDevice Device;
    FSThreadOutputHandler Handler;
    PrivateBatchSubmit([&](const FS_HID_COMMAND* pCommand) { Handler.HidCommandSubmit(pCommand); });
    const auto Start = std::chrono::steady_clock::now();
    Handler.Start(nullptr, &Device);
    Device.BatchWait(1);
    State.SetIterationTime(PrivateSecondsSince(Start));
    Handler.WaitStop();
  }
  State.SetItemsProcessed(State.iterations() * kBatch);
}
BENCHMARK(BM_OutputThreadDrain)->UseManualTime();

void BM_BareQueueStream(benchmark::State& State) {
  FSInstantDevice Device;
  FSBenchBareQueue Queue([&](const FS_HID_COMMAND& Command) {
    FS_HID_COMMAND Copy = Command;
    Device.Write(&Copy, 64, nullptr, nullptr);
  });
  long Batches = 0;
  for (auto _ : State) {
    PrivateBatchSubmit([&](const FS_HID_COMMAND* pCommand) { Queue.Submit(pCommand); });
    Device.BatchWait(++Batches);
  }
  State.SetItemsProcessed(State.iterations() * kBatch);
}
BENCHMARK(BM_BareQueueStream)->UseRealTime();

void BM_OutputThreadStream(benchmark::State& State) {
  FSInstantDevice Device;
  FSThreadOutputHandler Handler;
  Handler.Start(nullptr, &Device);
  long Batches = 0;
  for (auto _ : State) {
    PrivateBatchSubmit([&](const FS_HID_COMMAND* pCommand) { Handler.HidCommandSubmit(pCommand); });
    Device.BatchWait(++Batches);
  }
  State.SetItemsProcessed(State.iterations() * kBatch);
  Handler.WaitStop();
}
BENCHMARK(BM_OutputThreadStream)->UseRealTime();

}  // namespace
