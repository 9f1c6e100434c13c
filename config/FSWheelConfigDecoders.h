// The read-only decoders of a wheel base's hardware key: type codes,
// firmware versions, the two configuration words and the 64-byte status
// record "SystemReport". FSWinCmdWheelConfig answers its decoding
// operations with these; they trace under its name.
//
// Every function reads the key afresh through RegistrySettingGet (HKLM,
// 32-bit view) on the given backend, the one the configuration store holds.
// A value that cannot be read is traced (category 0x1) and the function's
// default is used. HardwareKey is relative to HKLM; an empty key reads
// nothing.
#pragma once

#include <cstdint>

#include "../device/FSDeviceInfo.h"
#include "../platform/FSPlatformTypes.h"

class IFSPlatformBackend;

namespace FSWheelConfigDecoders {

// Size of "SystemReport" and the offsets read from it.
constexpr uint32_t FS_SYSTEM_REPORT_SIZE = 64;
enum : uint32_t {
  FS_SYSTEM_REPORT_FIRMWARE_MAIN = 5,
  FS_SYSTEM_REPORT_FIRMWARE_MOTOR = 12,
  FS_SYSTEM_REPORT_FIRMWARE_WQR = 19,
  FS_SYSTEM_REPORT_FIRMWARE_RIM = 26,
  FS_SYSTEM_REPORT_FIRMWARE_MODULE = 33,
  FS_SYSTEM_REPORT_CONFIG_EXT_BIT1 = 45,
  FS_SYSTEM_REPORT_CONFIG_EXT_BIT2 = 46,
  FS_SYSTEM_REPORT_BOOST_KIT = 53,
  FS_SYSTEM_REPORT_TORQUE_LEVEL = 55,
  FS_SYSTEM_REPORT_FEATURE_FLAGS = 56,
};
// "DeviceModule" of the button module; "SystemReport" byte 53 with a boost kit.
constexpr uint32_t FS_DEVICE_MODULE_BUTTON_MODULE = 21;
constexpr uint8_t FS_SYSTEM_REPORT_BOOST_KIT_CONNECTED = 7;

// A packed version a, b, c, d: Major a & 0x3F, Minor b, Revision c, Build d,
// Status a >> 6.
FS_FIRMWARE_VERSION FirmwareVersionUnpack(uint8_t a, uint8_t b, uint8_t c, uint8_t d);

// Always true. Versions come from their registry values; for base types 6
// to 10 a value of 0 means the version is packed in "SystemReport".
bool FirmwareVersionsGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                         FS_WHEEL_BASETYPE BaseType, FS_FIRMWARE_VERSION* pMain,
                         FS_FIRMWARE_VERSION* pMotor, FS_FIRMWARE_VERSION* pWheelQuickRelease,
                         FS_FIRMWARE_VERSION* pSteeringWheel, FS_FIRMWARE_VERSION* pModule);

// Defaults when a value cannot be read: AutoCenterGet false,
// WheelRotationGet 900, DeviceConfigGet -1, ShifterStateGet standard;
// MpsFunctionGet, ClutchBitePointGet, AnalogueClutchPaddleModeGet,
// FeatureFlagsGet and TorqueLevelGet 0.
bool AutoCenterGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey);
int32_t WheelRotationGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey);
int32_t MpsFunctionGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey);
int32_t ClutchBitePointGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey);
int32_t AnalogueClutchPaddleModeGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey);
FS_WHEEL_SWTYPE RimTypeGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                           FS_WHEELTYPE WheelType);
FS_PEDALSTYPE PedalsTypeGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                            uint32_t SystemConfig);
FS_SHIFTERSTATE ShifterStateGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey);
bool IsButtonModuleConnected(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                             FS_WHEEL_SWTYPE SteeringWheelType);
bool IsBoostKitConnected(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                         FS_WHEEL_BASETYPE BaseType);
int32_t FeatureFlagsGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                        FS_WHEELTYPE WheelType);
int32_t TorqueLevelGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey);
int32_t DeviceConfigGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey);
uint16_t DeviceConfigExtGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                            FS_WHEELTYPE WheelType, FS_WHEEL_SWTYPE SteeringWheelType);

}  // namespace FSWheelConfigDecoders
