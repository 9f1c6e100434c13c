// The device information record and the model enumerations it carries.
//
// FS_DEVICE_INFO is a binary interface: the host layer reads it at fixed
// offsets, so its layout is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../discovery/FSDeviceTypes.h"
#include "../platform/FSPlatformTypes.h"

// The values travel in FS_DEVICE_INFO_WHEEL::WheelType as 32-bit integers, so a member that is in
// use keeps its number and a new model takes a new one. FS_WHEELTYPE_MAX is one past the last
// model: 19 is the highest value that names one, and adding a model at 20 means moving the bound.
enum FS_WHEELTYPE : int32_t {
  FS_WHEELTYPE_UNINITIALIZED = 0,
  FS_WHEELTYPE_UNKNOWN = 1,
  FS_WHEELTYPE_PWC = 2,
  FS_WHEELTYPE_PWGT3RS = 3,
  FS_WHEELTYPE_PWTS = 4,
  FS_WHEELTYPE_PWGT2 = 5,
  FS_WHEELTYPE_PWGT3RSV2 = 6,
  FS_WHEELTYPE_CSRE = 7,
  FS_WHEELTYPE_ZAV = 8,
  FS_WHEELTYPE_DUD = 9,
  FS_WHEELTYPE_CSWV2 = 10,
  FS_WHEELTYPE_CSLE = 11,
  FS_WHEELTYPE_CSLEPS4 = 12,
  FS_WHEELTYPE_CSWV25 = 13,
  FS_WHEELTYPE_DD10 = 14,
  FS_WHEELTYPE_DD20 = 15,
  FS_WHEELTYPE_DD10_PS4 = 16,
  FS_WHEELTYPE_DDCSL = 17,
  FS_WHEELTYPE_GTDDPR0 = 18,
  FS_WHEELTYPE_GENERIC = 19,
  FS_WHEELTYPE_MAX = 20,
};

// 23 has no member: one driver code converts to it and it is kept as it is.
enum FS_WHEEL_SWTYPE : int32_t {
  FS_WHEEL_SWTYPE_UNINITIALIZED = 0,
  FS_WHEEL_SWTYPE_UNKNOWN = 1,
  FS_WHEEL_SWTYPE_CSSWBMW = 2,
  FS_WHEEL_SWTYPE_CSSWFORM = 3,
  FS_WHEEL_SWTYPE_CSSWPORSCHE = 4,
  FS_WHEEL_SWTYPE_CSSWUH = 5,
  FS_WHEEL_SWTYPE_CSSWUHX = 6,
  FS_WHEEL_SWTYPE_CSLESWP1X = 7,
  FS_WHEEL_SWTYPE_CSLESWP1PS4 = 8,
  FS_WHEEL_SWTYPE_CSLESWMCL = 9,
  FS_WHEEL_SWTYPE_CSSWFORMV2 = 10,
  FS_WHEEL_SWTYPE_CSLESWMCLV2 = 11,
  FS_WHEEL_SWTYPE_PHUB = 12,
  FS_WHEEL_SWTYPE_GTSWPRO = 13,
  FS_WHEEL_SWTYPE_CSLSWUH = 14,
  FS_WHEEL_SWTYPE_CSLESWWRC = 15,
  FS_WHEEL_SWTYPE_CSSWBMWV2 = 16,
  FS_WHEEL_SWTYPE_CSSWRS = 17,
  FS_WHEEL_SWTYPE_CSUHV2 = 18,
  FS_WHEEL_SWTYPE_CSSWF1ESV2 = 19,
  FS_WHEEL_SWTYPE_PSWBMW = 20,
  FS_WHEEL_SWTYPE_BENTLEY = 21,
  FS_WHEEL_SWTYPE_GTSWX = 22,
  FS_WHEEL_SWTYPE_CSLUHUBV2 = 24,
  // An upper bound for the contiguous range only. FS_WHEEL_SWTYPE_PBME and FS_WHEEL_SWTYPE_PBMR
  // lie far above it, so a range check or a table sized by this value leaves out 901 and 902,
  // which need handling of their own.
  FS_WHEEL_SWTYPE_MAX = 26,
  FS_WHEEL_SWTYPE_PBME = 901,
  FS_WHEEL_SWTYPE_PBMR = 902,
};

// The driver's base type code, stored as read.
typedef int32_t FS_WHEEL_BASETYPE;

// Shared by two members of the union in FS_DEVICE_INFO: a wheel base reports the pedals attached
// to it, and a pedal device reports its own type. A zeroed record reads as
// FS_PEDALSTYPE_UNINITIALIZED.
enum FS_PEDALSTYPE : int32_t {
  FS_PEDALSTYPE_UNINITIALIZED = 0,
  FS_PEDALSTYPE_UNKNOWN = 1,
  FS_PEDALSTYPE_ANALOG = 2,
  FS_PEDALSTYPE_CSPV3 = 3,
  FS_PEDALSTYPE_CSLEPLC = 4,
  FS_PEDALSTYPE_CSLPLCK = 5,
  FS_PEDALSTYPE_CSLEP = 6,
  FS_PEDALSTYPE_CSLEPV2 = 7,
};

// Numbering starts at 1, so the 0 of a zeroed record is neither state and means that nothing was
// filled in.
enum FS_SHIFTERSTATE : int32_t {
  FS_SHIFTERSTATE_STANDARD = 1,
  FS_SHIFTERSTATE_SQ = 2,
};

// The two-bit status of a firmware version, passed through as it is.
typedef int32_t FS_FIRMWARE_STATUS;

// Four 16-bit words take bytes 0 to 7 and the 32-bit status starts at 8, already aligned, so the
// record is 12 bytes without padding. It is embedded five times in a wheel's information, so a
// change of size here moves the fields behind each copy.
struct FS_FIRMWARE_VERSION {
  uint16_t Major;
  uint16_t Minor;
  uint16_t Revision;
  uint16_t Build;
  FS_FIRMWARE_STATUS Status;
};
static_assert(sizeof(FS_FIRMWARE_VERSION) == 12, "firmware version record");
static_assert(offsetof(FS_FIRMWARE_VERSION, Minor) == 2, "Minor");
static_assert(offsetof(FS_FIRMWARE_VERSION, Revision) == 4, "Revision");
static_assert(offsetof(FS_FIRMWARE_VERSION, Build) == 6, "Build");
static_assert(offsetof(FS_FIRMWARE_VERSION, Status) == 8, "Status");

// The wheel view of the union, 80 bytes: five 32-bit codes (20), the flag and its padding (4),
// four firmware versions (48) and the tail from TorqueLevel on (8). The codes are plain int32_t,
// so an enum value is stored without a cast but needs one when read back as its enum.
struct FS_DEVICE_INFO_WHEEL {
  int32_t WheelType;          // FS_WHEELTYPE
  FS_WHEEL_BASETYPE BaseType;
  int32_t SteeringWheelType;  // FS_WHEEL_SWTYPE
  int32_t PedalsType;         // FS_PEDALSTYPE
  int32_t ShifterState;       // FS_SHIFTERSTATE
  uint8_t StateFlag;
  // Spells out the padding that brings the next record to a 4-byte boundary: 20 + 1 + 3 = 24,
  // which is 0x42C in the whole record.
  uint8_t Reserved0[3];
  FS_FIRMWARE_VERSION FirmwareVersionMotor;
  FS_FIRMWARE_VERSION FirmwareVersionWqr;
  FS_FIRMWARE_VERSION FirmwareVersionRim;
  FS_FIRMWARE_VERSION FirmwareVersionModule;
  uint16_t TorqueLevel;
  // These four one-byte flags hold 0 or 1 as FSDeviceWheel::GetDeviceInfo fills them. Together
  // they keep DeviceConfigExt on an even offset, so inserting or removing one moves it.
  uint8_t IsBoostKitConnected;
  uint8_t SystemConfigBit7;
  uint8_t IsButtonModuleConnected;
  uint8_t HasRevLedsRGB;
  // Ends the record exactly at byte 80 (78 + 2), so there is no tail padding and no room for
  // another field without growing the union.
  uint16_t DeviceConfigExt;
};

// Its one field lies on the same four bytes as Wheel.WheelType, so reading the wrong view gives a
// plausible but meaningless number.
struct FS_DEVICE_INFO_PEDALS {
  int32_t PedalsType;  // FS_PEDALSTYPE
};

struct FS_DEVICE_INFO_SHIFTER {
  int32_t ShifterState;  // FS_SHIFTERSTATE
};

// The union does not say which of its views is filled; a reader has to look at DeviceType first.
// Whoever fills the record should start from zeroes, so that the bytes outside a short view such
// as Pedals are defined.
struct FS_DEVICE_INFO {
  // 512 two-byte characters take 0x400 bytes, which fixes where ProductId begins.
  FS_WCHAR DeviceName[512];
  uint16_t ProductId;
  // Explicit padding: ProductId ends at 0x402 and DeviceType needs a 4-byte boundary at 0x404.
  uint16_t Reserved0;
  int32_t DeviceType;  // FS_DEVICE_TYPE
  FS_FIRMWARE_VERSION FirmwareVersion;
  union {
    FS_DEVICE_INFO_WHEEL Wheel;
    FS_DEVICE_INFO_PEDALS Pedals;
    FS_DEVICE_INFO_SHIFTER Shifter;
    // As long as the wheel view, the largest one. A wheel view that outgrew 80 bytes would enlarge
    // the union and fail the size check below.
    uint8_t Raw[80];
  } u;
};

// 0x414 bytes before the union are 1044, and 1044 + 80 = 1124. A failing check here or below means
// that the host would read wrong fields, so the layout has to be restored, not the number
// adjusted.
static_assert(sizeof(FS_DEVICE_INFO) == 1124, "device information record");
static_assert(offsetof(FS_DEVICE_INFO, DeviceName) == 0x000, "DeviceName");
static_assert(offsetof(FS_DEVICE_INFO, ProductId) == 0x400, "ProductId");
static_assert(offsetof(FS_DEVICE_INFO, DeviceType) == 0x404, "DeviceType");
static_assert(offsetof(FS_DEVICE_INFO, FirmwareVersion) == 0x408, "FirmwareVersion");
static_assert(offsetof(FS_DEVICE_INFO, u) == 0x414, "union");
// Union members start at the union's own offset, so adding the two offsets gives the position in
// the whole record: 0x414 + 4 = 0x418. The checks that follow work the same way.
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, BaseType) == 0x418,
              "BaseType");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, SteeringWheelType) ==
                  0x41C,
              "SteeringWheelType");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, PedalsType) == 0x420,
              "PedalsType");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, ShifterState) == 0x424,
              "ShifterState");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, StateFlag) == 0x428,
              "StateFlag");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, FirmwareVersionMotor) ==
                  0x42C,
              "FirmwareVersionMotor");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, FirmwareVersionWqr) ==
                  0x438,
              "FirmwareVersionWqr");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, FirmwareVersionRim) ==
                  0x444,
              "FirmwareVersionRim");
static_assert(offsetof(FS_DEVICE_INFO, u) +
                      offsetof(FS_DEVICE_INFO_WHEEL, FirmwareVersionModule) ==
                  0x450,
              "FirmwareVersionModule");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, TorqueLevel) == 0x45C,
              "TorqueLevel");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, IsBoostKitConnected) ==
                  0x45E,
              "IsBoostKitConnected");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, SystemConfigBit7) ==
                  0x45F,
              "SystemConfigBit7");
static_assert(offsetof(FS_DEVICE_INFO, u) +
                      offsetof(FS_DEVICE_INFO_WHEEL, IsButtonModuleConnected) ==
                  0x460,
              "IsButtonModuleConnected");
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, HasRevLedsRGB) == 0x461,
              "HasRevLedsRGB");
// The last field: 0x414 + 78 = 0x462, and its two bytes end at 0x464, the full 1124.
static_assert(offsetof(FS_DEVICE_INFO, u) + offsetof(FS_DEVICE_INFO_WHEEL, DeviceConfigExt) ==
                  0x462,
              "DeviceConfigExt");
