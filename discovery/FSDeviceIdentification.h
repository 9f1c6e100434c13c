// What a Raduvid USB product id implies: whether the enumerator recognises
// the device, how a product id is read from an interface path, the kind of
// device, its capability flags, class name, wheel base and pedal model,
// rumble motors and extended HID collections. Also whether a wheel base
// takes 16-bit constant force reports.
//
// Free functions without state. Devices are recognised by the vendor id
// 0x0EB7, carried in ids and paths as "vid_0eb7" followed by "&pid_" and four
// hexadecimal digits.
#pragma once

#include <cstdint>

#include "../device/FSDeviceInfo.h"
#include "../platform/FSPlatformTypes.h"
#include "FSDeviceTypes.h"

namespace FSUtil {
namespace Device {

// DeviceInstanceId is a device instance id as the device information set
// reports it (HID\VID_0EB7&PID_0E03&COL01\...); it is compared without
// regard to case. Answers whether it is a recognised Raduvid device and
// stores in *pIsWheelBase whether it is a wheel base. A wheel base is
// recognised only on its first HID collection: collections 2 and 3 are
// refused (and traced). pIsWheelBase may be null when only the answer is
// wanted.
bool IsRaduvidDevice(FSWString DeviceInstanceId, bool* pIsWheelBase);

// The product id of an interface path (searched as it is, case-sensitive;
// HID interface paths are lower case). 0 for a path that names no known
// product, and for null (traced).
uint16_t GetDevicePIDBySymbolicLinkName(const FS_WCHAR* m_HidSymbolicLink);

// Stores the capability flags (0 for unknown ids) and answers true; false,
// traced, when pDevCapsOut is null.
bool GetDeviceCapsByPID(uint16_t ProductId, FS_DEVICE_CAPS* pDevCapsOut);

// Stores the kind of device and answers true. A null pDeviceTypeOut is
// refused (traced, false) instead of written through.
bool GetDeviceTypeByPID(uint16_t ProductId, FS_DEVICE_TYPE* pDeviceTypeOut);

// The pedal model of a pedal product id; FS_PEDALSTYPE_UNINITIALIZED (0) for
// every other id.
FS_PEDALSTYPE GetPedalsTypeByPID(uint16_t ProductId);

// Stores the wheel base model (FS_WHEELTYPE_UNKNOWN for ids that name none)
// and answers true; false, traced, when pWheelTypeOut is null.
bool GetWheelTypeByPID(uint16_t ProductId, FS_WHEELTYPE* pWheelTypeOut);

// Whether the device has the extended HID collections (and with them the
// tuning menu and in-wheel telemetry).
bool IsDeviceExtSupported(uint16_t ProductId);

// Number of rumble motors: 2 for wheel bases, 0x183B and its aliases, 1 for
// 0x1839, 0 otherwise.
int RumbleMotorsCountGetByPID(uint16_t ProductId);

// Whether the wheel base takes 16-bit constant force reports: not when the
// driver package's "FFB8BitMode" switch is on, else from firmware 664 on.
// FirmwareVersion is Major of the base's main firmware version record.
bool Is16bitConstantForceSupported(int FirmwareVersion);

}  // namespace Device
}  // namespace FSUtil

namespace FSUtilCommon {

// Longest device class name including its terminator, in wide characters:
// the size of the name field of FS_DEVICE_INFO.
constexpr size_t FS_DEVICE_NAME_LENGTH = 512;

// Writes the device class name (terminated, at most FS_DEVICE_NAME_LENGTH
// wide characters) into lpDeviceNameOut and answers true; false, traced,
// when lpDeviceNameOut is null.
bool GetDeviceNameByPID(uint16_t ProductId, FS_WCHAR* lpDeviceNameOut);

}  // namespace FSUtilCommon
