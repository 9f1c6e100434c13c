/*
 * Checks how a wheel base's raw registry values turn into firmware versions, steering wheel,
 * pedals, shifter, feature flags and similar answers. A test stores DWORD values and a binary
 * status record under one key of a simulated registry, then calls a decoder with the backend and
 * that key and compares the result. Values stay in the registry until the test overwrites or
 * deletes them, so a later step in a test sees what earlier steps stored. Where a value is
 * missing, the traced error line is checked along with the default.
 */
#include "config/FSWheelConfigDecoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/FSPlatform.h"
#include "platform/FSWideString.h"
#include "support/FSSimFixture.h"

namespace {

using namespace FSWheelConfigDecoders;

FSWString W(const std::string& Text) { return FSWideFromUtf8(Text); }

// Versions compare as text: major.minor.revision.build/status.
std::string T(const FS_FIRMWARE_VERSION& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." +
         std::to_string(v.Revision) + "." + std::to_string(v.Build) + "/" +
         std::to_string(v.Status);
}

FS_FIRMWARE_VERSION V(uint16_t Major, uint16_t Minor = 0, uint16_t Revision = 0,
                      uint16_t Build = 0, int32_t Status = 0) {
  FS_FIRMWARE_VERSION Version;
  std::memset(&Version, 0, sizeof(Version));
  Version.Major = Major;
  Version.Minor = Minor;
  Version.Revision = Revision;
  Version.Build = Build;
  Version.Status = Status;
  return Version;
}

// A hardware key of its own in the simulated registry.
class FSWheelConfigDecodersTest : public FSSimFixture {
 protected:
  void SetUp() override {
    FSSimFixture::SetUp();
    m_Key = W("SYSTEM\\CurrentControlSet\\Enum\\HID\\TEST\\Device Parameters");
    m_pBackend = FSPlatform::BackendGet();
  }
  void Dword(const char* pName, uint32_t Value) {
    m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, m_Key, W(pName), Value);
  }
  // "SystemReport" with the given bytes at their offsets, zero elsewhere.
  void Report(const std::vector<std::pair<uint32_t, uint8_t>>& Bytes, size_t Size = 64) {
    // Writes a whole new record, so bytes set by an earlier call are gone afterwards; a later
    // Report in the same test starts from zeros again.
    FS_REGISTRY_VALUE Value;
    Value.Type = FS_SYS_REG_BINARY;
    Value.Data.assign(Size, 0);
    // at() throws on an offset beyond Size, so a wrong offset in a test fails instead of writing
    // past the record.
    for (const auto& Byte : Bytes) Value.Data.at(Byte.first) = Byte.second;
    m_pWorld->Registry().ValueWrite(FS_SYS_HKEY_LOCAL_MACHINE, m_Key, W("SystemReport"), Value);
  }
  // Taking the array by reference keeps its length in the type, so sizeof(Out) covers five records
  // and not just a pointer. The order is main, motor, wheel quick release, steering wheel, module.
  void Versions(FS_WHEEL_BASETYPE BaseType, FS_FIRMWARE_VERSION (&Out)[5]) {
    std::memset(Out, 0xAB, sizeof(Out));  // the records are cleared, whatever they held
    EXPECT_TRUE(FirmwareVersionsGet(*m_pBackend, m_Key, BaseType, &Out[0], &Out[1], &Out[2],
                                    &Out[3], &Out[4]));
  }
  FSWString m_Key;
  // The world's backend, as a configuration store holds it.
  std::shared_ptr<IFSPlatformBackend> m_pBackend;
};

TEST_F(FSWheelConfigDecodersTest, PackedVersionsUnpackWithTheStatusInTheTopBits) {
  // 0xC5 is binary 11 000101: the top two bits give status 3, the low six give Major 5. The other
  // three bytes pass through as Minor, Revision and Build.
  EXPECT_EQ(T(V(5, 1, 2, 3, 3)), T(FirmwareVersionUnpack(0xC5, 1, 2, 3)));
  EXPECT_EQ(T(V(0x3F, 0xFF, 0xFF, 0xFF, 0)), T(FirmwareVersionUnpack(0x3F, 0xFF, 0xFF, 0xFF)));
  // 0x40 has bit 6 set and nothing below it: status 1, Major 0. With 0x3F, which gives Major 63
  // and status 0, this pins the border between the two fields.
  EXPECT_EQ(T(V(0, 0, 0, 0, 1)), T(FirmwareVersionUnpack(0x40, 0, 0, 0)));
}

TEST_F(FSWheelConfigDecodersTest, EarlyBaseMainVersionIsWholeWithoutBuildByte) {
  // Base type 7, "FirmwareVersion" 0: the main version is in the status record.
  Dword("FirmwareVersion", 0);
  // Byte 8 is the build byte. While it is 0, bytes 5 and 6 form one little-endian number, 0x34 +
  // (0x12 << 8) = 0x1234, which becomes Major; the 5 in byte 7 is dropped.
  Report({{5, 0x34}, {6, 0x12}, {7, 0x05}, {8, 0x00}});
  FS_FIRMWARE_VERSION Out[5];
  Versions(7, Out);
  EXPECT_EQ(T(V(0x1234)), T(Out[0]));
  // With a build byte the bytes are unpacked, byte 6 first.
  Report({{5, 0x34}, {6, 0x12}, {7, 0x05}, {8, 0x09}});
  Versions(7, Out);
  // Now Major is byte 6 (0x12) and Minor is byte 5 (0x34), then come bytes 7 and 8, and the status
  // stays 0.
  EXPECT_EQ(T(V(0x12, 0x34, 5, 9, 0)), T(Out[0]));
}

TEST_F(FSWheelConfigDecodersTest, VersionsFromTheStatusRecordOrTheRegistry) {
  // Five groups of four bytes, each starting 7 bytes after the one before: 5, 12, 19, 26, 33.
  // Where the first byte is split, 0xC1 reads as Major 1 with status 3 and 0x41 as Major 1 with
  // status 1.
  Report({{5, 0xC1}, {6, 2}, {7, 3}, {8, 4},       // main
          {12, 3}, {13, 0}, {14, 0}, {15, 0},      // motor 3.0.0.0
          {19, 0x41}, {20, 7}, {21, 8}, {22, 9},   // wheel quick release
          {26, 2}, {27, 1}, {28, 0}, {29, 6},      // steering wheel
          {33, 9}, {34, 9}, {35, 9}, {36, 9}});    // module
  const struct {
    FS_WHEEL_BASETYPE BaseType;
    uint32_t MainValue, RimValue;
    // Expected records in the order Versions fills them. In the base type 6 row the main bytes
    // 0xC1, 2 are swapped to Major 2, Minor 0xC1 with status 0, while the quick release version is
    // still split into status and Major.
    FS_FIRMWARE_VERSION Main, Motor, Wqr, Rim, Module;
  } kCases[] = {
      // Base types 9 and 10 unpack the main version from bytes 5 to 8.
      {10, 0, 0, V(1, 2, 3, 4, 3), V(3, 0, 0, 0), V(1, 7, 8, 9, 1), V(2, 1, 0, 6), V(9, 9, 9, 9)},
      {9, 0, 0, V(1, 2, 3, 4, 3), V(3, 0, 0, 0), V(1, 7, 8, 9, 1), V(2, 1, 0, 6), V(9, 9, 9, 9)},
      // Base types 6 to 8 mark a motor version 3.0.0.0 with build 1.
      {6, 0, 0, V(2, 0xC1, 3, 4, 0), V(3, 0, 0, 1), V(1, 7, 8, 9, 1), V(2, 1, 0, 6),
       V(9, 9, 9, 9)},
      // A registry value other than 0 wins and sets only Major.
      {10, 0x10290, 37, V(0x0290), V(3, 0, 0, 0), V(1, 7, 8, 9, 1), V(37), V(9, 9, 9, 9)},
      // Other base types never look at the status record.
      {0, 690, 37, V(690), V(0, 0, 0, 0), V(0), V(37), V(0)},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.BaseType);
    // A stored 0 sends base types such as 10 on to the status record; 0x10290 is cut to its low 16
    // bits, 0x0290, and used instead of the record.
    Dword("FirmwareVersion", Case.MainValue);
    Dword("FirmwareVersionRim", Case.RimValue);
    FS_FIRMWARE_VERSION Out[5];
    Versions(Case.BaseType, Out);
    EXPECT_EQ(T(Case.Main), T(Out[0]));
    EXPECT_EQ(T(Case.Motor), T(Out[1]));
    EXPECT_EQ(T(Case.Wqr), T(Out[2]));
    EXPECT_EQ(T(Case.Rim), T(Out[3]));
    EXPECT_EQ(T(Case.Module), T(Out[4]));
  }
}

TEST_F(FSWheelConfigDecodersTest, WithoutTheStatusRecordAMotorVersionOf3GetsBuild1) {
  Dword("FirmwareVersion", 700);
  Dword("FirmwareVersionMotor", 3);
  Dword("FirmwareVersionWqr", 0x20005);  // only the low 16 bits
  TraceMaskSet(0x1);
  FS_FIRMWARE_VERSION Out[5];
  // Base type 8 wants the status record, which is missing.
  Versions(8, Out);
  // The status record is asked for even though the registry supplies the main version. Its absence
  // is traced but does not fail the call: Versions expects true here too.
  EXPECT_TRUE(TraceContains(
      ">> [FSWinCmdWheelConfig::SettingFirmwareVersionsGet] RegistrySettingGet SystemReport "
      "failed!\n"));
  EXPECT_EQ(T(V(700)), T(Out[0]));
  EXPECT_EQ(T(V(3, 0, 0, 1)), T(Out[1]));
  EXPECT_EQ(T(V(5)), T(Out[2]));
  EXPECT_EQ(T(V(0)), T(Out[3]));
  EXPECT_EQ(T(V(0)), T(Out[4]));
}

TEST_F(FSWheelConfigDecodersTest, MissingValuesGiveTheDefaultsAndAreTraced) {
  TraceMaskSet(0x1);
  const struct {
    const char* pName;
    std::function<int64_t()> Read;
    int64_t Default;
    const char* pTrace;  // null: a default that needs no read
  } kCases[] = {
      {"AutoCenterGet", [&] { return AutoCenterGet(*m_pBackend, m_Key) ? 1 : 0; }, 0,
       ">> [FSWinCmdWheelConfig::SettingAutoCenterGet] RegistrySettingGet szAutoCenterSpring "
       "failed!\n"},
      {"WheelRotationGet", [&] { return WheelRotationGet(*m_pBackend, m_Key); }, 900,
       ">> [FSWinCmdWheelConfig::SettingWheelRotationGet] RegistrySettingGet WheelRotation "
       "failed!\n"},
      {"MpsFunctionGet", [&] { return MpsFunctionGet(*m_pBackend, m_Key); }, 0,
       ">> [FSWinCmdWheelConfig::SettingMpsFunctionGet] RegistrySettingGet szMPSFunction "
       "failed!\n"},
      {"ClutchBitePointGet", [&] { return ClutchBitePointGet(*m_pBackend, m_Key); }, 0,
       ">> [FSWinCmdWheelConfig::SettingClutchBitePointGet] RegistrySettingGet szClutchBitePoint "
       "failed!\n"},
      {"AnalogueClutchPaddleModeGet",
       [&] { return AnalogueClutchPaddleModeGet(*m_pBackend, m_Key); }, 0,
       ">> [FSWinCmdWheelConfig::SettingAnalogueClutchPaddleModeGet] RegistrySettingGet "
       "szSystemConfigExt failed!\n"},
      {"RimTypeGet", [&] { return RimTypeGet(*m_pBackend, m_Key, FS_WHEELTYPE_DD10); }, 0,
       ">> [FSWinCmdWheelConfig::RimTypeGet] RegistrySettingGet RimType failed!\n"},
      {"PedalsTypeGet", [&] { return PedalsTypeGet(*m_pBackend, m_Key, 0); }, FS_PEDALSTYPE_ANALOG,
       ">> [FSWinCmdWheelConfig::PedalsTypeGet] RegistrySettingGet szPedalsTypeW failed!\n"},
      {"ShifterStateGet", [&] { return ShifterStateGet(*m_pBackend, m_Key); },
       FS_SHIFTERSTATE_STANDARD,
       ">> [FSWinCmdWheelConfig::ShifterStateGet] RegistrySettingGet SystemConfig failed!\n"},
      {"IsButtonModuleConnected",
       [&] { return IsButtonModuleConnected(*m_pBackend, m_Key, FS_WHEEL_SWTYPE_CSSWUH) ? 1 : 0; },
       0,
       ">> [FSWinCmdWheelConfig::IsButtonModuleConnected] RegistrySettingGet szDeviceModule "
       "failed!\n"},
      {"IsBoostKitConnected", [&] { return IsBoostKitConnected(*m_pBackend, m_Key, 9) ? 1 : 0; }, 0,
       ">> [FSWinCmdWheelConfig::IsBoostKitConnected] RegistrySettingGet SystemReport "
       "failed!\n"},
      {"FeatureFlagsGet DD", [&] { return FeatureFlagsGet(*m_pBackend, m_Key, FS_WHEELTYPE_DD10); },
       0,
       ">> [FSWinCmdWheelConfig::SettingFeatureFlagsGet] RegistrySettingGet SystemReport "
       "failed!\n"},
      {"FeatureFlagsGet V2",
       [&] { return FeatureFlagsGet(*m_pBackend, m_Key, FS_WHEELTYPE_CSWV2); }, 0,
       ">> [FSWinCmdWheelConfig::SettingFeatureFlagsGet] RegistrySettingGet szSystemConfigExt "
       "failed!\n"},
      {"TorqueLevelGet", [&] { return TorqueLevelGet(*m_pBackend, m_Key); }, 0,
       ">> [FSWinCmdWheelConfig::TorqueLevelGet] RegistrySettingGet SystemReport failed!\n"},
      {"DeviceConfigGet", [&] { return DeviceConfigGet(*m_pBackend, m_Key); }, -1,
       ">> [FSWinCmdWheelConfig::DeviceConfigGet] RegistrySettingGet DeviceConfigGet "
       "failed!\n"},
      {"DeviceConfigExtGet",
       [&] {
         // With the record missing the answer is 0; ExtendedDeviceConfiguration gets 0x06 for the
         // same wheel type and steering wheel once a record is stored.
         return DeviceConfigExtGet(*m_pBackend, m_Key, FS_WHEELTYPE_DD10, FS_WHEEL_SWTYPE_PSWBMW);
       },
       0, ">> [FSWinCmdWheelConfig::DeviceConfigExtGet] DeviceConfigExtGet SystemReport failed!\n"},
      // Wheel types without a steering wheel read no code at all.
      {"RimTypeGet without rim", [&] { return RimTypeGet(*m_pBackend, m_Key, FS_WHEELTYPE_CSRE); },
       0, nullptr},
      // Steering wheels that take no button module read nothing.
      {"IsButtonModuleConnected other",
       [&] { return IsButtonModuleConnected(*m_pBackend, m_Key, FS_WHEEL_SWTYPE_PSWBMW) ? 1 : 0; },
       0, nullptr},
      {"IsBoostKitConnected other",
       [&] { return IsBoostKitConnected(*m_pBackend, m_Key, 8) ? 1 : 0; }, 0, nullptr},
  };
  for (const auto& Case : kCases) {
    SCOPED_TRACE(Case.pName);
    // Lines from earlier rows must go: several rows fail on SystemReport, and the rows without an
    // expected line need an empty trace.
    TraceClear();
    EXPECT_EQ(Case.Default, Case.Read());
    if (Case.pTrace != nullptr) {
      EXPECT_TRUE(TraceContains(Case.pTrace));
    } else {
      EXPECT_TRUE(TraceLines().empty());
    }
  }
}

TEST_F(FSWheelConfigDecodersTest, EmptyKeyReadsNothing) {
  // The value is planted under the empty path itself. Getting 900 and not 540 shows that the
  // decoder does not take values stored there.
  m_pWorld->Registry().DwordWrite(FS_SYS_HKEY_LOCAL_MACHINE, FSWString(), W("WheelRotation"), 540);
  EXPECT_EQ(900, WheelRotationGet(*m_pBackend, FSWString()));
  EXPECT_EQ(-1, DeviceConfigGet(*m_pBackend, FSWString()));
}

TEST_F(FSWheelConfigDecodersTest, ConfigurationWordsDecode) {
  // The low four bits decide: 0x24, 0x30 and 0xF2 carry upper bits that leave no mark. The mode is
  // not the nibble itself: 4 gives 3 and 8 gives 4, while 5 gives 5.
  const struct {
    uint32_t SystemConfigExt;
    int32_t Mode;
  } kModes[] = {{0x24, 3}, {0x30, 0}, {0x08, 4}, {0x05, 5}, {0xF2, 2}};
  for (const auto& Case : kModes) {
    Dword("SystemConfigExt", Case.SystemConfigExt);
    EXPECT_EQ(Case.Mode, AnalogueClutchPaddleModeGet(*m_pBackend, m_Key)) << Case.SystemConfigExt;
  }
  const struct {
    uint32_t SystemConfig;
    FS_SHIFTERSTATE State;
  } kShifter[] = {{0, FS_SHIFTERSTATE_STANDARD},
                  {2, FS_SHIFTERSTATE_STANDARD},
                  {3, FS_SHIFTERSTATE_SQ},
                  {1, FS_SHIFTERSTATE_SQ}};
  for (const auto& Case : kShifter) {
    Dword("SystemConfig", Case.SystemConfig);
    EXPECT_EQ(Case.State, ShifterStateGet(*m_pBackend, m_Key)) << Case.SystemConfig;
  }
  Dword("SystemConfig", 0x1234);
  EXPECT_EQ(0x1234, DeviceConfigGet(*m_pBackend, m_Key));
  // Feature flags of older bases: "SystemConfigExt" shifted right by 6.
  Dword("SystemConfigExt", 0x3C0);
  // 0x3C0 is 960, and 960 / 64 = 15. Other wheel types take these flags from the status record
  // instead, as the GENERIC check on byte 56 shows.
  EXPECT_EQ(0xF, FeatureFlagsGet(*m_pBackend, m_Key, FS_WHEELTYPE_CSLE));
}

TEST_F(FSWheelConfigDecodersTest, PedalsFromTheConfigurationWordOrTheirCode) {
  TraceMaskSet(0x1);
  Dword("PedalsType", 0x105);
  const struct {
    uint32_t SystemConfig;
    FS_PEDALSTYPE Type;
  } kCases[] = {{0x22, FS_PEDALSTYPE_CSLEPLC},
                {0x02, FS_PEDALSTYPE_CSPV3},
                {0x20, FS_PEDALSTYPE_CSLPLCK},
                {0x00, FS_PEDALSTYPE_CSLEPV2}};  // "PedalsType", low byte 5
  // Bits 0x02 and 0x20 are looked at as a pair: both, either one, or neither lead to four
  // different answers, and in the last case the stored code counts.
  for (const auto& Case : kCases)
    EXPECT_EQ(Case.Type, PedalsTypeGet(*m_pBackend, m_Key, Case.SystemConfig));
  // Nothing was missing, so nothing failed.
  EXPECT_TRUE(TraceLines().empty());
  // 0x22 decides without reading the pedal code: its absence goes unnoticed.
  m_pWorld->Registry().ValueDelete(FS_SYS_HKEY_LOCAL_MACHINE, m_Key, W("PedalsType"));
  EXPECT_EQ(FS_PEDALSTYPE_CSLEPLC, PedalsTypeGet(*m_pBackend, m_Key, 0x22));
  EXPECT_TRUE(TraceLines().empty());
}

TEST_F(FSWheelConfigDecodersTest, SteeringWheelButtonModuleAndBoostKit) {
  Dword("RimType", 19);
  EXPECT_EQ(FS_WHEEL_SWTYPE_GTSWX, RimTypeGet(*m_pBackend, m_Key, FS_WHEELTYPE_DD10));
  EXPECT_EQ(FS_WHEEL_SWTYPE_GTSWX, RimTypeGet(*m_pBackend, m_Key, FS_WHEELTYPE_ZAV));
  // The code 19 is stored this time, so the result comes from the wheel type and not from a
  // missing value.
  EXPECT_EQ(FS_WHEEL_SWTYPE_UNINITIALIZED, RimTypeGet(*m_pBackend, m_Key, FS_WHEELTYPE_CSRE));

  Dword("DeviceModule", 21);
  EXPECT_TRUE(IsButtonModuleConnected(*m_pBackend, m_Key, FS_WHEEL_SWTYPE_PHUB));
  EXPECT_FALSE(IsButtonModuleConnected(*m_pBackend, m_Key, FS_WHEEL_SWTYPE_CSSWFORMV2));
  Dword("DeviceModule", 20);
  EXPECT_FALSE(IsButtonModuleConnected(*m_pBackend, m_Key, FS_WHEEL_SWTYPE_PHUB));

  // One record serves three decoders: byte 53 the boost kit, byte 55 the torque level, byte 56 the
  // feature flags.
  Report({{53, 7}, {55, 80}, {56, 0x21}});
  EXPECT_TRUE(IsBoostKitConnected(*m_pBackend, m_Key, 10));
  EXPECT_FALSE(IsBoostKitConnected(*m_pBackend, m_Key, 11));
  EXPECT_EQ(80, TorqueLevelGet(*m_pBackend, m_Key));
  EXPECT_EQ(0x21, FeatureFlagsGet(*m_pBackend, m_Key, FS_WHEELTYPE_GENERIC));
  Report({{53, 6}});
  EXPECT_FALSE(IsBoostKitConnected(*m_pBackend, m_Key, 9));
  // A record longer than 64 bytes cannot be read: the defaults hold.
  Report({{53, 7}, {55, 80}}, 65);
  EXPECT_FALSE(IsBoostKitConnected(*m_pBackend, m_Key, 9));
  EXPECT_EQ(0, TorqueLevelGet(*m_pBackend, m_Key));
}

TEST_F(FSWheelConfigDecodersTest, ExtendedDeviceConfiguration) {
  Report({{45, 1}, {46, 9}});
  // The 0x18 part shows up in the rows whose SystemConfig has bits 2 and 3 set (0x0C, 0x0C and
  // 0xFFFFFFFF), and the 0x06 part in the rows that are not wheel type DUD. Bit 0 needs more than
  // bit 6 being clear: the first row has it clear and still gives 0x06.
  const struct {
    FS_WHEELTYPE WheelType;
    FS_WHEEL_SWTYPE Rim;
    uint32_t SystemConfig;
    uint16_t Flags;
  } kCases[] = {
      {FS_WHEELTYPE_DD10, FS_WHEEL_SWTYPE_PSWBMW, 0, 0x06},
      {FS_WHEELTYPE_CSLEPS4, FS_WHEEL_SWTYPE_CSLESWMCL, 0, 0x07},  // bit 6 clear: bit 0
      {FS_WHEELTYPE_CSLEPS4, FS_WHEEL_SWTYPE_CSLESWMCL, 0x40, 0x06},
      {FS_WHEELTYPE_GENERIC, FS_WHEEL_SWTYPE_CSSWF1ESV2, 0x0C, 0x1F},
      // Wheel type 9 never reads the status record.
      {FS_WHEELTYPE_DUD, FS_WHEEL_SWTYPE_CSLSWUH, 0x0C, 0x19},
      {FS_WHEELTYPE_DUD, FS_WHEEL_SWTYPE_CSSWBMW, 0xFFFFFFFF, 0x18},
  };
  for (const auto& Case : kCases) {
    Dword("SystemConfig", Case.SystemConfig);
    EXPECT_EQ(Case.Flags, DeviceConfigExtGet(*m_pBackend, m_Key, Case.WheelType, Case.Rim))
        << Case.WheelType << " " << Case.Rim;
  }
}

}  // namespace
