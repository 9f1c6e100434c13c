// How long a queued record takes from HidSendCommand until the simulated
// wheel base has it (median and 99th percentile, from the simulator's own
// time stamps), beside the bare baseline queue whose thread writes to the
// same simulated device. One record in flight at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "FSBenchBareQueue.h"
#include "platform/FSPlatform.h"
#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"
#include "transport/FSWinCmdUsbHid.h"

namespace {

// Each iteration submits one record and waits until the write log shows it, so a sample covers the
// submit call, the hand-over to the writing thread and the write itself. Submit must lead to
// exactly one log entry per record, because Logged goes up by one each time.
template <typename FSubmit>
void PrivateLatencies(benchmark::State& State, FSSimWorld& World, FSubmit Submit) {
  FS_HID_COMMAND Command;
  std::memset(&Command, 0, sizeof(Command));
  Command.u.Raw[1] = 0xF8;
  std::vector<double> Latencies;
  // The write log is a ring: only its count grows.
  uint64_t Logged = World.WriteLogCountGet();
  for (auto _ : State) {
    const uint64_t Submitted = World.TimeMicrosecondsGet();
    Submit(&Command);
    uint64_t Taken = Submitted;
    World.WriteLogWait(
        [&](const FS_SIM_WRITE_LOG& Log) {
          // With 5 writes logged before the submit, the wait ends at a count of 6. The newest
          // entry is then this record, since nothing else is in flight.
          if (Log.CountGet() <= Logged) return false;
          Taken = Log.Entries().back().TimeMicroseconds;
          return true;
        },
        10000);
    Latencies.push_back(static_cast<double>(Taken - Submitted));
    ++Logged;
  }
  // Without samples there is no element to index, so no counters are set.
  if (Latencies.empty()) return;
  std::sort(Latencies.begin(), Latencies.end());
  // Both indexes go into the sorted samples: with 200 of them the median is entry 100 and the 99th
  // percentile entry 198.
  State.counters["p50_us"] = Latencies[Latencies.size() / 2];
  State.counters["p99_us"] = Latencies[std::min(Latencies.size() - 1, Latencies.size() * 99 / 100)];
}

std::shared_ptr<FSSimWorld> PrivateWorld() {
  auto pWorld = std::make_shared<FSSimWorld>();
  pWorld->DebugEchoSet(false);
  pWorld->DeviceAdd(0x0006);
  FSSimulation::Install(pWorld);
  return pWorld;
}

void BM_BareQueueLatency(benchmark::State& State) {
  std::shared_ptr<FSSimWorld> pWorld = PrivateWorld();
  IFSPlatformFileIo& Io = pWorld->FileIo();
  FS_HANDLE hMain = Io.FileCreate(pWorld->InterfacePathGet(0, 1).c_str(),
                                  FS_SYS_GENERIC_READ | FS_SYS_GENERIC_WRITE,
                                  FS_SYS_FILE_SHARE_READ | FS_SYS_FILE_SHARE_WRITE,
                                  FS_SYS_OPEN_EXISTING, FS_SYS_FILE_ATTRIBUTE_NORMAL);
  {
    // The inner scope destroys the queue, which joins its thread, before the handle that the sink
    // writes to is closed.
    FSBenchBareQueue Queue([&](const FS_HID_COMMAND& Command) {
      FS_HID_COMMAND Report = Command;
      Report.u.Raw[0] = 0x01;
      uint32_t Written = 0;
      Io.FileWrite(hMain, Report.u.Raw, 8, &Written);
    });
    PrivateLatencies(State, *pWorld, [&](const FS_HID_COMMAND* pCommand) { Queue.Submit(pCommand); });
  }
  Io.FileClose(hMain);
  FSPlatform::BackendInstall(nullptr);
}
// Real time is used because the measuring thread mostly waits while another thread writes; its CPU
// time would leave that wait out.
BENCHMARK(BM_BareQueueLatency)->UseRealTime();

void BM_HidSendCommandLatency(benchmark::State& State) {
  std::shared_ptr<FSSimWorld> pWorld = PrivateWorld();
  FSWinCmdUsbHid* pChannel = new FSWinCmdUsbHid(nullptr, pWorld->InterfacePathGet(0, 1).c_str(), true);
  PrivateLatencies(State, *pWorld,
                   [&](const FS_HID_COMMAND* pCommand) { pChannel->HidSendCommand(pCommand); });
  pChannel->Destroy();
  FSPlatform::BackendInstall(nullptr);
}
BENCHMARK(BM_HidSendCommandLatency)->UseRealTime();

}  // namespace
