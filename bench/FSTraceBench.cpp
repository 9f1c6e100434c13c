// A masked trace call beside an empty out-of-line call: tracing sits on
// every path, so with its category masked out it must cost no more than a
// call that does nothing.
#include <benchmark/benchmark.h>

#include "common/FSTrace.h"

namespace {

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void PrivateEmptyCall(uint32_t Category, const char* Format, int Value) {
  benchmark::DoNotOptimize(Category);
  benchmark::DoNotOptimize(Format);
  benchmark::DoNotOptimize(Value);
}

void BM_EmptyOutOfLineCall(benchmark::State& State) {
  int Value = 0;
  for (auto _ : State) {
    PrivateEmptyCall(0x40, "Buffer.u.Raw = %02x\n", Value);
    ++Value;
  }
}
BENCHMARK(BM_EmptyOutOfLineCall);

void BM_TraceMasked(benchmark::State& State) {
  FSTraceMaskGet();  // chosen here, not in the loop
  FSTraceDetail::g_TraceMask.store(0, std::memory_order_relaxed);
  int Value = 0;
  for (auto _ : State) {
    FSTrace(0x40, "Buffer.u.Raw = %02x\n", Value);
    benchmark::ClobberMemory();
    ++Value;
  }
}
BENCHMARK(BM_TraceMasked);

}  // namespace

