#include "FSTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "../platform/FSPlatform.h"
#include "../platform/FSWideString.h"

namespace {

constexpr size_t FS_TRACE_BUFFER_LENGTH = 1024;

// To the backend in use at this call, held for the call: a backend
// installed meanwhile takes the next line.
void PrivateDebugWrite(const char* pNarrow) {
  const std::shared_ptr<IFSPlatformBackend> pBackend = FSPlatform::BackendGet();
  IFSPlatformDebugOutput& Output = pBackend->DebugOutput();
  FS_WCHAR Wide[FS_TRACE_BUFFER_LENGTH];
  size_t Length = 0;
  for (; pNarrow[Length] != '\0'; ++Length) {
    const unsigned char Byte = static_cast<unsigned char>(pNarrow[Length]);
    if (Byte >= 0x80) {
      // Not plain ASCII: convert the whole text properly.
      const FSWString Converted = FSWideFromUtf8(pNarrow);
      const size_t Count = Converted.size() < FS_TRACE_BUFFER_LENGTH - 1
                               ? Converted.size()
                               : FS_TRACE_BUFFER_LENGTH - 1;
      std::memcpy(Wide, Converted.data(), Count * sizeof(FS_WCHAR));
      Wide[Count] = 0;
      Output.DebugStringWrite(Wide);
      return;
    }
    Wide[Length] = static_cast<FS_WCHAR>(Byte);
  }
  Wide[Length] = 0;
  Output.DebugStringWrite(Wide);
}

// Guards the choice and every reload; the mask itself is read without it.
std::mutex g_MaskMutex;
std::atomic<bool> g_bMaskChosen{false};
// Set on the thread that is choosing the mask: what it traces meanwhile is
// dropped, as the mask is not known yet.
thread_local bool t_bMaskChoosing = false;

// Lock held: loads the mask and puts it in force.
uint32_t PrivateMaskLoadLocked() {
  t_bMaskChoosing = true;
  const uint32_t Mask = FSTraceMaskLoad();
  t_bMaskChoosing = false;
  FSTraceDetail::g_TraceMask.store(Mask, std::memory_order_relaxed);
  g_bMaskChosen.store(true, std::memory_order_release);
  return Mask;
}

uint32_t PrivateMaskInForce() {
  if (g_bMaskChosen.load(std::memory_order_acquire))
    return FSTraceDetail::g_TraceMask.load(std::memory_order_relaxed);
  if (t_bMaskChoosing) return 0;
  std::lock_guard<std::mutex> Lock(g_MaskMutex);
  if (g_bMaskChosen.load(std::memory_order_relaxed))
    return FSTraceDetail::g_TraceMask.load(std::memory_order_relaxed);
  return PrivateMaskLoadLocked();
}

}  // namespace

namespace FSTraceDetail {

std::atomic<uint32_t> g_TraceMask{0xFFFFFFFFu};

void PrivateTraceWrite(uint32_t Category, const char* Format, ...) {
  if ((Category & PrivateMaskInForce()) == 0) return;
  char Narrow[FS_TRACE_BUFFER_LENGTH];
  va_list Args;
  va_start(Args, Format);
  // A longer message is cut to the buffer, never dropped.
  const int Written = std::vsnprintf(Narrow, sizeof(Narrow), Format, Args);
  va_end(Args);
  if (Written < 0) return;
  PrivateDebugWrite(Narrow);
}

}  // namespace FSTraceDetail

uint32_t FSTraceMaskLoad() {
  const std::shared_ptr<IFSPlatformBackend> pBackend = FSPlatform::BackendGet();
  IFSPlatformRegistry& Registry = pBackend->Registry();
  FS_HKEY hKey = nullptr;
  if (Registry.KeyOpen(FS_SYS_HKEY_LOCAL_MACHINE, FS_WTEXT("SOFTWARE\\Raduvid Rezev AG"), 0,
                       FS_SYS_KEY_QUERY_VALUE | FS_SYS_KEY_WOW64_32KEY,
                       &hKey) != FS_SYS_ERROR_SUCCESS) {
    return 0;
  }
  uint32_t Value = 0;
  uint32_t Size = sizeof(Value);
  const uint32_t Status =
      Registry.ValueQuery(hKey, FS_WTEXT("DebugLevelUnifiedSdk"), nullptr, &Value, &Size);
  Registry.KeyClose(hKey);
  if (Status != FS_SYS_ERROR_SUCCESS) return 0;
  if (Value != 0) FSTraceBannerPrint();
  return Value;
}

void FSTraceBannerPrint() {
  static const char kRule[] = "+--------------------------------------------------------~\n";
  static_assert(sizeof(kRule) == 1 + 56 + 1 + 1 + 1, "a plus sign, 56 hyphens, a tilde");
  char Version[FS_TRACE_BUFFER_LENGTH];
  std::snprintf(Version, sizeof(Version), "| Version: %s  Built: %s %s\n", "3.3", __DATE__,
                __TIME__);
  PrivateDebugWrite(kRule);
  PrivateDebugWrite("| RADUVID SDK-FFB Base\n");
  PrivateDebugWrite(Version);
  PrivateDebugWrite(kRule);
}

uint32_t FSTraceMaskGet() { return PrivateMaskInForce(); }

uint32_t FSTraceMaskReload() {
  std::lock_guard<std::mutex> Lock(g_MaskMutex);
  return PrivateMaskLoadLocked();
}

uint64_t TimeStampMicrosecondsGet() {
  return FSPlatform::BackendGet()->Clock().TickCountGet() * 1000u;
}

void SleepMilliseconds(uint32_t Milliseconds) {
  FSPlatform::BackendGet()->Clock().Sleep(Milliseconds);
}
