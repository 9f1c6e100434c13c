// The clock and sleep.
#pragma once

#include <cstdint>

// GetTickCount64: milliseconds since an arbitrary start, never decreasing.
uint64_t FSPlatformTickCountGet();

// Sleep.
void FSPlatformSleep(uint32_t Milliseconds);
