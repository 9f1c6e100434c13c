/*
 * Turns raw registry values of one hardware key into typed settings. Two private readers feed the
 * decoders: one fetches a 4-byte value, the other the whole status record, and both refuse an
 * empty key. Depending on base or wheel type, a decoder takes its answer from a value of its own,
 * from bytes of the record, or from a mix of the two. Nothing is kept between calls, so two
 * decoders called in a row may see different states of the key.
 */
#include "FSWheelConfigDecoders.h"

#include <cstring>

#include "../common/FSTrace.h"
#include "../discovery/FSProductCatalogue.h"
#include "FSRegistrySettings.h"

namespace FSWheelConfigDecoders {

namespace {

// An empty key is the hive itself: nothing of a wheel base is kept there.
bool PrivateDwordRead(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                      const FS_WCHAR* pName, uint32_t* pValue) {
  // Returns without a trace of its own; callers that want the failure logged do it themselves.
  if (HardwareKey.empty()) return false;
  return FSUtil::Windows::RegistrySettingGet(Backend, HardwareKey, pName, pValue, false);
}

// "SystemReport" into a zeroed 64-byte record.
bool PrivateSystemReportRead(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                             uint8_t* pReport) {
  // Zeroing first lets a stored record shorter than 64 bytes read as zero beyond its end. The true
  // length is not handed back, so callers cannot tell a short record from one with zeros.
  std::memset(pReport, 0, FS_SYSTEM_REPORT_SIZE);
  if (HardwareKey.empty()) return false;
  uint32_t Size = FS_SYSTEM_REPORT_SIZE;
  if (FSUtil::Windows::RegistrySettingGet(Backend, HardwareKey, FS_WTEXT("SystemReport"), pReport,
                                          &Size, false))
    return true;
  // A failed read leaves nothing of use in the record.
  std::memset(pReport, 0, FS_SYSTEM_REPORT_SIZE);
  // The record is all zero at this point, which DeviceConfigExtGet relies on: it goes on decoding
  // after a failure.
  return false;
}

// Reads the four bytes from Offset to Offset + 3, so Offset may be at most 60. The highest one
// passed is 33, which ends at byte 36.
FS_FIRMWARE_VERSION PrivateUnpackAt(const uint8_t* pReport, uint32_t Offset) {
  return FirmwareVersionUnpack(pReport[Offset], pReport[Offset + 1], pReport[Offset + 2],
                               pReport[Offset + 3]);
}

// A plain number becomes Major, with the other fields zero. Only the low 16 bits count: 0x0001012C
// gives Major 0x012C, which is 300.
FS_FIRMWARE_VERSION PrivateWholeVersion(uint32_t Value) {
  FS_FIRMWARE_VERSION Version;
  std::memset(&Version, 0, sizeof(Version));
  Version.Major = static_cast<uint16_t>(Value & 0xFFFF);
  return Version;
}

bool PrivateIsVersion300(const FS_FIRMWARE_VERSION& Version) {
  return Version.Major == 3 && Version.Minor == 0 && Version.Revision == 0 && Version.Build == 0;
}

}  // namespace

FS_FIRMWARE_VERSION FirmwareVersionUnpack(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  FS_FIRMWARE_VERSION Version;
  std::memset(&Version, 0, sizeof(Version));
  Version.Major = static_cast<uint16_t>(a & 0x3F);
  Version.Minor = b;
  Version.Revision = c;
  Version.Build = d;
  Version.Status = static_cast<FS_FIRMWARE_STATUS>(a >> 6);
  return Version;
}

bool FirmwareVersionsGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                         FS_WHEEL_BASETYPE BaseType, FS_FIRMWARE_VERSION* pMain,
                         FS_FIRMWARE_VERSION* pMotor, FS_FIRMWARE_VERSION* pWheelQuickRelease,
                         FS_FIRMWARE_VERSION* pSteeringWheel, FS_FIRMWARE_VERSION* pModule) {
  FS_FIRMWARE_VERSION Main = PrivateWholeVersion(0);
  FS_FIRMWARE_VERSION Motor = Main, Wqr = Main, Rim = Main, Module = Main;

  uint32_t MainValue = 0, MotorValue = 0, RimValue = 0, ModuleValue = 0, WqrValue = 0;
  // The results of these five reads are ignored on purpose: a failed read leaves 0, which is
  // handled below just like a stored 0.
  PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("FirmwareVersion"), &MainValue);
  PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("FirmwareVersionMotor"), &MotorValue);
  PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("FirmwareVersionRim"), &RimValue);
  PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("FirmwareVersionModule"), &ModuleValue);
  PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("FirmwareVersionWqr"), &WqrValue);

  uint8_t Report[FS_SYSTEM_REPORT_SIZE];
  bool bReport = false;
  // Other base types never touch the record. When the read fails for types 6 to 10, they take the
  // same registry-only branch as the others.
  if (BaseType >= 6 && BaseType <= 10) {
    bReport = PrivateSystemReportRead(Backend, HardwareKey, Report);
    if (!bReport)
      FSTrace(0x1, ">> [%s] RegistrySettingGet SystemReport failed!\n",
              "FSWinCmdWheelConfig::SettingFirmwareVersionsGet");
  }

  const bool bEarlyBase = BaseType >= 6 && BaseType <= 8;
  if (bReport) {
    // A version of 0 in the registry: the status record carries it, packed.
    if ((MainValue & 0xFFFF) != 0) {
      // The test above masks to 16 bits because that is all the whole version keeps: a value of
      // 0x00020000 counts as no version.
      Main = PrivateWholeVersion(MainValue);
    } else if (BaseType == 9 || BaseType == 10) {
      // Here bytes 5 to 8 are in packed order, starting with Major and status.
      Main = PrivateUnpackAt(Report, FS_SYSTEM_REPORT_FIRMWARE_MAIN);
    } else if (Report[8] == 0) {
      // Early bases without a build byte report a whole version number.
      Main.Major = static_cast<uint16_t>(Report[6] * 256 + Report[5]);
    } else {
      Main = FirmwareVersionUnpack(Report[6], Report[5], Report[7], Report[8]);
    }
    Motor = (MotorValue & 0xFFFF) != 0 ? PrivateWholeVersion(MotorValue)
                                       : PrivateUnpackAt(Report, FS_SYSTEM_REPORT_FIRMWARE_MOTOR);
    if (bEarlyBase && PrivateIsVersion300(Motor)) Motor.Build = 1;
    Wqr = (WqrValue & 0xFFFF) != 0 ? PrivateWholeVersion(WqrValue)
                                   : PrivateUnpackAt(Report, FS_SYSTEM_REPORT_FIRMWARE_WQR);
    Rim = (RimValue & 0xFFFF) != 0 ? PrivateWholeVersion(RimValue)
                                   : PrivateUnpackAt(Report, FS_SYSTEM_REPORT_FIRMWARE_RIM);
    Module = (ModuleValue & 0xFFFF) != 0
                 ? PrivateWholeVersion(ModuleValue)
                 : PrivateUnpackAt(Report, FS_SYSTEM_REPORT_FIRMWARE_MODULE);
  } else {
    Main = PrivateWholeVersion(MainValue);
    Motor = PrivateWholeVersion(MotorValue);
    // Testing Major alone is enough, as a whole version has zeros elsewhere. Unlike the branch
    // above, this applies to whatever base type gets here, including 9 and 10 after a failed
    // record read.
    if (Motor.Major == 3) Motor.Build = 1;
    Wqr = PrivateWholeVersion(WqrValue);
    Rim = PrivateWholeVersion(RimValue);
    Module = PrivateWholeVersion(ModuleValue);
  }

  // Each output is optional. They are filled only after all five versions are settled.
  if (pMain != nullptr) *pMain = Main;
  if (pMotor != nullptr) *pMotor = Motor;
  if (pWheelQuickRelease != nullptr) *pWheelQuickRelease = Wqr;
  if (pSteeringWheel != nullptr) *pSteeringWheel = Rim;
  if (pModule != nullptr) *pModule = Module;
  return true;
}

bool AutoCenterGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey) {
  uint32_t Value = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("AutoCenterSpring"), &Value))
    FSTrace(0x1, ">> [%s] RegistrySettingGet szAutoCenterSpring failed!\n",
            "FSWinCmdWheelConfig::SettingAutoCenterGet");
  // Any value other than 0 means on.
  return Value != 0;
}

int32_t WheelRotationGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey) {
  // The default survives a failure because RegistrySettingGet writes its output only on success. A
  // stored 0 is returned as 0, not as 900.
  uint32_t Value = 900;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("WheelRotation"), &Value))
    FSTrace(0x1, ">> [%s] RegistrySettingGet WheelRotation failed!\n",
            "FSWinCmdWheelConfig::SettingWheelRotationGet");
  return static_cast<int32_t>(Value);
}

int32_t MpsFunctionGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey) {
  uint32_t Value = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("MPSFunction"), &Value))
    FSTrace(0x1, ">> [%s] RegistrySettingGet szMPSFunction failed!\n",
            "FSWinCmdWheelConfig::SettingMpsFunctionGet");
  // The stored number is handed on without a range check, as it is in ClutchBitePointGet.
  return static_cast<int32_t>(Value);
}

int32_t ClutchBitePointGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey) {
  uint32_t Value = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("ClutchBitePoint"), &Value))
    FSTrace(0x1, ">> [%s] RegistrySettingGet szClutchBitePoint failed!\n",
            "FSWinCmdWheelConfig::SettingClutchBitePointGet");
  return static_cast<int32_t>(Value);
}

int32_t AnalogueClutchPaddleModeGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey) {
  uint32_t Value = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("SystemConfigExt"), &Value))
    FSTrace(0x1, ">> [%s] RegistrySettingGet szSystemConfigExt failed!\n",
            "FSWinCmdWheelConfig::SettingAnalogueClutchPaddleModeGet");
  // The mode sits in the low four bits, with 4 and 8 renumbered to 3 and 4 and other values passed
  // unchanged. A word of 0x48 gives 8 and so mode 4. FeatureFlagsGet takes its flags from bit 6
  // upwards of the same word.
  const int32_t Mode = static_cast<int32_t>(Value & 0xF);
  if (Mode == 4) return 3;
  if (Mode == 8) return 4;
  return Mode;
}

FS_WHEEL_SWTYPE RimTypeGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                           FS_WHEELTYPE WheelType) {
  uint32_t Code = 0;
  // The order of the two tests matters: a wheel type without a steering wheel skips the read,
  // keeps code 0 and logs no failure.
  if (FSUtility::IsWheelTypeWithSteeringWheel(WheelType) &&
      !PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("RimType"), &Code)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet RimType failed!\n",
            "FSWinCmdWheelConfig::RimTypeGet");
    Code = 0;
  }
  // Code 0 goes through the same translation, so the answer after a failed read is whatever type
  // the catalogue gives for 0.
  const FS_WHEEL_SWTYPE Type = FSUtility::SteeringWheelTypeFromRimType(static_cast<int32_t>(Code));
  FSTrace(0x4, ">> [%s]\n RimType: %d\n", "FSWinCmdWheelConfig::RimTypeGet",
          static_cast<int>(Type));
  return Type;
}

FS_PEDALSTYPE PedalsTypeGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                            uint32_t SystemConfig) {
  const FS_PEDALSTYPE FromConfig = FSUtility::PedalsTypeFromSystemConfig(SystemConfig);
  // The configuration word decides unless it says analog; only then does the separate registry
  // value refine the answer.
  if (FromConfig != FS_PEDALSTYPE_ANALOG) return FromConfig;
  uint32_t Code = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("PedalsType"), &Code)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet szPedalsTypeW failed!\n",
            "FSWinCmdWheelConfig::PedalsTypeGet");
    Code = 0;
  }
  return FSUtility::PedalsTypeFromRegistry(static_cast<int32_t>(Code));
}

FS_SHIFTERSTATE ShifterStateGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey) {
  uint32_t Value = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("SystemConfig"), &Value)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet SystemConfig failed!\n",
            "FSWinCmdWheelConfig::ShifterStateGet");
    return FS_SHIFTERSTATE_STANDARD;
  }
  // A word of 0 is kept apart from the formula below. For others bit 0 chooses between states 1
  // and 2: 0x40 gives 1 and 0x41 gives 2.
  if (Value == 0) return FS_SHIFTERSTATE_STANDARD;
  return static_cast<FS_SHIFTERSTATE>((Value & 0x1) + 1);
}

bool IsButtonModuleConnected(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                             FS_WHEEL_SWTYPE SteeringWheelType) {
  // Tested first, so a steering wheel that takes no button module costs no registry read and logs
  // no failure.
  if (!FSUtility::SteeringWheelTakesButtonModule(SteeringWheelType)) return false;
  uint32_t Module = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("DeviceModule"), &Module)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet szDeviceModule failed!\n",
            "FSWinCmdWheelConfig::IsButtonModuleConnected");
    return false;
  }
  return Module == FS_DEVICE_MODULE_BUTTON_MODULE;
}

bool IsBoostKitConnected(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                         FS_WHEEL_BASETYPE BaseType) {
  // Other base types answer false without looking at byte 53 of the record.
  if (BaseType != 9 && BaseType != 10) return false;
  uint8_t Report[FS_SYSTEM_REPORT_SIZE];
  if (!PrivateSystemReportRead(Backend, HardwareKey, Report)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet SystemReport failed!\n",
            "FSWinCmdWheelConfig::IsBoostKitConnected");
    return false;
  }
  return Report[FS_SYSTEM_REPORT_BOOST_KIT] == FS_SYSTEM_REPORT_BOOST_KIT_CONNECTED;
}

int32_t FeatureFlagsGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                        FS_WHEELTYPE WheelType) {
  // The flags have two sources: one byte of the status record for wheel types that have it, and
  // the configuration word for the rest.
  if (FSUtility::IsWheelTypeSystemReportCapable(WheelType)) {
    uint8_t Report[FS_SYSTEM_REPORT_SIZE];
    if (!PrivateSystemReportRead(Backend, HardwareKey, Report)) {
      FSTrace(0x1, ">> [%s] RegistrySettingGet SystemReport failed!\n",
              "FSWinCmdWheelConfig::SettingFeatureFlagsGet");
      return 0;
    }
    return Report[FS_SYSTEM_REPORT_FEATURE_FLAGS];
  }
  uint32_t Value = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("SystemConfigExt"), &Value)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet szSystemConfigExt failed!\n",
            "FSWinCmdWheelConfig::SettingFeatureFlagsGet");
    return 0;
  }
  // Drops the six low bits, which are not flags here: 0x1C4 gives 7, while its low four bits are
  // what the paddle mode is read from.
  return static_cast<int32_t>(Value >> 6);
}

// Makes no test of wheel or base type, and 0 may mean either a failed read or a stored level of 0.
int32_t TorqueLevelGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey) {
  uint8_t Report[FS_SYSTEM_REPORT_SIZE];
  if (!PrivateSystemReportRead(Backend, HardwareKey, Report)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet SystemReport failed!\n",
            "FSWinCmdWheelConfig::TorqueLevelGet");
    return 0;
  }
  return Report[FS_SYSTEM_REPORT_TORQUE_LEVEL];
}

int32_t DeviceConfigGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey) {
  uint32_t Value = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("SystemConfig"), &Value)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet DeviceConfigGet failed!\n",
            "FSWinCmdWheelConfig::DeviceConfigGet");
    // Kept apart from 0, which is a possible configuration word.
    return -1;
  }
  return static_cast<int32_t>(Value);
}

// Builds its own flag word from single bits and bytes. Example: a steering wheel with the flag, a
// type without the record and SystemConfig 0x0C give 0x01 | 0x08 | 0x10 = 0x19; with SystemConfig
// 0x4C bit 0x01 drops out and 0x18 remains.
uint16_t DeviceConfigExtGet(IFSPlatformBackend& Backend, const FSWString& HardwareKey,
                            FS_WHEELTYPE WheelType, FS_WHEEL_SWTYPE SteeringWheelType) {
  uint16_t Flags = 0;
  if (FSUtility::IsWheelTypeSystemReportCapable(WheelType)) {
    uint8_t Report[FS_SYSTEM_REPORT_SIZE];
    if (!PrivateSystemReportRead(Backend, HardwareKey, Report))
      FSTrace(0x1, ">> [%s] DeviceConfigExtGet SystemReport failed!\n",
              "FSWinCmdWheelConfig::DeviceConfigExtGet");
    // After a failed read both bytes are zero, so neither flag is set and decoding goes on.
    if (Report[FS_SYSTEM_REPORT_CONFIG_EXT_BIT1] != 0) Flags |= 0x02;
    if (Report[FS_SYSTEM_REPORT_CONFIG_EXT_BIT2] != 0) Flags |= 0x04;
  }
  uint32_t SystemConfig = 0;
  if (!PrivateDwordRead(Backend, HardwareKey, FS_WTEXT("SystemConfig"), &SystemConfig)) {
    FSTrace(0x1, ">> [%s] RegistrySettingGet szSystemConfig failed!\n",
            "FSWinCmdWheelConfig::DeviceConfigExtGet");
    SystemConfig = 0;
  }
  // This flag is inverted: it is set when bit 0x40 is clear. An unreadable word counts as 0 and
  // therefore sets it too.
  if (FSUtility::SteeringWheelHasConfigExtFlag(SteeringWheelType) && (SystemConfig & 0x40) == 0)
    Flags |= 0x01;
  if ((SystemConfig & 0x04) != 0) Flags |= 0x08;
  if ((SystemConfig & 0x08) != 0) Flags |= 0x10;
  return Flags;
}

}  // namespace FSWheelConfigDecoders
