/*
 * Translates raw numeric codes and configuration bits into wheel base, steering wheel and pedal
 * types, then answers which features a type has and which product name it carries. Codes have to
 * pass through the conversions first, because the later functions expect enum values. Several of
 * them compare those values by numeric range, so renumbering the enums would change their answers.
 * No state is kept between calls. The name functions share one writer, which fills a buffer owned
 * by the caller.
 */
#include "FSProductCatalogue.h"

#include "../common/FSTrace.h"

namespace {

// Takes signed 32-bit values so that enum values and plain codes can both be passed; both ends
// belong to the range.
bool PrivateInRange(int32_t Value, int32_t First, int32_t Last) {
  return Value >= First && Value <= Last;
}

// Copies Name into the caller's buffer, bounded to the longest name; the
// refusals name the pointer that was null.
bool PrivateProductNameWrite(const char* pFunction, const FS_WCHAR* pName,
                             FS_WCHAR** lpProductNameOut) {
  if (lpProductNameOut == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "%s failed! NULL == lpProductNameOut\n", pFunction);
    return false;
  }
  // The extra level of pointer is only read through: the caller's pointer is not replaced, so it
  // must already point to a buffer.
  FS_WCHAR* pBuffer = *lpProductNameOut;
  if (pBuffer == nullptr) {
    FSTrace(FS_TRACE_FAILURE, "%s failed! NULL == *lpProductNameOut\n", pFunction);
    return false;
  }
  size_t Length = 0;
  // The bound leaves one place for the terminator. The buffer's real size isn't known here, so the
  // caller must provide room for the name.
  for (; pName[Length] != 0 && Length < FSUtility::FS_PRODUCT_NAME_LENGTH - 1; ++Length) {
    pBuffer[Length] = pName[Length];
  }
  pBuffer[Length] = 0;
  return true;
}

}  // namespace

namespace FSUtility {

// Codes and enum values agree only from 4 to 10, where a cast is enough; the others go through the
// table. BaseType matters for code 17 alone.
FS_WHEELTYPE WheelTypeFromRegistry(int32_t WheelTypeCode, int32_t BaseType) {
  switch (WheelTypeCode) {
    case 1:
      return FS_WHEELTYPE_PWC;
    case 2:
      return FS_WHEELTYPE_PWGT3RS;
    // These two codes give unknown, which callers can tell from the uninitialised value returned
    // for codes outside the table, such as 0, 20 or a negative one.
    case 3:
    case 18:
      return FS_WHEELTYPE_UNKNOWN;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
      return static_cast<FS_WHEELTYPE>(WheelTypeCode);
    case 11:
    case 12:
      return FS_WHEELTYPE_CSLE;
    case 13:
      return FS_WHEELTYPE_CSLEPS4;
    case 14:
      return FS_WHEELTYPE_CSWV25;
    case 15:
      return FS_WHEELTYPE_DD10;
    case 16:
      return FS_WHEELTYPE_DD20;
    case 17: {
      // One code for several direct-drive bases, told apart by base type.
      const uint32_t Base = static_cast<uint32_t>(BaseType);
      // 9 has to be caught by itself, since it lies in the gap between the two generic ranges.
      // What remains is 0, 10 and anything above 680. A negative base type also ends there,
      // because the unsigned cast turns -1 into 4294967295.
      if (Base == 9) return FS_WHEELTYPE_GTDDPR0;
      if ((Base >= 1 && Base <= 8) || (Base >= 11 && Base <= 680)) return FS_WHEELTYPE_GENERIC;
      return FS_WHEELTYPE_DDCSL;
    }
    case 19:
      return FS_WHEELTYPE_MAX;
    default:
      return FS_WHEELTYPE_UNINITIALIZED;
  }
}

FS_WHEEL_SWTYPE SteeringWheelTypeFromRimType(int32_t RimTypeCode) {
  // Rim codes start one lower than the enum: code 1 becomes type 2 and code 18 becomes type 19.
  // From 19 on the offset no longer holds, so the switch lists each code.
  if (PrivateInRange(RimTypeCode, 1, 18)) return static_cast<FS_WHEEL_SWTYPE>(RimTypeCode + 1);
  switch (RimTypeCode) {
    case 19:
      return FS_WHEEL_SWTYPE_GTSWX;
    case 20:
      return FS_WHEEL_SWTYPE_PSWBMW;
    case 21:
      return FS_WHEEL_SWTYPE_BENTLEY;
    case 22:
    case 23:
      return FS_WHEEL_SWTYPE_UNKNOWN;
    case 24:
      // WheelRimProductNameGet has no table entry for 23 and gives it the general name.
      return static_cast<FS_WHEEL_SWTYPE>(23);  // no member; kept as it is
    default:
      return FS_WHEEL_SWTYPE_UNINITIALIZED;
  }
}

// Only bits 1 and 5 are looked at. 0x22 gives CSLEPLC, 0x02 gives CSPV3, 0x20 gives CSLPLCK, and
// neither bit gives analog. The test for both bits must stay first, or 0x22 would be taken for
// CSPV3.
FS_PEDALSTYPE PedalsTypeFromSystemConfig(uint32_t SystemConfig) {
  const bool bBit1 = (SystemConfig & 0x02u) != 0;
  const bool bBit5 = (SystemConfig & 0x20u) != 0;
  if (bBit1 && bBit5) return FS_PEDALSTYPE_CSLEPLC;
  if (bBit1) return FS_PEDALSTYPE_CSPV3;
  if (bBit5) return FS_PEDALSTYPE_CSLPLCK;
  return FS_PEDALSTYPE_ANALOG;
}

FS_PEDALSTYPE PedalsTypeFromRegistry(int32_t PedalsTypeCode) {
  // Just the low byte holds the code here: 0x0105 is read as 5. Code 3, like any other unlisted
  // value, falls back to analog.
  switch (static_cast<uint32_t>(PedalsTypeCode) & 0xFFu) {
    case 1:
      return FS_PEDALSTYPE_CSPV3;
    case 2:
      return FS_PEDALSTYPE_CSLEPLC;
    case 4:
      return FS_PEDALSTYPE_CSLPLCK;
    case 5:
      return FS_PEDALSTYPE_CSLEPV2;
    default:
      return FS_PEDALSTYPE_ANALOG;
  }
}

// IsTuningMenuSenAuto and HasSetupAuto both branch on this, so a change moves the auto value and
// the firmware rule together. Types 14 to 19 qualify with any base type, whereas CSWV25 and
// CSLEPS4 depend on it.
bool IsWheelBaseExtendedRange(FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType) {
  if (PrivateInRange(WheelType, 14, 19)) return true;
  if (WheelType == FS_WHEELTYPE_CSWV25) return PrivateInRange(BaseType, 6, 499);
  if (WheelType == FS_WHEELTYPE_CSLEPS4) return BaseType == 7 || BaseType == 9;
  return false;
}

// The ranges of the neighbouring queries are nested: 14 to 19 lies within 12 to 19, which lies
// within 8 to 19. A type that passes here also passes IsWheelTypeWithSteeringWheel.
bool IsWheelTypeSystemReportCapable(FS_WHEELTYPE WheelType) {
  return PrivateInRange(WheelType, 12, 19);
}

bool IsWheelTypeWithSteeringWheel(FS_WHEELTYPE WheelType) {
  return PrivateInRange(WheelType, 8, 19);
}

bool IsWheelTypeGlobalSettingsGroup(FS_WHEELTYPE WheelType) {
  // DD10_PS4 is type 16, the one gap in the range. WheelBaseMaxRotationGet uses this group too, so
  // the gap affects the rotation as well.
  return PrivateInRange(WheelType, 14, 19) && WheelType != FS_WHEELTYPE_DD10_PS4;
}

bool IsWheelBaseDudV25Group(FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType) {
  // Repeats the CSWV25 rule of IsWheelBaseExtendedRange; the limits 6 and 499 have to be changed
  // in both.
  return WheelType == FS_WHEELTYPE_CSWV25 && PrivateInRange(BaseType, 6, 499);
}

int32_t WheelBaseRevLedsCountGet(FS_WHEELTYPE WheelType) {
  return (WheelType == FS_WHEELTYPE_CSLE || WheelType == FS_WHEELTYPE_CSLEPS4) ? 9 : 0;
}

int32_t WheelBaseMaxRotationGet(FS_WHEELTYPE WheelType) {
  if (WheelType == FS_WHEELTYPE_CSLE || WheelType == FS_WHEELTYPE_CSLEPS4) return 1080;
  if (IsWheelTypeGlobalSettingsGroup(WheelType)) return 2520;  // 14, 15, 17, 18, 19
  // Type 16 arrives here too, being left out of the group above.
  return 900;
}

// The number that means auto differs by wheel base, so the same Value can be auto on one and an
// ordinary setting on another. The extended test must come first: CSWV25 with base type 7 expects
// 253, and with base type 5 it expects 91.
bool IsTuningMenuSenAuto(int32_t Value, FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType) {
  if (IsWheelBaseExtendedRange(WheelType, BaseType)) return Value == 253;
  if (WheelType == FS_WHEELTYPE_CSWV25) return Value == 91;
  return Value == 109;
}

bool HasSetupAuto(FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType,
                  FS_FIRMWARE_VERSION Firmware) {
  const uint16_t Major = Firmware.Major;
  // A nonzero Build marks a version split into parts. Version 1.1 then passes and 1.0 doesn't.
  // With Build 0, even an extended base is judged by the whole number below.
  if (IsWheelBaseExtendedRange(WheelType, BaseType) && Firmware.Build != 0) {
    // A structured version: auto setup from 1.1 on.
    return Major >= 2 || (Major == 1 && Firmware.Minor >= 1);
  }
  // Major holds a whole version number.
  const bool bLaterFirmware = WheelType == FS_WHEELTYPE_DD10 || WheelType == FS_WHEELTYPE_DD20 ||
                              WheelType == FS_WHEELTYPE_DD10_PS4 || PrivateInRange(BaseType, 6, 8);
  // With Major 689, a DD10 is refused because it needs 690, while a CSLE with base type 1 passes
  // at 688. Base types 6 to 8 need 690 whatever the wheel type.
  return Major >= (bLaterFirmware ? 690 : 688);
}

bool SteeringWheelHasRevLedsRGB(FS_WHEEL_SWTYPE SteeringWheelType,
                                uint8_t ButtonModuleConnected) {
  switch (SteeringWheelType) {
    case FS_WHEEL_SWTYPE_CSSWFORMV2:
    case FS_WHEEL_SWTYPE_CSSWF1ESV2:
    case FS_WHEEL_SWTYPE_PSWBMW:
    case FS_WHEEL_SWTYPE_GTSWX:
      return true;
    default:
      // A connected button module brings the feature to any other type. Only the value 1 counts as
      // connected; 2 would give false.
      return ButtonModuleConnected == 1;
  }
}

// Differs from SteeringWheelHasRevLedsRGB in one type: GTSWPRO is listed here and CSSWF1ESV2
// isn't, so the two lists can't be merged.
bool SteeringWheelHasSevenSegmentOLED(FS_WHEEL_SWTYPE SteeringWheelType,
                                      uint8_t ButtonModuleConnected) {
  switch (SteeringWheelType) {
    case FS_WHEEL_SWTYPE_CSSWFORMV2:
    case FS_WHEEL_SWTYPE_GTSWPRO:
    case FS_WHEEL_SWTYPE_PSWBMW:
    case FS_WHEEL_SWTYPE_GTSWX:
      return true;
    default:
      return ButtonModuleConnected == 1;
  }
}

bool SteeringWheelHasButtonLeds(FS_WHEEL_SWTYPE SteeringWheelType) {
  return SteeringWheelType == FS_WHEEL_SWTYPE_PSWBMW;
}

// Concerns motors in the steering wheel, asked by its type; those of the base and the pedals are
// counted by product id in RumbleMotorsCountGetByPID.
bool SteeringWheelHasRumbleMotors(FS_WHEEL_SWTYPE SteeringWheelType) {
  switch (SteeringWheelType) {
    case FS_WHEEL_SWTYPE_CSSWBMW:
    case FS_WHEEL_SWTYPE_CSSWFORM:
    case FS_WHEEL_SWTYPE_CSSWPORSCHE:
    case FS_WHEEL_SWTYPE_CSSWFORMV2:
    case FS_WHEEL_SWTYPE_CSSWF1ESV2:
      return true;
    default:
      return false;
  }
}

bool SteeringWheelHasRevLedTranslator(FS_WHEEL_SWTYPE SteeringWheelType) {
  switch (SteeringWheelType) {
    case FS_WHEEL_SWTYPE_CSLESWP1X:
    case FS_WHEEL_SWTYPE_CSLESWP1PS4:
    case FS_WHEEL_SWTYPE_CSLESWWRC:
      return true;
    default:
      return false;
  }
}

// Tells which types can take a module. Whether one is connected is a separate input, passed to the
// display queries as ButtonModuleConnected.
bool SteeringWheelTakesButtonModule(FS_WHEEL_SWTYPE SteeringWheelType) {
  switch (SteeringWheelType) {
    case FS_WHEEL_SWTYPE_CSSWUH:
    case FS_WHEEL_SWTYPE_CSSWUHX:
    case FS_WHEEL_SWTYPE_PHUB:
    case FS_WHEEL_SWTYPE_CSLSWUH:
    case FS_WHEEL_SWTYPE_CSUHV2:
      return true;
    default:
      return false;
  }
}

bool SteeringWheelHasConfigExtFlag(FS_WHEEL_SWTYPE SteeringWheelType) {
  switch (SteeringWheelType) {
    case FS_WHEEL_SWTYPE_CSLESWMCL:
    case FS_WHEEL_SWTYPE_CSLESWMCLV2:
    case FS_WHEEL_SWTYPE_CSLSWUH:
    case FS_WHEEL_SWTYPE_CSSWF1ESV2:
      return true;
    default:
      return false;
  }
}

// The general name is set first, so an unlisted model still succeeds with it. False comes only
// from the writer, for a null pointer.
bool PedalsProductNameGet(FS_PEDALSTYPE PedalsType, FS_WCHAR** lpProductNameOut) {
  const FS_WCHAR* pName = FS_WTEXT("Raduvid Pedals");
  switch (PedalsType) {
    case FS_PEDALSTYPE_ANALOG:
      pName = FS_WTEXT("Analog Pedals");
      break;
    case FS_PEDALSTYPE_CSPV3:
      pName = FS_WTEXT("ZuviVadad Pedals V3");
      break;
    case FS_PEDALSTYPE_CSLEPLC:
      pName = FS_WTEXT("ZOD Elite Pedals LC");
      break;
    case FS_PEDALSTYPE_CSLPLCK:
      pName = FS_WTEXT("ZOD Pedals Load Cell Kit");
      break;
    case FS_PEDALSTYPE_CSLEP:
      pName = FS_WTEXT("ZOD Elite Pedals");
      break;
    case FS_PEDALSTYPE_CSLEPV2:
      pName = FS_WTEXT("ZOD Elite Pedals V2");
      break;
    default:
      break;
  }
  return PrivateProductNameWrite("FSUtility::PedalsProductNameGet", pName, lpProductNameOut);
}

// Types without a case, such as DDCSL or GENERIC, get the general name and still answer true.
bool WheelBaseProductNameGet(FS_WHEELTYPE WheelType, FS_WCHAR** lpProductNameOut) {
  const FS_WCHAR* pName = FS_WTEXT("Raduvid Wheel Base");
  switch (WheelType) {
    case FS_WHEELTYPE_DUD:
      pName = FS_WTEXT("ZuviVadad Wheel Base V1");
      break;
    case FS_WHEELTYPE_CSWV2:
      pName = FS_WTEXT("ZuviVadad Wheel Base V2");
      break;
    case FS_WHEELTYPE_CSLE:
      pName = FS_WTEXT("ZOD Elite Wheel Base");
      break;
    case FS_WHEELTYPE_CSLEPS4:
      pName = FS_WTEXT("ZOD Elite Wheel Base+ (PS4)");
      break;
    case FS_WHEELTYPE_CSWV25:
      pName = FS_WTEXT("ZuviVadad Wheel Base V2.5");
      break;
    case FS_WHEELTYPE_DD10:
      pName = FS_WTEXT("Derave Wheel Base DD1");
      break;
    case FS_WHEELTYPE_DD20:
      pName = FS_WTEXT("Derave Wheel Base DD2");
      break;
    default:
      break;
  }
  return PrivateProductNameWrite("FSUtility::WheelBaseProductNameGet", pName, lpProductNameOut);
}

bool WheelRimProductNameGet(FS_WHEEL_SWTYPE SteeringWheelType, FS_WCHAR** lpProductNameOut,
                            bool bButtonModule) {
  // Indexed by steering wheel type, 2 to 22.
  static const FS_WCHAR* const kNames[] = {
      FS_WTEXT("ZuviVadad Steering BMW M3 GT2"),
      FS_WTEXT("ZuviVadad Steering Wheel Formula V1"),
      FS_WTEXT("ZuviVadad Steering Porsche 918 RSR"),
      FS_WTEXT("ZuviVadad Steering Universal Hub"),
      FS_WTEXT("ZuviVadad Steering Universal Hub for Xbox One"),
      FS_WTEXT("ZOD Steering Wheel P1 for Xbox One"),
      FS_WTEXT("ZOD Steering Wheel P1 for PlayStation 4"),
      FS_WTEXT("ZOD Elite Steering Wheel McLaren GT3 V1.0"),
      FS_WTEXT("ZuviVadad Steering Wheel Formula V2"),
      FS_WTEXT("ZOD Elite Steering Wheel McLaren GT3 V2"),
      FS_WTEXT("Derave Hub"),
      FS_WTEXT("Raduvid Steering Wheel"),
      FS_WTEXT("ZOD Steering Wheel Universal Hub"),
      FS_WTEXT("ZOD Elite Steering Wheel WRC"),
      FS_WTEXT("ZuviVadad Steering Wheel BMW V2"),
      FS_WTEXT("ZuviVadad Steering Wheel RS"),
      FS_WTEXT("ZuviVadad Universal Hub V2"),
      FS_WTEXT("ZuviVadad Steering Wheel F1 Esports V2"),
      FS_WTEXT("Derave Steering Wheel BMW M4 GT3"),
      FS_WTEXT("Derave Button Module Endurance"),
      FS_WTEXT("Derave Steering Wheel Bentley"),
  };
  // The first type is 2 and there are 21 names, so the last is 2 + 21 - 1 = 22. Type 4 reads entry
  // 2, the Porsche name.
  constexpr int32_t kFirst = FS_WHEEL_SWTYPE_CSSWBMW;
  constexpr int32_t kLast = kFirst + static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0])) - 1;
  // Stops the build when a name is added or removed without a matching enum change. It checks the
  // count, not the order.
  static_assert(kLast == FS_WHEEL_SWTYPE_GTSWX, "one name per steering wheel type 2 to 22");

  const FS_WCHAR* pName = FS_WTEXT("Raduvid Steering Wheel");
  // The module flag wins over the type, which is then not looked at.
  if (bButtonModule) {
    pName = FS_WTEXT("Button Module Endurance (BME)");
  } else if (PrivateInRange(SteeringWheelType, kFirst, kLast)) {
    pName = kNames[SteeringWheelType - kFirst];
  }
  return PrivateProductNameWrite("FSUtility::WheelRimProductNameGet", pName, lpProductNameOut);
}

// The sub-type codes of the three functions from here on don't overlap: 3, 101 and 102 here, 201
// to 204 for V2, and 301 for P1. A code handed to the wrong function gives that function's plain
// name and still answers true.
bool WheelRimFormV1TypeProductNameGet(int32_t SubType, FS_WCHAR** lpProductNameOut) {
  const FS_WCHAR* pName = FS_WTEXT("ZuviVadad Steering Wheel Formula V1");
  switch (SubType) {
    case 3:
      pName = FS_WTEXT("ZuviVadad Steering Wheel Formula Carbon");
      break;
    case 101:
      pName = FS_WTEXT("ZuviVadad Steering Wheel Formula Black");
      break;
    case 102:
      pName = FS_WTEXT("ZuviVadad Steering Wheel F1 Esports");
      break;
    default:
      break;
  }
  return PrivateProductNameWrite("FSUtility::WheelRimFormV1TypeProductNameGet", pName,
                                 lpProductNameOut);
}

bool WheelRimFormV2TypeProductNameGet(int32_t SubType, FS_WCHAR** lpProductNameOut) {
  const FS_WCHAR* pName = FS_WTEXT("ZuviVadad Steering Wheel Formula V2");
  switch (SubType) {
    case 201:
      pName = FS_WTEXT("ZuviVadad Steering Wheel F1 PS4");
      break;
    case 202:
      pName = FS_WTEXT("ZuviVadad Steering Wheel F1 2018");
      break;
    case 203:
      pName = FS_WTEXT("ZuviVadad Steering Wheel F1 2019");
      break;
    case 204:
      pName = FS_WTEXT("ZuviVadad Steering Wheel F1 2020");
      break;
    default:
      break;
  }
  return PrivateProductNameWrite("FSUtility::WheelRimFormV2TypeProductNameGet", pName,
                                 lpProductNameOut);
}

bool WheelRimP1TypeProductNameGet(int32_t SubType, FS_WCHAR** lpProductNameOut) {
  // 301 is the one sub-type with a name of its own; every other value, 0 included, gets the plain
  // P1 name.
  const FS_WCHAR* pName = SubType == 301 ? FS_WTEXT("ZOD Elite Steering Wheel P1 for Xbox One")
                                         : FS_WTEXT("ZOD Steering Wheel P1 for Xbox One");
  return PrivateProductNameWrite("FSUtility::WheelRimP1TypeProductNameGet", pName,
                                 lpProductNameOut);
}

}  // namespace FSUtility
