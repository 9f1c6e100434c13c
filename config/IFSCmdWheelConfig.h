// A wheel base's configuration as the driver package keeps it: the values of
// the base's hardware key, read afresh on every call, and the switchable
// wheel settings written back there.
#pragma once

#include <cstdint>

#include "../device/FSDeviceInfo.h"
#include "../platform/FSPlatformTypes.h"

// Identifiers of the switchable wheel settings. 1 and 5 are accepted and
// change nothing.
enum FS_WHEEL_SETTING : int32_t {
  FS_WHEEL_SETTING_COMBINED_PEDALS = 2,                // "CombinedPedals"
  FS_WHEEL_SETTING_SHIFTER_PADDLES_TO_SHIFTER_SQ = 3,  // "ShifterPaddlesAs2GS"
  FS_WHEEL_SETTING_LED_STRIPE_STEERING_WHEEL = 4,      // "DisableRevStripe", inverted
  FS_WHEEL_SETTING_PS_TO_PC_MODE_AUTO_SWITCH = 6,      // "PS4ModeAutoSwitch", machine-wide
  FS_WHEEL_SETTING_CSWV2_COMPATIBILITY = 7,            // "AllowDudV2Mode"
};

// Size of one mouse settings record.
constexpr uint32_t FS_WHEEL_MOUSE_SETTINGS_SIZE = 14;

// Wheel type, base type and steering wheel type arguments are the fields of
// FS_DEVICE_INFO at 0x414, 0x418 and 0x41C. No operation throws; a value
// that cannot be read gives the operation's default. Callable from any
// thread. The device that owns the object ends it with Destroy.
class IFSCmdWheelConfig {
 public:
  // Wheel type (converted from the driver's code), base type, the low 16
  // bits of "FirmwareVersion" and "SystemConfig". A freshly attached base
  // that has no "WheelType" yet gets one reload and one more read.
  virtual bool SettingsGet(FS_WHEELTYPE* pWheelType, int32_t* pBaseType, uint16_t* pFirmwareVersion,
                           uint32_t* pSystemConfig) = 0;
  // Main, motor, wheel quick release, steering wheel and module firmware.
  // Always true; each record is cleared first.
  virtual bool SettingFirmwareVersionsGet(FS_WHEEL_BASETYPE BaseType, FS_FIRMWARE_VERSION* pMain,
                                          FS_FIRMWARE_VERSION* pMotor,
                                          FS_FIRMWARE_VERSION* pWheelQuickRelease,
                                          FS_FIRMWARE_VERSION* pSteeringWheel,
                                          FS_FIRMWARE_VERSION* pModule) = 0;
  // Stores nothing; answers true.
  virtual bool SettingAutoCenterSet(bool bEnable) = 0;
  virtual bool SettingAutoCenterGet() = 0;
  // The wheel rotation stored when the object was built.
  virtual int32_t SettingWheelRotationInitialGet() = 0;
  // Degrees; 900 when unknown.
  virtual int32_t SettingWheelRotationGet() = 0;
  virtual int32_t SettingMpsFunctionGet() = 0;
  virtual int32_t SettingClutchBitePointGet() = 0;
  virtual int32_t SettingAnalogueClutchPaddleModeGet() = 0;
  // The steering wheel mounted on the base; read only for bases that take one.
  virtual FS_WHEEL_SWTYPE RimTypeGet(FS_WHEELTYPE WheelType) = 0;
  virtual FS_PEDALSTYPE PedalsTypeGet(uint32_t SystemConfig) = 0;
  virtual FS_SHIFTERSTATE ShifterStateGet() = 0;
  // Always true.
  virtual bool StateFlagGet() = 0;
  // hEvent (a platform event) is set once, at the next change of a value in
  // the hardware key; subscribe again for each further change.
  virtual bool RegistryHardwareNotifySubscribe(FS_HANDLE hEvent) = 0;
  virtual bool IsButtonModuleConnected(FS_WHEEL_SWTYPE SteeringWheelType) = 0;
  virtual bool IsBoostKitConnected(FS_WHEEL_BASETYPE BaseType) = 0;
  // The steering range in units of 10 degrees, read through the tuning menu;
  // 108 when it cannot be read. The argument is not used.
  virtual int32_t TuningMenuSenGet(int32_t Unused) = 0;
  virtual int32_t SettingFeatureFlagsGet() = 0;
  virtual int32_t TorqueLevelGet() = 0;
  // "SystemConfig"; -1 when unknown.
  virtual int32_t DeviceConfigGet() = 0;
  virtual uint16_t DeviceConfigExtGet(FS_WHEELTYPE WheelType, FS_WHEEL_SWTYPE SteeringWheelType) = 0;
  // Writes the setting (and its machine-wide copy where the base keeps one)
  // and asks the driver to reload. Unknown identifiers write nothing and
  // still ask for the reload.
  virtual bool SettingEnable(FS_WHEEL_SETTING Setting, bool bEnable, FS_WHEELTYPE WheelType,
                             FS_WHEEL_BASETYPE BaseType) = 0;
  // Where the base keeps a machine-wide copy, that copy wins and the device
  // value is brought in line.
  virtual bool IsSettingEnabled(FS_WHEEL_SETTING Setting, FS_WHEELTYPE WheelType,
                                FS_WHEEL_BASETYPE BaseType) = 0;
  // The mouse settings record of the mounted steering wheel, at most Size
  // bytes; false when the steering wheel has none or the record does not fit.
  virtual bool SettingMouseGet(uint8_t* pBuffer, uint32_t Size) = 0;
  virtual bool SettingMouseSet(const uint8_t* pData, uint32_t Size) = 0;
  // Closes the notification key and deletes the object.
  virtual void Destroy() = 0;

 protected:
  ~IFSCmdWheelConfig() = default;
};
