/*
 * Formats numbers and device types as the short texts the tool prints.
 */
#include "FSCliText.h"

#include <cstdio>

#include "../discovery/FSDeviceTypes.h"

std::string FSCliHex(uint32_t Value, int Digits) {
  char Text[16];
  // Digits is a minimum width: 0x1A with 4 gives 0x001A.
  std::snprintf(Text, sizeof(Text), "0x%0*X", Digits, Value);
  return Text;
}

const char* FSCliKindName(int32_t DeviceType) {
  switch (DeviceType) {
    case FS_DEVICE_TYPE_WHEELBASE: return "wheel base";
    case FS_DEVICE_TYPE_PEDALS: return "pedals";
    case FS_DEVICE_TYPE_SHIFTER: return "shifter";
    case FS_DEVICE_TYPE_HANDBRAKE: return "handbrake";
    default: return "unknown";
  }
}
