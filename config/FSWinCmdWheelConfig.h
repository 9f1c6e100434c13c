// The wheel base's configuration store: the driver package's per-device
// registry key (the hardware key), found through the filter driver when the
// object is built and read afresh on every query.
//
// The object holds no lock and caches no device value. Settings written
// here go into the hardware key (and, for global-copy bases, into their
// machine-wide copies) and the filter driver is asked to reload them. Every
// filter driver request is bracketed by two reports written at once on the
// device's own HID channel, so that the driver knows which device asks.
//
// Registry, filter driver and clock are those of the device's backend, held
// by the store for its whole life.
#pragma once

#include <cstdint>
#include <memory>

#include "../platform/FSPlatformTypes.h"
#include "IFSCmdWheelConfig.h"

class FSDeviceBaseCommon;
class IFSCmdUsbHid;
class IFSPlatformBackend;

// Length of the hardware key name, in UTF-16 units with the terminator.
constexpr uint32_t FS_REGISTRY_HARDWARE_KEY_NAME_LENGTH = 1024;
// Length of a mouse settings value name buffer.
constexpr uint32_t FS_MOUSE_VALUE_NAME_LENGTH = 512;

class FSWinCmdWheelConfig : public IFSCmdWheelConfig {
 public:
  // Built by the device for wheel bases only. Learns the hardware key (two
  // attempts, with a reload between them) and opens it for notifications.
  explicit FSWinCmdWheelConfig(FSDeviceBaseCommon* pDevice);

  bool SettingsGet(FS_WHEELTYPE* pWheelType, int32_t* pBaseType, uint16_t* pFirmwareVersion,
                   uint32_t* pSystemConfig) override;
  bool SettingFirmwareVersionsGet(FS_WHEEL_BASETYPE BaseType, FS_FIRMWARE_VERSION* pMain,
                                  FS_FIRMWARE_VERSION* pMotor,
                                  FS_FIRMWARE_VERSION* pWheelQuickRelease,
                                  FS_FIRMWARE_VERSION* pSteeringWheel,
                                  FS_FIRMWARE_VERSION* pModule) override;
  bool SettingAutoCenterSet(bool bEnable) override;
  bool SettingAutoCenterGet() override;
  int32_t SettingWheelRotationInitialGet() override;
  int32_t SettingWheelRotationGet() override;
  int32_t SettingMpsFunctionGet() override;
  int32_t SettingClutchBitePointGet() override;
  int32_t SettingAnalogueClutchPaddleModeGet() override;
  FS_WHEEL_SWTYPE RimTypeGet(FS_WHEELTYPE WheelType) override;
  FS_PEDALSTYPE PedalsTypeGet(uint32_t SystemConfig) override;
  FS_SHIFTERSTATE ShifterStateGet() override;
  bool StateFlagGet() override;
  bool RegistryHardwareNotifySubscribe(FS_HANDLE hEvent) override;
  bool IsButtonModuleConnected(FS_WHEEL_SWTYPE SteeringWheelType) override;
  bool IsBoostKitConnected(FS_WHEEL_BASETYPE BaseType) override;
  int32_t TuningMenuSenGet(int32_t Unused) override;
  int32_t SettingFeatureFlagsGet() override;
  int32_t TorqueLevelGet() override;
  int32_t DeviceConfigGet() override;
  uint16_t DeviceConfigExtGet(FS_WHEELTYPE WheelType, FS_WHEEL_SWTYPE SteeringWheelType) override;
  bool SettingEnable(FS_WHEEL_SETTING Setting, bool bEnable, FS_WHEELTYPE WheelType,
                     FS_WHEEL_BASETYPE BaseType) override;
  bool IsSettingEnabled(FS_WHEEL_SETTING Setting, FS_WHEELTYPE WheelType,
                        FS_WHEEL_BASETYPE BaseType) override;
  bool SettingMouseGet(uint8_t* pBuffer, uint32_t Size) override;
  bool SettingMouseSet(const uint8_t* pData, uint32_t Size) override;
  void Destroy() override;

  virtual ~FSWinCmdWheelConfig();

  // Asks the filter driver to re-read the wheel settings. False (traced)
  // when the driver is missing or refuses; no caller acts on it.
  bool ControlDeviceRegistryReload();

  // The hardware key path learned at construction; empty when unknown.
  const FS_WCHAR* RegistryHardwareKeyNameGet() const { return m_RegistryHardwareKeyName; }

  // The mouse settings value name of a steering wheel (button-module byte as
  // in FS_DEVICE_INFO) into a buffer of FS_MOUSE_VALUE_NAME_LENGTH units;
  // false, traced, for steering wheels without mouse settings.
  static bool SettingMouseValueNameGet(FS_WHEEL_SWTYPE SteeringWheelType,
                                       uint8_t ButtonModuleConnected, FS_WCHAR* pName);

 private:
  FSWinCmdWheelConfig(const FSWinCmdWheelConfig&) = delete;
  FSWinCmdWheelConfig& operator=(const FSWinCmdWheelConfig&) = delete;

  void PrivateRegistryHardwareSettingGet();
  bool PrivateRegistryHardwareKeyNameGet();
  void PrivateControlDeviceObjectSet(bool bOpen);
  FSWString PrivateHardwareKey() const;
  // Writes a REG_DWORD; into the hardware key only when it is known.
  bool PrivateHardwareDwordSet(const FS_WCHAR* pName, uint32_t Value);
  bool PrivateHardwareDwordGet(const FS_WCHAR* pName, uint32_t* pValue);
  // The mouse settings value name and whether the base keeps a global copy.
  bool PrivateMouseSettingsTarget(FS_WCHAR* pName, bool* pbGlobalCopy);

  FSDeviceBaseCommon* m_pDevice;
  // The device's backend (the one in use when built without a device).
  std::shared_ptr<IFSPlatformBackend> m_pBackend;
  FS_WCHAR m_RegistryHardwareKeyName[FS_REGISTRY_HARDWARE_KEY_NAME_LENGTH];
  int32_t m_WheelRotationInitial;
  FS_HKEY m_hKeyNotify;
  IFSCmdUsbHid* m_pICmdUsbHid;
};
