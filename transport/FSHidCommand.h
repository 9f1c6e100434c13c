// The 64-byte command record that every command interface fills and hands
// to the HID channel.
#pragma once

#include <cstdint>

// Byte 0 = 0xFF: an extended report, written as it is to the extended
// collection. Any other byte 0: an ordinary command; the channel puts its
// report id into byte 0 and writes the first 8 bytes to the main collection.
struct FS_HID_COMMAND {
  union {
    uint8_t Raw[64];
  } u;
};
static_assert(sizeof(FS_HID_COMMAND) == 64, "command record");

constexpr uint8_t FS_HID_COMMAND_EXTENDED = 0xFF;
constexpr uint32_t FS_HID_ORDINARY_REPORT_LENGTH = 8;
constexpr uint32_t FS_HID_EXTENDED_REPORT_LENGTH = 64;
