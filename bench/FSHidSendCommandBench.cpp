// What a command interface pays per record to queue it: HidSendCommand on a
// channel beside the bare baseline queue. Both are drained at once by their
// own thread: the channel's has no device to write to, the baseline's
// discards.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "FSBenchBareQueue.h"
#include "platform/sim/FSSimWorld.h"
#include "platform/sim/FSSimulation.h"
#include "transport/FSWinCmdUsbHid.h"

namespace {

FS_HID_COMMAND PrivateCommand() {
  FS_HID_COMMAND Command;
  std::memset(&Command, 0, sizeof(Command));
  Command.u.Raw[1] = 0xF8;
  Command.u.Raw[2] = 0x09;
  return Command;
}

void BM_BareQueueSubmit(benchmark::State& State) {
  FSBenchBareQueue Queue([](const FS_HID_COMMAND& Command) { benchmark::DoNotOptimize(Command); });
  FS_HID_COMMAND Command = PrivateCommand();
  for (auto _ : State) {
    Queue.Submit(&Command);
    ++Command.u.Raw[3];
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_BareQueueSubmit);

void BM_HidSendCommand(benchmark::State& State) {
  // An empty world: nothing opens, the output thread's writes fail at once.
  FSSimulation::Install(std::make_shared<FSSimWorld>());
  FSWinCmdUsbHid* pChannel = new FSWinCmdUsbHid(nullptr, FS_WTEXT("none"), false);
  FS_HID_COMMAND Command = PrivateCommand();
  for (auto _ : State) {
    pChannel->HidSendCommand(&Command);
    ++Command.u.Raw[3];
  }
  State.SetItemsProcessed(State.iterations());
  pChannel->Destroy();
  FSPlatform::BackendInstall(nullptr);
}
BENCHMARK(BM_HidSendCommand);

}  // namespace
