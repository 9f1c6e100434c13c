// Handle values of the simulator's sets and files.
#pragma once

#include <atomic>
#include <cstdint>

#include "../FSPlatformTypes.h"

// Process-wide and never reused, so that a stale handle, or one of another
// world, is always told apart from a live one.
inline FS_HANDLE FSSimHandleNext() {
  static std::atomic<uintptr_t> s_Next{0x51A0000};
  return reinterpret_cast<FS_HANDLE>(s_Next.fetch_add(8));
}
