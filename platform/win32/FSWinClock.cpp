// The clock and sleep on the Win32 calls.
#include "../FSPlatformClock.h"

#include "FSWinApi.h"

uint64_t FSPlatformTickCountGet() { return GetTickCount64(); }

void FSPlatformSleep(uint32_t Milliseconds) { Sleep(Milliseconds); }
