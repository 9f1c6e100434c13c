// Kinds of device, capability flags and the record a device is built from.
#pragma once

#include <cstdint>

#include "../platform/FSPlatformTypes.h"

enum FS_DEVICE_TYPE : int32_t {
  FS_DEVICE_TYPE_UNKNOWN = 0,
  FS_DEVICE_TYPE_WHEELBASE = 1,
  FS_DEVICE_TYPE_PEDALS = 2,
  FS_DEVICE_TYPE_SHIFTER = 3,
  FS_DEVICE_TYPE_HANDBRAKE = 4,
};

typedef uint32_t FS_DEVICE_CAPS;
enum : uint32_t {
  FS_DEVICE_CAPS_FFB = 0x01,
  FS_DEVICE_CAPS_RUMBLE = 0x02,
  FS_DEVICE_CAPS_SEVEN_SEGMENT = 0x04,
  FS_DEVICE_CAPS_RING_OF_LIGHT = 0x08,
  FS_DEVICE_CAPS_LED_REVS = 0x10,
  FS_DEVICE_CAPS_LED_FLAG = 0x20,
  FS_DEVICE_CAPS_DEVICE_EXT = 0x80,
};

// Copied whole by the device constructors.
struct FS_DEVICE_CREATE_PARAMS {
  FS_WCHAR SymbolicLink[256];  // interface path, terminated, rest zero
  uint16_t ProductId;          // 0 when the path names no known product
};
