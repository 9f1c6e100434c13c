// How many records a second the output thread writes to a device that
// accepts every report at once, beside the bare baseline queue writing to the
// same device. Each iteration submits a batch and waits until the device has
// taken all of it.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "FSBenchBareQueue.h"
#include "transport/FSThreadOutputHandler.h"
#include "transport/IFSCmdUsbHid.h"

namespace {

constexpr int kBatch = 10000;

// Accepts every report at once and counts them.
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
    benchmark::DoNotOptimize(Command.u.Raw[1]);
    // Only the last record of a batch wakes the waiter.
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
void PrivateBatches(benchmark::State& State, FSInstantDevice& Device, FSubmit Submit) {
  FS_HID_COMMAND Command;
  std::memset(&Command, 0, sizeof(Command));
  long Batches = 0;
  for (auto _ : State) {
    for (int i = 0; i < kBatch; ++i) {
      Command.u.Raw[1] = i == kBatch - 1 ? 1 : 0;
      Command.u.Raw[2] = static_cast<uint8_t>(i);
      Submit(&Command);
    }
    Device.BatchWait(++Batches);
  }
  State.SetItemsProcessed(State.iterations() * kBatch);
}

void BM_BareQueueThroughput(benchmark::State& State) {
  FSInstantDevice Device;
  FSBenchBareQueue Queue([&](const FS_HID_COMMAND& Command) {
    FS_HID_COMMAND Copy = Command;
    Device.Write(&Copy, 64, nullptr, nullptr);
  });
  PrivateBatches(State, Device, [&](const FS_HID_COMMAND* pCommand) { Queue.Submit(pCommand); });
}
BENCHMARK(BM_BareQueueThroughput)->UseRealTime();

void BM_OutputThreadThroughput(benchmark::State& State) {
  FSInstantDevice Device;
  FSThreadOutputHandler Handler;
  Handler.Start(nullptr, &Device);
  PrivateBatches(State, Device,
                 [&](const FS_HID_COMMAND* pCommand) { Handler.HidCommandSubmit(pCommand); });
  Handler.WaitStop();
}
BENCHMARK(BM_OutputThreadThroughput)->UseRealTime();

}  // namespace
