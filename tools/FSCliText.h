// Texts that the tool's commands share.
#pragma once

#include <cstdint>
#include <string>

// "0x" and Digits upper-case hexadecimal digits.
std::string FSCliHex(uint32_t Value, int Digits);

// The kind of a device, from its FS_DEVICE_TYPE.
const char* FSCliKindName(int32_t DeviceType);
