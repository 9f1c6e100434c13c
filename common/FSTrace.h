// The diagnostic trace, the microsecond clock and the sleep helper.
//
// Every message carries a category; it is written to the debug output of
// the backend in use at the call when the category and the process-wide
// mask share a bit. The mask is read from "DebugLevelUnifiedSdk" under
// HKEY_LOCAL_MACHINE "SOFTWARE\Raduvid Rezev AG" (32-bit view) of the
// backend in use, once, at the first trace (or FSTraceMaskGet): nothing runs
// while the library loads, and a program that installs a simulated world
// before its first traced call gets that world's mask.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__GNUC__)
#define FS_TRACE_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define FS_TRACE_FORMAT(fmt, args)
#endif

// Trace categories.
enum : uint32_t {
  FS_TRACE_FAILURE = 0x1,
  FS_TRACE_FLOW = 0x2,
  FS_TRACE_VALUES = 0x4,
  FS_TRACE_FFB = 0x10,
  FS_TRACE_INPUT_WAIT = 0x21,
  FS_TRACE_HID_RAW = 0x40,
  FS_TRACE_TUNING = 0x20000,
  FS_TRACE_TUNING_FAILURE = 0x20001,
  FS_TRACE_TUNING_FLOW = 0x20002,
  FS_TRACE_TELEMETRY = 0x40000,
  FS_TRACE_TELEMETRY_FAILURE = 0x40001,
  FS_TRACE_TELEMETRY_FLOW = 0x40002,
};

namespace FSTraceDetail {
// The mask in force. Every bit until the mask is chosen, so that the first
// call of any category takes the slow way, which chooses it; constant
// initialised, so nothing runs for it at load.
extern std::atomic<uint32_t> g_TraceMask;
// Tests Category against the chosen mask (choosing it first if need be)
// and writes the message when they share a bit.
void PrivateTraceWrite(uint32_t Category, const char* Format, ...) FS_TRACE_FORMAT(2, 3);
}  // namespace FSTraceDetail

// A masked call costs one load, one test and one branch: nothing is
// formatted before them.
#define FSTrace(Category, ...)                                                        \
  do {                                                                                \
    if ((static_cast<uint32_t>(Category) &                                            \
         FSTraceDetail::g_TraceMask.load(std::memory_order_relaxed)) != 0)            \
      FSTraceDetail::PrivateTraceWrite(static_cast<uint32_t>(Category), __VA_ARGS__); \
  } while (0)

// Reads the mask from the registry of the backend in use and writes the
// banner when it is not 0. Answers the mask.
uint32_t FSTraceMaskLoad();

// Writes the banner, whatever the mask.
void FSTraceBannerPrint();

// The mask in force, chosen first if no trace has chosen it yet.
uint32_t FSTraceMaskGet();

// Loads the mask again (FSTraceMaskLoad) and puts it in force: for tests
// that prepare a registry, and for programs that choose a simulated backend
// after their first trace. Any thread, beside tracing threads: each trace
// sees the old mask or the new one.
uint32_t FSTraceMaskReload();

// Microseconds: the millisecond tick count of the backend in use's clock
// times 1000 (on a simulated world, its clock, manual or not).
uint64_t TimeStampMicrosecondsGet();

// Sleeps the calling thread on the backend in use's clock: on a manual
// simulated clock, until a test steps it past the end.
void SleepMilliseconds(uint32_t Milliseconds);
